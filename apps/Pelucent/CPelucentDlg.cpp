/*
 * Runs the main dialog as a small state machine: ChangeRunState takes the requests of the buttons
 * and the window's close and moves between Idle, Running and Closing. A start looks the head map
 * up in the server's list, opens the engine with a rate code for that map unless it can stay open,
 * then loads the map and lays out the graph's grid. While Running, the render timer turns the
 * graph's cursor into a source position and level. Map, equaliser path, wave name and live channel
 * are held as members, so they can be applied again after an engine restart.
 */
#include "CPelucentDlg.h"

#include "DataExchange.h"
#include "Pictures.h"
#include "Prompter.h"
#include "QsaVaneSelectInterface.h"
#include "QsaVaneUni.h"
#include "ZSDBList.h"
#include "qsa_api.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <thread>

namespace pelucent {

using namespace vkui;

// The signal combo keeps pointers to these entries as item data, so the table has to be static.
// The wave names are matched against the server's list without regard to case.
const TestSignal kTestSignals[17] = {
    {"White Noise", "test\\whitenoise.wav"},
    {"Pink Noise", "test\\pinknoise.wav"},
    {"Multi Tone", "test\\multitone.wav"},
    {"sin 110 Hz", "test\\sine110.wav"},
    {"sin 440 Hz", "test\\sine440.wav"},
    {"sin 1760 Hz", "test\\sine1760.wav"},
    {"sin 7040 Hz", "test\\sine7040.wav"},
    {"Impulse Train 128", "test\\impulse_128.wav"},
    {"Impulse Train 256", "test\\impulse_256.wav"},
    {"Impulse Train 512", "test\\impulse_512.wav"},
    {"Impulse Train 1024", "test\\impulse_1k.wav"},
    {"Square Wave", "test\\square440.wav"},
    {"Saw Wave", "test\\saw440.wav"},
    {"Triangle Wave", "test\\triangle440.wav"},
    {"Male Voice", "test\\male.wav"},
    {"Female Voice", "test\\female.wav"},
    {"Music", "test\\music.wav"},
};

namespace {

const char* const kLiveInput = "*LiveInput1*";
// Indexed by the speed combo's selection, whose items read 1 to 7: the item "4" is index 3 and
// gives speed 5.
constexpr int kSpeeds[7] = {1, 2, 3, 5, 10, 15, 20};
constexpr double kDegToRad = 0.017453292519943295;

// Can be null, so callers test it before use.
QsaVaneUni* connection() {
    return globalQsaVaneSelectInterface.Ptr();
}

// Text beyond 1023 characters is cut off. The attribute lets the compiler check the arguments
// against the format string.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    char b[1024];
    va_list a;
    va_start(a, f);
    std::vsnprintf(b, sizeof b, f, a);
    va_end(a);
    return b;
}

} // namespace

// The rate is floored first, so 44100.5 still gives 16. A rate outside the four cases, such as
// 22050, gives 12, which is also the code for a map that is not in the server's list.
int RateCodeForRate(double rate) {
    switch (long(std::floor(rate))) {
    case 44100:
        return 16;
    case 48000:
        return 13;
    case 88200:
        return 14;
    case 96000:
        return 15;
    default:
        return 12;
    }
}

// Cuts at the first dot, then keeps what follows the last backslash: "maps\\a.ahm" becomes
// "maps\\a", then "a", and the result is "Toggle: a". A name of 20 characters or more is returned
// without the prefix.
std::string ToggleText(const std::string& name) {
    if (name.empty()) return "";
    std::string t = name.substr(0, name.find('.'));
    const size_t slash = t.rfind('\\');
    if (slash != std::string::npos) t = t.substr(slash + 1);
    return t.size() < 20 ? "Toggle: " + t : t;
}

// The three snap radios need consecutive ids in this order, because setSnap and DoDataExchange
// work with offsets from IdcSnapOff. Toggle starts disabled until setToggleText has a map to go
// back to.
DialogTemplate MainTemplate() {
    DialogTemplate t;
    t.id = IdMainDialog;
    t.caption = "Pelucent";
    t.w = 400;
    t.h = 246;
    t.controls = {
        {IdcGraph, Kind::Custom, "Graf", 7, 7, 386, 160, 0},
        {IdcLoad, Kind::Button, "Load...", 7, 186, 50, 14, 0},
        {IdcToggle, Kind::Button, "Toggle", 7, 204, 95, 14, Disabled},
        {IdcStart, Kind::Button, "Start", 7, 222, 50, 14, 0},
        {IdcEqualization, Kind::CheckBox, "Equalization", 110, 186, 100, 10, 0},
        {IdcTrajectory, Kind::CheckBox, "Trajectory", 110, 200, 60, 10, 0},
        {IdcTrace, Kind::CheckBox, "Trace", 110, 214, 40, 10, 0},
        {IdcSpeed, Kind::Combo, "Speed", 152, 212, 30, 90, 0},
        {-1, Kind::Group, "Snap", 210, 178, 50, 60, 0},
        {IdcSnapOff, Kind::Radio, "OFF", 216, 190, 38, 10, GroupStart},
        {IdcSnapPoints, Kind::Radio, "Points", 216, 204, 38, 10, 0},
        {IdcSnapLines, Kind::Radio, "Lines", 216, 218, 38, 10, 0},
        {-1, Kind::Group, "Signal", 266, 178, 127, 60, 0},
        {IdcSignal, Kind::Combo, "", 272, 189, 115, 120, 0},
        {-1, Kind::Static, "-60", 272, 209, 14, 8, 0},
        {IdcLevel, Kind::Trackbar, "Signal Level", 286, 206, 84, 14, 0},
        {-1, Kind::Static, "+20", 372, 209, 16, 8, 0},
        {IdcLevelLabel, Kind::Static, "Level:  0 dB", 272, 224, 110, 8, 0},
    };
    return t;
}

DialogTemplate AboutTemplate() {
    DialogTemplate t;
    t.id = IdAboutDialog;
    t.caption = "About Pelucent";
    t.w = 180;
    t.h = 60;
    t.controls = {
        {IdcAboutVersion, Kind::Static, "", 10, 12, 160, 8, 0},
        {-1, Kind::Static, "Velkor3D Acoustic Head Map Renderer", 10, 24, 160, 8, 0},
        {IdOk, Kind::Button, "OK", 65, 40, 50, 14, DefaultButton},
    };
    return t;
}

CPelucentDlg::CPelucentDlg(std::string headMap, bool meterThreads)
    : Dialog(MainTemplate()), meterThreads_(meterThreads), filter_(this), source_(this),
      headMap_(std::move(headMap)) {
    // getenv returns null for an unset variable, which must not reach the string; the path then
    // stays empty and the equaliser box is disabled.
    if (const char* eq = std::getenv("VANEEQF")) eqPath_ = eq;
    On(IdcStart, Clicked, [this] {
        if (state_ == Idle)
            ChangeRunState(Start);
        else if (state_ == Running)
            ChangeRunState(Stop);
    });
    On(IdcLoad, Clicked, [this] { ChangeRunState(Load); });
    On(IdcToggle, Clicked, [this] { toggle(); });
    // The text is refreshed second because applyEqualizer clears the path when the file fails to
    // load, and the box then has to be disabled.
    On(IdcEqualization, Clicked, [this] {
        applyEqualizer();
        refreshEqualizerText();
    });
    On(IdcSnapOff, Clicked, [this] { setSnap(0); });
    On(IdcSnapPoints, Clicked, [this] { setSnap(1); });
    On(IdcSnapLines, Clicked, [this] { setSnap(2); });
    // UpdateData(true) copies the check box into trace_, so it has to run before trace_ is read.
    On(IdcTrace, Clicked, [this] {
        UpdateData(true);
        EnableItem(IdcSpeed, trace_);
        graph_.SetTrace(trace_);
    });
    On(IdcTrajectory, Clicked, [this] {
        UpdateData(true);
        graph_.SetTrajectory(trajectory_);
    });
    On(IdcSpeed, SelChange, [this] {
        const int i = Item(IdcSpeed)->Selection();
        if (i >= 0 && i < 7) graph_.SetSpeed(float(kSpeeds[i]));
    });
    On(IdcSignal, SelChange, [this] { signalSelected(); });
    OnTimer([this](int id) {
        if (id == kRenderTimer) tick();
        if (id == kGraphTimer) {
            graph_.OnTimer();
            if (Control* c = Item(IdcGraph)) c->Invalidate();
        }
    });
    OnSysCommand(IdmAbout, [this] {
        // The version text is set from OnInitDialog, when the box's controls exist.
        struct Init : Dialog {
            using Dialog::Dialog;
            bool OnInitDialog() override {
                SetItemText(IdcAboutVersion, format("Pelucent Version %6.3f", double(kVersion)));
                return true;
            }
        } box(AboutTemplate(), this);
        box.DoModal();
    });
    OnSysCommand(IdmMetering, [this] {
        if (meteringEnabled_) openMeters();
    });
}

// The meters' closed callback captures this dialog, so an open meters window is destroyed here,
// while the dialog's members still exist.
CPelucentDlg::~CPelucentDlg() {
    if (meters_ && meters_->IsOpen()) meters_->DestroyWindow();
}

std::string CPelucentDlg::Title() const {
    return format("%s %5.3f", "Pelucent Client", double(kVersion));
}

// Saving copies from the controls to the members, otherwise the other way. tick() relies on the
// saving direction to read the level trackbar.
void CPelucentDlg::DoDataExchange(DataExchange& dx) {
    dx.Radio(IdcSnapOff, snap_);
    dx.Check(IdcTrace, trace_);
    dx.Check(IdcTrajectory, trajectory_);
    if (Control* c = Item(IdcLevel)) {
        if (dx.Saving())
            level_ = c->Pos();
        else
            c->SetPos(level_);
    }
}

bool CPelucentDlg::OnInitDialog() {
    AddSysMenuItem(0, "");
    AddSysMenuItem(IdmAbout, "&About Pelucent...");
    AddSysMenuItem(IdmMetering, "Me&tering...");
    // The program's icon: a head map's rings around a head.
    SetIcon(vkui::PictureFromRows(
        {"................", ".....rrrrrr.....", "...rr......rr...", "..r...yyyy...r..",
         ".r..yy....yy..r.", ".r.y..kkkk..y.r.", "r..y.kssssk.y..r", "r.y.kssssssk.y.r",
         "r.y.kssssssk.y.r", "r..y.kssssk.y..r", ".r.y..kkkk..y.r.", ".r..yy....yy..r.",
         "..r...yyyy...r..", "...rr......rr...", ".....rrrrrr.....", "................"},
        {{'r', {200, 40, 40}}, {'y', {230, 180, 0}}, {'k', {30, 30, 30}}, {'s', {230, 180, 140}}}));
    At(IdcGraph).SetCustom(&graph_);
    SetTimer(kGraphTimer, CGraph::kTimerMs);
    // The trackbar position is the level in whole dB, matching the -60 and +20 labels beside it.
    At(IdcLevel).SetRange(-60, 20);

    Control& signals = At(IdcSignal);
    QsaVaneUni* c = connection();
    WAVList* waves = c ? c->GetWAVList() : nullptr;
    const unsigned count = waves ? waves->Count() : 0;
    for (int i = 0; i < 17; ++i) {
        // With no connection or an empty wave list there is nothing to compare with, so all 17
        // signals are offered; otherwise only those whose wave the server lists.
        bool present = count == 0;
        for (unsigned k = 0; k < count && !present; ++k) {
            const char* name = waves->Name(k);
            present = name && strcasecmp(name, kTestSignals[i].wave) == 0;
        }
        if (present) signals.AddItem(kTestSignals[i].display, intptr_t(&kTestSignals[i]));
    }
    // Item data tells signalSelected what was picked: -1 is live input, 0 opens the source dialog,
    // and another value is a pointer into kTestSignals.
    signals.AddItem("Live Input 1", intptr_t(-1));
    signals.AddItem("Custom", 0);
    // Released only after the comparisons, since the names are read from this list.
    if (waves) c->ReleaseWAVList(waves);
    signals.SetSelection(0);

    Control& speed = At(IdcSpeed);
    for (int i = 1; i <= 7; ++i) speed.AddItem(std::to_string(i));
    speed.SetSelection(3);
    // Set by hand so that the graph starts with the speed the combo shows, here 5.
    graph_.SetSpeed(float(kSpeeds[3]));

    CheckRadio(IdcSnapOff, IdcSnapLines, IdcSnapOff);
    EnableItem(IdcSnapOff, true);
    // Snapping needs the grid of a map, so loadHeadMap enables these two.
    EnableItem(IdcSnapPoints, false);
    EnableItem(IdcSnapLines, false);
    EnableItem(IdcSpeed, false);
    SetCaption(Title());
    if (!headMap_.empty()) ChangeRunState(Start);
    // Can run before a map is loaded, because tick() returns at once unless the state is Running.
    SetTimer(kRenderTimer, 20);
    CheckButton(IdcEqualization, 1);
    refreshEqualizerText();
    return true;
}

void CPelucentDlg::OnDestroy() {
    KillTimer(kRenderTimer);
    KillTimer(kGraphTimer);
    closeMeters();
}

// Differs from SetCaption only in case: this one adds the map's name to the title, as in "Pelucent
// Client 1.240 - [a.ahm]".
void CPelucentDlg::setCaption(const std::string& name) {
    SetCaption(Title() + " - [" + name + "]");
}

// Metering is offered only while Running and with no meters window open, so there is one such
// window at a time.
void CPelucentDlg::updateMeteringItem() {
    meteringEnabled_ = state_ == Running && !(meters_ && meters_->IsOpen());
}

// Clearing the handle makes a second call do nothing, and loadAndStart takes a null wave_ to mean
// that no wave is open.
void CPelucentDlg::closeWave() {
    if (wave_) qsa_close_wave(wave_);
    wave_ = nullptr;
}

// Requests can nest: Close runs Stop first, and Load runs Start. A Start while Running reloads the
// map and keeps the engine if its rate still fits.
void CPelucentDlg::ChangeRunState(int request) {
    switch (request) {
    case Stop:
        meteringEnabled_ = false;
        if (state_ == Running) {
            closeWave();
            qsa_end();
            setCaption("Unknown");
            SetItemText(IdcStart, "Start");
            state_ = Idle;
        }
        break;
    case Start:
        if (loadAndStart()) {
            lastGood_ = headMap_;
        } else if (lastGood_ == "???") {
            headMap_.clear();
            state_ = Idle;
            return;
        } else {
            headMap_ = lastGood_;
            loadAndStart();
        }
        SetItemText(IdcStart, state_ == Running ? "Stop" : "Start");
        updateMeteringItem();
        break;
    case Close:
        ChangeRunState(Stop);
        // In Closing neither the Start button nor tick() does anything more.
        state_ = Closing;
        EndDialog(IdCancel);
        break;
    case Load: {
        filter_.SetPrevious(headMap_, eqPath_);
        if (filter_.DoModal() != IdOk) break;
        if (filter_.Chosen() == CFilterDialog::HeadMap) {
            // Start can change headMap_, so the old name is kept for the comparison below. If the
            // load fell back to the old map, the names are equal and the Toggle button keeps its
            // earlier target.
            const std::string old = headMap_;
            headMap_ = filter_.Name();
            ChangeRunState(Start);
            if (!headMap_.empty() && headMap_ != old) setToggleText(old);
        } else if (filter_.Chosen() == CFilterDialog::Equalizer) {
            eqPath_ = filter_.Name();
            CheckButton(IdcEqualization, 1);
            applyEqualizer();
            refreshEqualizerText();
        }
        break;
    }
    }
}

// Fills the record from the server's list entry with exactly this name, including case. Returns
// false if there is none, and the record then keeps its defaults.
bool CPelucentDlg::lookupHeadMap(VkAHMF& r) {
    if (headMap_.empty()) return false;
    QsaVaneUni* c = connection();
    AHMList* list = c ? c->GetAHMList() : nullptr;
    bool found = false;
    for (unsigned i = 0; list && i < list->Count() && !found; ++i) {
        const char* name = list->Name(i);
        if (!name || headMap_ != name) continue;
        found = true;
        auto& rec = r.Record();
        const double rate = list->SampleRate(i);
        // A rate outside 4000 to 192000 leaves the default in place. The counts below are checked
        // because they go into 16 bits, where 65536 would turn into 0.
        if (rate >= 4000 && rate <= 192000) rec.sampleRate = float(rate);
        const int el = list->ElevationTotal(i), az = list->AzimuthTotal(i);
        if (el >= 0 && el <= 65535) rec.countB = uint16_t(el);
        if (az >= 0 && az <= 65535) rec.countA = uint16_t(az);
        r.SetAxisBFirst(float(list->ElevationStart(i)), VkAHMF::kSameUnit);
        r.SetAxisAFirst(float(list->AzimuthStart(i)), VkAHMF::kSameUnit);
        // Index 1 is elevation (axis B) and index 0 azimuth (axis A); loadHeadMap reads them the
        // same way.
        rec.step[1] = float(list->ElevationInterval(i));
        rec.step[0] = float(list->AzimuthInterval(i));
    }
    // A list that is not null came from c, so c needs no test here.
    if (list) c->ReleaseAHMList(list);
    return found;
}

bool CPelucentDlg::loadAndStart() {
    VkAHMF record;
    record.InitHeader(VkAHMF::HeadMap);
    record.ApplyDefaults(0);
    const bool found = lookupHeadMap(record);
    rateCode_ = found ? RateCodeForRate(record.Record().sampleRate) : 12;
    // A running engine is kept only if the open wave answers and its rate equals the map's. Going
    // from a 48000 map to a 44100 one therefore closes the engine and opens it with code 16. With
    // live input no wave is open, so each load restarts the engine.
    if (state_ == Running) {
        const bool valid = wave_ && qsa_ctrl_wave(0, wave_, 12, nullptr) > 0 &&
                           wave_->real20 == record.Record().sampleRate;
        if (!valid) {
            closeWave();
            qsa_close(0, -1);
            state_ = Idle;
        }
    }
    if (state_ != Running && !initEngine(rateCode_)) return false;
    return loadHeadMap(record, found);
}

// Opens the engine and restores the session: source position, signal and equaliser. A result below
// 1 is an error, shown with the server's text if there is one, and the state stays unchanged.
bool CPelucentDlg::initEngine(int rateCode) {
    const int rc = qsa_init(rateCode, 0, 1, 4);
    if (rc < 1) {
        QsaVaneUni* c = connection();
        const char* text = c ? c->ErrorText(rc) : nullptr;
        MessageBox(this,
                   text ? text
                        : format("Velkor3D server or engine failed to initialize, returning "
                                 "error code (%d).",
                                 rc),
                   "Velkor3D Init Error");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qsa_define_head(0, 10, 0, nullptr);
    const float zero[6] = {0, 0, 0, 0, 0, 0};
    qsa_locate_head(0, zero);
    // The source starts at -120, the level tick() also uses while no cursor is shown.
    qsa_amplfy_source(0, -120);
    qsa_update_audio();
    // The level is -120 or between -60 and 20, and -99 is no real elevation, so the first tick
    // with a cursor sees both as changed and sends them.
    lastLevel_ = lastEl_ = lastAz_ = -99;
    // Must come before the calls below: signalSelected does nothing unless Running, and
    // applyEqualizer would not load a file.
    state_ = Running;
    // After a restart the earlier wave or live channel is opened again; on a first start the
    // combo's selection decides.
    if (!waveName_.empty() || live_ != 0)
        openSignal(waveName_, live_);
    else
        signalSelected();
    applyEqualizer();
    return true;
}

// Gives the map to the listener and matches the graph to it. On failure headMap_ is emptied, and
// ChangeRunState decides what to fall back to.
bool CPelucentDlg::loadHeadMap(const VkAHMF& record, bool found) {
    std::string name = headMap_;
    const int rc = qsa_define_head(0, 5, int(name.size()), name.data());
    if (rc < 1) {
        MessageBox(this, format("Error(%d) loading AHM file (%s)", rc, name.c_str()), "Pelucent");
        setCaption("Unknown");
        headMap_.clear();
        return false;
    }
    setCaption(name);
    const auto& r = record.Record();
    if (found) {
        // The graph takes degrees: a step of 0.2618 radians becomes about 15.
        const float scale = r.angleUnit == VkAHMF::Radians ? 57.29578f : 1.0f;
        graph_.SetGrid(r.countB, r.first[1] * scale, r.step[1] * scale, r.countA,
                       r.first[0] * scale, r.step[0] * scale, true);
    } else {
        // A map missing from the list gets a fixed grid: six elevations from 54 down to -36 in
        // steps of 18, and twelve azimuths from -180 to 150 in steps of 30.
        graph_.SetGrid(6, 54, -18, 12, -180, 30, graph_.Wrap());
    }
    if (Control* c = Item(IdcGraph)) c->Invalidate();
    EnableItem(IdcSnapOff, true);
    EnableItem(IdcSnapPoints, true);
    EnableItem(IdcSnapLines, true);
    if (meters_ && meters_->IsOpen()) {
        closeMeters();
        openMeters();
    }
    updateMeteringItem();
    return true;
}

// Sends only what changed since the last tick, and commits position and level together with one
// qsa_update_audio.
void CPelucentDlg::tick() {
    if (state_ != Running) return;
    bool sent = false;
    float level = -120;
    if (graph_.CursorShown()) {
        const float el = graph_.CursorElevation(), az = graph_.CursorAzimuth();
        if (el != lastEl_ || az != lastAz_) {
            lastEl_ = el;
            lastAz_ = az;
            const double e = el * kDegToRad, a = az * kDegToRad;
            // Unit vector of the direction: elevation 0 and azimuth 90 give (0, 1, 0). The last
            // three values stay 0.
            const float pose[6] = {float(std::cos(e) * std::cos(a)),
                                   float(std::cos(e) * std::sin(a)),
                                   float(std::sin(e)),
                                   0,
                                   0,
                                   0};
            qsa_locate_source(0, pose);
            sent = true;
        }
        UpdateData(true);
        level = float(level_);
        if (level != lastLevel_) SetItemText(IdcLevelLabel, format("Level:%6.1f dB", level));
    }
    // lastLevel_ changes only when the call succeeds, so a refused level is tried again on the
    // next tick. When the cursor disappears, level is -120 and the source is turned down.
    if (level != lastLevel_ && qsa_amplfy_source(0, level) > 0) {
        lastLevel_ = level;
        qsa_update_audio();
    } else if (sent) {
        qsa_update_audio();
    }
}

void CPelucentDlg::applyEqualizer() {
    if (!IsChecked(IdcEqualization) || eqPath_.empty()) {
        qsa_define_head(0, 12, 18, nullptr);
        return;
    }
    // Nothing is lost by returning here: initEngine calls this again once the engine runs.
    if (state_ != Running) return;
    QsaVaneUni* c = connection();
    EQFList* list = c ? c->GetEQFList() : nullptr;
    bool found = false;
    double filterRate = 0;
    for (unsigned i = 0; list && i < list->Count() && !found; ++i) {
        const char* name = list->Name(i);
        if (name && eqPath_ == name) found = true, filterRate = list->SampleRate(i);
    }
    float engineRate = 0;
    // Without a connection engineRate stays 0, but found is then false too, so no warning appears.
    // A rate mismatch only warns, and the file is loaded all the same.
    if (c) c->query_system(0, 0, 1, &engineRate);
    if (list) c->ReleaseEQFList(list);
    if (found && filterRate != engineRate)
        MessageBox(this,
                   format("EQF sample rate (%.1f) different than engine sample rate (%.1f)",
                          filterRate, double(engineRate)),
                   "Warning");
    std::string path = eqPath_;
    // The length includes the terminating zero here, unlike the head map call in loadHeadMap.
    const int rc = qsa_define_head(0, 22, int(path.size() + 1), path.data());
    if (rc != 1) {
        MessageBox(this, format("Error(%d) loading EQF file (%s)", rc, path.c_str()), "Pelucent");
        // With the path gone, the next refreshEqualizerText disables and unchecks the box.
        eqPath_.clear();
    }
}

void CPelucentDlg::refreshEqualizerText() {
    if (eqPath_.empty()) {
        EnableItem(IdcEqualization, false);
        CheckButton(IdcEqualization, 0);
        SetItemText(IdcEqualization, "Equalization");
        return;
    }
    EnableItem(IdcEqualization, true);
    const std::string path = eqPath_.substr(0, 259);
    // Accepts both kinds of slash: "eq\\flat.eqf" and "eq/flat.eqf" both show as "EQ: flat.eqf".
    const size_t slash = path.find_last_of("\\/");
    SetItemText(IdcEqualization,
                "EQ: " + (slash == std::string::npos ? path : path.substr(slash + 1)));
}

void CPelucentDlg::signalSelected() {
    if (state_ != Running) return;
    Control& list = At(IdcSignal);
    const int sel = list.Selection();
    if (sel < 0) return;
    const intptr_t data = list.ItemData(sel);
    if (data == -1) {
        openSignal(kLiveInput, 1);
    } else if (data != 0) {
        openSignal(reinterpret_cast<const TestSignal*>(data)->wave, 0);
    } else {
        source_.SetPrevious(waveName_, live_);
        // Cancelling leaves the current signal as it was.
        if (source_.DoModal() != IdOk) return;
        if (source_.Live() > 0)
            openSignal("", source_.Live());
        else
            openSignal(source_.Wave(), 0);
    }
}

// Switches the source to a live channel (1 or more) or a wave (0). The old wave is closed and that
// change committed before the source is switched. For a live channel the name is not used, and
// waveName_ keeps the last wave.
bool CPelucentDlg::openSignal(const std::string& name, int live) {
    if (wave_) {
        closeWave();
        qsa_update_audio();
    }
    qsa_select_source(0, live);
    qsa_update_audio();
    live_ = live;
    if (live >= 1) return true;
    wave_ = qsa_open_wave(name.c_str(), 0);
    if (!wave_) {
        // initEngine passes waveName_ itself as name, so the message has to be built before the
        // clear.
        MessageBox(this, format("%s\n%s", "Error opening wave file", name.c_str()), "Pelucent");
        waveName_.clear();
        return false;
    }
    qsa_ctrl_wave(0, wave_, 6, nullptr);
    qsa_update_audio();
    waveName_ = name;
    return true;
}

// Swaps the current and previous maps, so pressing the button twice returns to the first. The
// button is enabled only once previous_ is set.
void CPelucentDlg::toggle() {
    std::swap(headMap_, previous_);
    setToggleText(previous_);
    ChangeRunState(Start);
}

void CPelucentDlg::setToggleText(const std::string& name) {
    if (name.empty()) return;
    previous_ = name;
    SetItemText(IdcToggle, ToggleText(name));
    EnableItem(IdcToggle, true);
}

void CPelucentDlg::setSnap(int mode) {
    CheckRadio(IdcSnapOff, IdcSnapLines, IdcSnapOff + mode);
    snap_ = mode;
    graph_.SetSnapMode(mode);
}

void CPelucentDlg::openMeters() {
    meters_ = std::make_unique<CPeluMeters>(this, meterThreads_);
    // The callback only sets a flag. Resetting meters_ in it would destroy the object that is
    // still closing; it is kept until the next openMeters or closeMeters.
    meters_->SetOnClosed([this] { meteringEnabled_ = state_ == Running; });
    meters_->Create();
    meteringEnabled_ = false;
}

// The window goes first, then its object.
void CPelucentDlg::closeMeters() {
    if (meters_ && meters_->IsOpen()) meters_->DestroyWindow();
    meters_.reset();
}

} // namespace pelucent
