/*
 * Runs a dialog that polls a tracker reader on a timer, shows the values and can log them to a
 * text file. Each tick calls read(), which works through the reader in stages and sets a flag for
 * each stage passed; tick() then either displays and logs the record or turns the first missing
 * flag into a status message. The control handlers change the chosen station, instrument, bin and
 * period, which the next tick picks up. An open log belongs to the address selected when it was
 * started, and only rows for that address are written.
 */
#include "ZetMonitorDlg.h"

#include "ASyncTrakFunctions.h"
#include "Prompter.h"
#include "UiLoop.h"
#include "ZetMonitorTemplates.h"

#include <cstdarg>
#include <ctime>
#include <unistd.h>

namespace zetmonitor {

using namespace vkui;

namespace {

constexpr double kDegrees = 57.29577951308232;
constexpr float kClientVersion = 1.402f;
constexpr float kProtocolVersion = 1.44f;

// Results longer than 511 characters are cut by vsnprintf, which still terminates them. The
// arguments are C varargs, so a std::string has to be passed through c_str().
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Log columns: check box, mask bit, column name, in the order of the file.
struct LogColumn {
    int id;
    unsigned bit;
    const char* name;
};
// The table order sets the order of names in the log heading, and writeLogRow tests the same bits
// in the same order. A new column has to be added in both places, or the names stop matching the
// values.
constexpr LogColumn kColumns[] = {
    {IdcLogTime, 0x100, "TIME "}, {IdcLogFrame, 0x200, "DFC "}, {IdcLogCart, 0x1, "CART "},
    {IdcLogEuler, 0x2, "EULR "},  {IdcLogQuat, 0x4, "QUAT "},
};

// Any code other than 1 or 3 is shown as inches.
const char* unitsText(unsigned units) {
    return units == 1 ? "Centimeter" : units == 3 ? "Meters" : "Inches";
}

} // namespace

// Stores the time in a ring of 21 slots, 0 to 20. The first wrap back to slot 0 marks the ring as
// full, which Rate() waits for.
void ClientRate::Advance(int64_t nowMs) {
    if (++index_ > 20) {
        index_ = 0;
        full_ = true;
    }
    samples_[index_] = nowMs;
}

// In a full ring the slot after the newest holds the oldest time, and 21 times enclose 20
// intervals. Ticks 10 ms apart span 200 ms, which gives 20 / 0.2 = 100 Hz. A span of zero returns
// 0 instead of dividing by it.
double ClientRate::Rate() const {
    if (!full_) return 0.0;
    const int next = index_ == 20 ? 0 : index_ + 1;
    const int64_t span = samples_[index_] - samples_[next];
    return span > 0 ? 20.0 / (double(span) / 1000.0) : 0.0;
}

// Packs the UTC time in the DOS format, with hours from bit 11, minutes from bit 5 and seconds
// halved to fit five bits. The time 12:34:56 gives 0x645C, which becomes the upper half of the
// second hex number, with the date in the lower half.
std::string LogFileName(int address, time_t t) {
    tm u{};
    gmtime_r(&t, &u);
    const unsigned dosTime = unsigned(u.tm_hour << 11 | u.tm_min << 5 | u.tm_sec / 2);
    const unsigned dosDate =
        unsigned((u.tm_year + 1900 - 1980) << 9 | (u.tm_mon + 1) << 5 | u.tm_mday);
    return format("TrkLog%08X_%08X.log", unsigned(address), (dosTime << 16) | (dosDate & 0xFFFF));
}

// Finds the folder part of a chosen path, taking a dot in the last component as the sign of a file
// name. "/tmp/a.log" gives "/tmp/", a bare "a.log" gives an empty folder and a bare "logs" gives
// "logs/".
std::string AutoLogFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (slash == std::string::npos) return dot == std::string::npos ? path + "/" : std::string();
    if (dot != std::string::npos && dot > slash) return path.substr(0, slash + 1);
    return path;
}

CZETclientDlg::CZETclientDlg() : Dialog(MonitorTemplate()), reader_(0, kTrakBins) {
    AddSysMenuItem(IdmAbout, "&About VkZET Monitor...");
    OnSysCommand(IdmAbout, [this] { about(); });
    // Both unit buttons read the state of the Radians button, so radians_ comes out right
    // whichever of the pair was clicked.
    On(IdcDegrees, Clicked, [this] { radians_ = IsChecked(IdcRadians) == 1; });
    On(IdcRadians, Clicked, [this] { radians_ = IsChecked(IdcRadians) == 1; });
    On(IdcHiRes, Clicked, [this] { hiRes_ = IsChecked(IdcHiRes) == 1; });
    On(IdcFrameButton, Clicked, [this] {
        showFrameCount_ = !showFrameCount_;
        clientRate_.Restart();
    });
    On(IdcAuto, Clicked, [this] { autoHandler(); });
    On(IdcFile, Clicked, [this] { chooseLogPath(); });
    On(IdcLog, Clicked, [this] { logButton(); });
    // Each slider sends two kinds of notification to the same handler, so a handler can run again
    // without a change of position. instrumentHandler therefore compares the instrument before it
    // resets the reader.
    for (int code : {NmCustomDraw, NmReleasedCapture}) {
        On(IdcStation, code, [this] { stationHandler(); });
        On(IdcInstrument, code, [this] { instrumentHandler(); });
    }
    On(IdcBinList, SelChange, [this] { binHandler(); });
    On(IdcPeriodList, SelChange, [this] { periodHandler(); });
    OnTimer([this](int) { tick(); });
}

// Closes the file directly rather than through closeLog(), which would also update the dialog's
// controls.
CZETclientDlg::~CZETclientDlg() {
    if (log_) std::fclose(log_);
}

bool CZETclientDlg::OnInitDialog() {
    Control& station = At(IdcStation);
    Control& instrument = At(IdcInstrument);
    station.SetRange(0, 31);
    station.SetPos(0);
    instrument.SetRange(0, 15);
    instrument.SetPos(0);

    Control& period = At(IdcPeriodList);
    period.AddItem("Sync", -1);
    // The items run from 100 down to 5 after "Sync" at index 0, so selection 1 below means a
    // period of 100. The item data, not the text, is what periodHandler uses.
    for (int n = 100; n >= 5; --n) period.AddItem(format("%3d", n), n);
    period.SetSelection(1);
    period.SetTopIndex(1);
    Control& bins = At(IdcBinList);
    for (int b = 1; b <= 16; ++b) bins.AddItem(format("%3d", b), b - 1);
    bins.SetSelection(0);

    CheckButton(IdcDegrees, 1);
    CheckButton(IdcHiRes, 0);
    CheckButton(IdcAuto, 1);
    for (const LogColumn& c : kColumns)
        CheckButton(c.id, c.id == IdcLogTime || c.id == IdcLogFrame || c.id == IdcLogEuler);
    char cwd[4096];
    // The working directory is only displayed. logPath_ stays empty, which in automatic mode means
    // that the generated file name is opened relative to this directory.
    if (getcwd(cwd, sizeof cwd)) SetItemText(IdcLogPath, cwd);

    autoHandler();
    // Starts the timer from the list selection, so the period list has to be filled and selected
    // before this call.
    periodHandler();
    showNumber(IdcStationNo, station_ + 1);
    showNumber(IdcInstrumentNo, instrument_ + 1);
    showNumber(IdcBinNo, bin_ + 1);
    return true;
}

void CZETclientDlg::OnOK() {
    if (timerId_ != 0) KillTimer(kTimerId);
    EndDialog(IdOk);
}

void CZETclientDlg::OnCancel() {
    KillTimer(kTimerId);
    EndDialog(IdCancel);
}

void CZETclientDlg::about() {
    Dialog about(AboutTemplate(), this);
    about.SetItemText(IdcAboutVersion, format("ZETclient Version %6.3f", kClientVersion));
    about.SetItemText(IdcAboutProtocol, format("VkZET Protocol Version %6.3f", kProtocolVersion));
    about.DoModal();
}

void CZETclientDlg::status(const std::string& text) {
    SetItemText(IdcStatus, text);
}

void CZETclientDlg::showNumber(int id, int value) {
    SetItemText(id, std::to_string(value));
}

void CZETclientDlg::showSelection(bool inactive) {
    status(format("Select: Sensor(%d) of Instrument(%d)  %-20s", station_ + 1, instrument_ + 1,
                  inactive ? "INACTIVE" : ""));
}

// Puts the field names back in place of the numbers, so that values of the previous selection do
// not linger. The loops rely on the control ids being consecutive from IdcX and from IdcQuatW.
void CZETclientDlg::resetValueFields() {
    static const char* const labels[] = {"X", "Y", "Z", "Yaw", "Pitch", "Roll"};
    for (int i = 0; i < 6; ++i) SetItemText(IdcX + i, labels[i]);
    static const char* const quat[] = {"QtnW", "QtnX", "QtnY", "QtnZ"};
    for (int i = 0; i < 4; ++i) SetItemText(IdcQuatW + i, quat[i]);
    for (int id = IdcDigitalFirst; id <= IdcDigitalLast; ++id) CheckButton(id, 0);
}

void CZETclientDlg::showUnitsAndDescriptor() {
    SetItemText(IdcUnits, unitsText(reader_.Units()));
    const char* d = reader_.Descriptor();
    SetItemText(IdcDevice, d ? d : "");
}

void CZETclientDlg::stationHandler() {
    station_ = At(IdcStation).Pos();
    showNumber(IdcStationNo, station_ + 1);
    showSelection(!((reader_.StationMask() >> station_) & 1u));
    resetValueFields();
}

void CZETclientDlg::instrumentHandler() {
    instrument_ = At(IdcInstrument).Pos();
    // Reopens the reader only on a real change of instrument. The bin is then asked for again so
    // that the reader follows the bin still selected in the dialog.
    if (instrument_ != reader_.Id()) {
        reader_.Reset(instrument_);
        reader_.Open();
        reader_.CurrentBin(bin_);
    }
    showNumber(IdcInstrumentNo, instrument_ + 1);
    showUnitsAndDescriptor();
    showSelection(!reader_.Active());
    resetValueFields();
    EnableItem(IdcDigitalLabel, digitalValid());
}

void CZETclientDlg::binHandler() {
    Control& list = At(IdcBinList);
    const int wanted = int(list.ItemData(list.Selection()));
    // CurrentBin(wanted) returns the bin now in force. If that is not the wanted one, the request
    // was not taken, and both bin_ and the list go back to the bin in use.
    if (reader_.CurrentBin(wanted) == wanted) {
        bin_ = wanted;
        showNumber(IdcBinNo, bin_ + 1);
        const char* d = reader_.Descriptor();
        SetItemText(IdcDevice, d ? d : "");
        resetValueFields();
    } else {
        bin_ = reader_.CurrentBin();
        list.SetSelection(bin_);
    }
}

// In synchronised mode the timer runs with a period of 0 and the pace comes from WaitForNextData
// in read(). With a positive period the timer sets the pace and read() does not wait.
void CZETclientDlg::periodHandler() {
    Control& list = At(IdcPeriodList);
    const int sel = list.Selection();
    const int p = int(list.ItemData(sel));
    if (p == -1) {
        synchronised_ = true;
        KillTimer(kTimerId);
        SetTimer(kTimerId, 0);
        timerId_ = kTimerId;
        status("ZET Monitor synchronized to ZET server.");
    } else if (p > 0) {
        synchronised_ = false;
        KillTimer(kTimerId);
        SetTimer(kTimerId, p);
        timerId_ = kTimerId;
        status(format("Timer reset to a period of %d.", p));
    } else {
        status(format("Period(%s) of %d invalid.", list.ItemText(sel).c_str(), 0));
    }
}

// Sets the button texts and decides whether logging can start: automatic mode makes its own file
// name, manual mode needs a chosen path first. While a log is open nothing changes, so its Log
// button stays usable for stopping it.
void CZETclientDlg::autoHandler() {
    if (log_) return;
    if (IsChecked(IdcAuto)) {
        SetItemText(IdcFile, "Folder");
        SetItemText(IdcLog, "Log");
        EnableItem(IdcLog, reader_.Active());
        return;
    }
    SetItemText(IdcFile, "File");
    if (logPath_.empty()) {
        SetItemText(IdcLog, "Need Filename");
        EnableItem(IdcLog, false);
        return;
    }
    SetItemText(IdcLog, "Log");
    EnableItem(IdcLog, reader_.Active());
}

void CZETclientDlg::chooseLogPath() {
    if (log_) return;
    FileDialogSpec spec;
    spec.title = IsChecked(IdcAuto) ? "Log Folder" : "Log File";
    spec.fileName = logPath_;
    spec.save = true;
    if (!FileDialog(this, spec)) return;
    logPath_ = spec.fileName;
    SetItemText(IdcLogPath, logPath_);
    autoHandler();
}

bool CZETclientDlg::digitalValid() const {
    return (reader_.Flags() & kTrakFlagDigiValid) != 0;
}

int CZETclientDlg::stationAddress() const {
    return ASyncStationAddress(instrument_, bin_, station_, true);
}

// Closes the log only if it belongs to the current selection. If it belongs to another one,
// startLog() returns at once because a file is open, and the button is set back to checked, as the
// log still runs.
void CZETclientDlg::logButton() {
    if (log_ && logAddress_ == stationAddress())
        closeLog();
    else
        startLog();
    CheckButton(IdcLog, log_ ? 1 : 0);
}

void CZETclientDlg::startLog() {
    if (log_) return;
    logAddress_ = stationAddress();
    // The same moment goes into both the file name, in UTC, and the heading, in local time.
    const time_t now = std::time(nullptr);
    std::string path = logPath_;
    if (IsChecked(IdcAuto)) {
        path = (path.empty() ? path : AutoLogFolder(path)) + LogFileName(logAddress_, now);
        status(path);
    } else if (path.empty()) {
        SetItemText(IdcLog, "Need Filename");
        EnableItem(IdcLog, false);
        return;
    }
    // The columns are fixed when the log starts, so that every row matches the heading even if the
    // boxes are changed later.
    columns_ = 0;
    for (const LogColumn& c : kColumns)
        if (IsChecked(c.id)) columns_ |= c.bit;
    // Binary, so that each line ends in the one CR LF the rows carry.
    log_ = std::fopen(path.c_str(), "wb");
    // After a failed open log_ stays null, so logButton() shows the button unchecked and
    // writeLogRow() does nothing.
    if (!log_) return;
    logFile_ = path;
    tm local{};
    localtime_r(&now, &local);
    std::fprintf(log_, "!Tracker Log - Y%d-M%d-D%d %02d:%02d:%02d", local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const char* d = reader_.Descriptor();
    std::fprintf(log_, "  -  %s\r\n", d ? d : "");
    std::string names;
    for (const LogColumn& c : kColumns)
        if (columns_ & c.bit) names += c.name;
    std::fprintf(log_, "%s\r\n", names.c_str());
    std::fflush(log_);
}

void CZETclientDlg::closeLog() {
    if (!log_) return;
    status("Logging closed");
    std::fclose(log_);
    log_ = nullptr;
    columns_ = 0;
    CheckButton(IdcLog, 0);
}

// Called by tick() after the angles have been converted, so the log holds degrees or radians just
// as the display does. Selecting another station, instrument or bin pauses the rows without
// closing the file; returning to the logged address resumes them.
void CZETclientDlg::writeLogRow(const FrameRecord& f) {
    if (!log_ || columns_ == 0 || stationAddress() != logAddress_) return;
    if (columns_ & 0x100) std::fprintf(log_, "%14f  ", f.time);
    if (columns_ & 0x200) std::fprintf(log_, "%8d  ", int(f.count));
    if (columns_ & 0x1) std::fprintf(log_, "%12f %12f %12f  ", f.pose.x, f.pose.y, f.pose.z);
    if (columns_ & 0x2)
        std::fprintf(log_, "%12f %12f %12f  ", f.pose.yaw, f.pose.pitch, f.pose.roll);
    if (columns_ & 0x4)
        std::fprintf(log_, "%9f %9f %9f %9f  ", f.quat.w, f.quat.x, f.quat.y, f.quat.z);
    std::fputs("\r\n", log_);
    std::fflush(log_);
}

// Each return leaves the flags gathered so far, and tick() reads the first missing one as the
// reason. In synchronised mode a wait without a newer frame returns with no flag at all.
FrameRecord CZETclientDlg::read() {
    FrameRecord f;
    if (synchronised_) {
        if (!reader_.WaitForNextData(lastCount_, kWaitMs)) return f;
        f.flags |= ReadWaited;
    }
    if (!reader_.Open() || !reader_.Opened()) return f;
    f.flags |= ReadOpen;
    if (!reader_.Active()) return f;
    f.flags |= ReadBinActive;
    if (!((reader_.StationMask() >> station_) & 1u)) return f;
    f.flags |= ReadStationActive;
    // From here to Release() there must be no early return, or the reader would stay secured.
    // Failed Get calls therefore just leave their flag unset.
    if (!reader_.Secure(kSecureMs)) return f;
    f.flags |= ReadSecured;
    const unsigned components = reader_.Components() & 0x7;
    if ((components & kTrakPosition) && (components & kTrakEuler)) {
        if (reader_.Get(station_, f.pose)) f.flags |= ReadPosition | ReadEuler;
    } else if (components & kTrakPosition) {
        vctr3 p;
        if (reader_.Get(station_, p)) {
            f.pose.SetPosition(p);
            f.flags |= ReadPosition;
        }
    } else if (components & kTrakEuler) {
        euler e;
        if (reader_.Get(station_, e)) {
            f.pose.SetAngles(e);
            f.flags |= ReadEuler;
        }
    }
    if ((components & kTrakQuaternion) && reader_.Get(station_, f.quat)) f.flags |= ReadQuaternion;
    if (digitalValid()) {
        f.digital = reader_.DigiState();
        f.flags |= ReadDigital;
    }
    f.count = reader_.Count();
    // The time is fetched only for a count that differs from the last frame shown. A repeated
    // frame keeps the record's initial time and lacks ReadNewFrame.
    if (f.count != lastCount_) {
        f.time = reader_.Time();
        f.flags |= ReadNewFrame;
    }
    reader_.Release();
    return f;
}

void CZETclientDlg::tick() {
    FrameRecord f = read();
    // The masks 0xFF and 0x200 are written as numbers, so they have to be kept in step with the
    // values of the Read flags.
    const bool ok = (f.flags & ReadSecured) && (f.flags & 0xFF) && (f.flags & 0x200);
    std::string text;
    if (ok) {
        const char* fmt = hiRes_ ? "%8.3f" : "%6.1f";
        if (f.flags & ReadPosition) {
            SetItemText(IdcX, format(fmt, f.pose.x));
            SetItemText(IdcX + 1, format(fmt, f.pose.y));
            SetItemText(IdcX + 2, format(fmt, f.pose.z));
        }
        if (f.flags & ReadEuler) {
            if (!radians_) {
                // The conversion changes the record itself, which is why writeLogRow() below
                // receives the same unit as the display.
                f.pose.yaw = float(f.pose.yaw * kDegrees);
                f.pose.pitch = float(f.pose.pitch * kDegrees);
                f.pose.roll = float(f.pose.roll * kDegrees);
            }
            // Radians get three decimals even without high resolution, as one degree is about
            // 0.017 and would show as 0.0.
            const char* efmt = radians_ ? "%8.3f" : fmt;
            SetItemText(IdcX + 3, format(efmt, f.pose.yaw));
            SetItemText(IdcX + 4, format(efmt, f.pose.pitch));
            SetItemText(IdcX + 5, format(efmt, f.pose.roll));
        }
        if (f.flags & ReadQuaternion) {
            SetItemText(IdcQuatW, format("%8.3f", f.quat.w));
            SetItemText(IdcQuatW + 1, format("%8.3f", f.quat.x));
            SetItemText(IdcQuatW + 2, format("%8.3f", f.quat.y));
            SetItemText(IdcQuatW + 3, format("%8.3f", f.quat.z));
        }
        if (f.flags & ReadDigital) {
            for (int id = IdcDigitalFirst; id <= IdcDigitalLast; ++id) CheckButton(id, 0);
            // Stops once no higher bit is left. A value of 0x5 checks boxes 0 and 2 and ends at n
            // = 3; the boxes were all cleared first, so released inputs go dark.
            for (int n = 0; n < 16 && (f.digital >> n); ++n)
                if ((f.digital >> n) & 1u) CheckButton(IdcDigitalFirst + n, 1);
        }
        // Updated only after a successful tick, so after a failure the next read still compares
        // with the last frame that was shown.
        lastCount_ = f.count;
        SetItemText(IdcFrameButton, showFrameCount_ ? format("%d", int(f.count))
                                                    : format("%5.1f Hz", reader_.SampleRate()));
        // The first good tick after a loss refreshes what may have changed with the connection:
        // units, descriptor, the digital label and the Log button.
        if (!connected_) {
            showUnitsAndDescriptor();
            EnableItem(IdcDigitalLabel, digitalValid());
            if (!log_) EnableItem(IdcLog, true);
            text = "ZET connected.";
        }
        connected_ = true;
        // Counts good ticks, so this is the rate at which the dialog takes frames, apart from the
        // SampleRate() reported by the reader. Without a loop every time is 0 and the rate shows
        // as 0.
        clientRate_.Advance(Loop() ? Loop()->NowMs() : 0);
        SetItemText(IdcClientRate, format("%5.1f Hz", clientRate_.Rate()));
        writeLogRow(f);
        if (!text.empty()) status(text);
        return;
    }

    // A failure that means the bin or its server went away also ends a running log; a tick
    // that merely found no new frame leaves the log open.
    bool lost = false;
    // The tests follow the order of the stages in read(). The wait has to come first, since a
    // failed wait leaves ReadOpen unset too and would be reported as a lost connection.
    if (synchronised_ && !(f.flags & ReadWaited)) {
        text = format("Wait failed (%d msecs)", int(kWaitMs));
        reader_.close_all();
        connected_ = false;
    } else if (!(f.flags & ReadOpen)) {
        // The text depends on connected_, so it has to be chosen before the flag is cleared below.
        text = connected_ ? "ZET connection lost."
                          : format("ZET(%d:%d) not Open", instrument_ + 1, bin_ + 1);
        SetItemText(IdcUnits, "");
        SetItemText(IdcDevice, "");
        if (connected_) reader_.close_all();
        EnableItem(IdcDigitalLabel, false);
        connected_ = false;
        lost = true;
    } else if (!(f.flags & ReadBinActive)) {
        text = format("ShMem %d:%d is NOT ACTIVE", instrument_, bin_);
        EnableItem(IdcDigitalLabel, false);
        connected_ = false;
        lost = true;
    } else if (!(f.flags & ReadStationActive)) {
        // Writes the status itself, so text stays empty and the later status call is skipped.
        showSelection(true);
    } else if (!(f.flags & ReadSecured)) {
        text = format("Secure failed (%d msecs)", int(kSecureMs));
        reader_.close_all();
        connected_ = false;
    } else if (f.flags & 0xFF) {
        text = f.count == 0 ? "Discrete Frame Count did not increment." : "Unknown failure.";
    } else {
        text = format("No data is active (0x%X)", reader_.Components());
    }
    if (!text.empty()) status(text);
    if (lost && log_ && logAddress_ == stationAddress()) closeLog();
    // With a log open the button is left alone, so the user can still stop the log while no data
    // arrives.
    if (!log_) EnableItem(IdcLog, false);
}

} // namespace zetmonitor
