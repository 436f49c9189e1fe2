/*
 * Runs the editor's main window: it registers the handlers, fills the controls, starts and stops
 * the engine through ml_, and makes the window match the result. The constructor only prepares
 * state and handlers; the controls are bound later, when OnInitDialog calls BindControls.
 * OnInitialize then writes the chosen settings to the engine and starts it, and SetEngineState
 * switches tabs, panels, spinners and captions to the running or stopped look. Work on the engine
 * is done under its lock, and several methods take that lock while a caller already holds it, so
 * it must allow the same thread to enter again. The unit conversion is shared by the main windows
 * of the process and counted by them.
 */
#include "CMixlaneDlg.h"

#include "Pictures.h"

#include "AttributeDictionary.h"
#include "CEditDialog.h"
#include "CUnitConversion.h"
#include "CritSecLock.h"
#include "MixLaner.h"
#include "MixlaneAttributes.h"
#include "MixlaneTemplates.h"
#include "Prompter.h"
#include "ServerSideTrackerDlg.h"

#include <QsaVaneUni.h>
#include <ZSDBList.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace editor {

using vkui::Clicked;

namespace {

// The unit conversion of the process and the main windows that share it.
CUnitConversion* unitConversion = nullptr;
int unitConversionUsers = 0;

// The mute button's pictures: a speaker (3517) and a crossed-out speaker (3518), and the walls
// button's icon.
Bitmap speaker(bool muted) {
    // The art holds the muted picture: a speaker on the left and a red cross centred on column 12.
    // The unmuted picture is derived from it, so a change to the cross must stay at column 8 or
    // beyond to be cleared below.
    std::vector<std::string> rows = {"................", "......k.........", ".....kk...r...r.",
                                     "....kwk....r.r..", "kkkkwwk.....r...", "kwwwwwk....r.r..",
                                     "kwwwwwk...r...r.", "kkkkwwk.........", "....kwk.........",
                                     ".....kk.........", "......k.........", "................"};
    if (!muted)
        for (std::string& row : rows)
            for (size_t x = 8; x < row.size(); ++x)
                if (row[x] == 'r') row[x] = '.';
    if (!muted) {
        // Two sound waves of three pixels each replace the cross: columns 9, 10, 9 in rows 3, 5,
        // 7, and columns 11, 12, 11 in rows 2, 5, 8.
        rows[3][9] = 'k', rows[5][10] = 'k', rows[7][9] = 'k';
        rows[2][11] = 'k', rows[5][12] = 'k', rows[8][11] = 'k';
    }
    return Bitmap::FromRows(rows, {{'k', {0, 0, 0}}, {'w', {255, 255, 255}}, {'r', {200, 0, 0}}});
}

Bitmap wallIcon() {
    return Bitmap::FromRows({"kkkkkkkkkkkk", "kbbbbkbbbbbk", "kkkkkkkkkkkk", "kbbkbbbbkbbk",
                             "kkkkkkkkkkkk", "kbbbbkbbbbbk", "kkkkkkkkkkkk", "kbbkbbbbkbbk",
                             "kkkkkkkkkkkk"},
                            {{'k', {90, 40, 20}}, {'b', {190, 90, 60}}});
}

// The program's icon: a pair of headphones over a sound wave; '.' is transparent.
vkui::Picture programIcon() {
    return vkui::PictureFromRows(
        {"................", ".....kkkkkk.....", "...kk......kk...", "..k..........k..",
         ".k............k.", ".k............k.", "k..............k", "k..............k",
         "kbb..........bbk", "kbbb...g....bbbk", "kbbb..ggg...bbbk", "kbbb.g.g.g..bbbk",
         "kbbb...g....bbbk", "kbbb...g....bbbk", ".bb..........bb.", "................"},
        {{'k', {30, 30, 30}}, {'b', {40, 80, 200}}, {'g', {20, 160, 60}}});
}

} // namespace

// The handlers capture this, so the object must stay at one address while they can run. The lists
// and the unit conversion are set up here, before a window exists.
CMixlaneDlg::CMixlaneDlg(QsaVaneUni* server, vkui::Dialog* parent, MixLaner* controller)
    : vkui::Dialog(MixlaneTemplate(), parent), server_(server), ml_(controller) {
    FetchLists();
    // The count is tested before it is raised, so only a window that finds it at 0 makes the
    // conversion. The destructor lowers it before testing, so the last window out deletes it.
    if (unitConversionUsers++ == 0)
        unitConversion = new CUnitConversion(CUnitConversion::Centimetres);
    // The outputs are written only on OK; after a cancel the caller's instrument and station are
    // unchanged. The member is public, so a host can put its own function in place of this one.
    serverSideTracker = [this](int& instrument, int& station) {
        ServerSideTrackerDlg dlg(this);
        if (dlg.DoModal() != vkui::IdOk) return false;
        instrument = dlg.instrument;
        station = dlg.station;
        return true;
    };
    // The text is both input and output: it fills the dialog first and is replaced only on OK.
    editText = [this](const std::string& caption, std::string& text) {
        CEditDialog dlg(this);
        dlg.SetCaption(caption);
        dlg.SetText(text);
        if (dlg.DoModal() != vkui::IdOk) return false;
        text = dlg.GetText();
        return true;
    };
    char title[64];
    // With version 0.94 the format gives "v0.940"; a name too long for the buffer is cut, not
    // overrun.
    std::snprintf(title, sizeof title, "%s v%5.3f", kProgramName, double(version_));
    title_ = title;
    defaultSetupPath_ = StandardSetupPath();
    MapFileCommands();
    MapSignalCommands();

    On(IdcInitialize, Clicked, [this] { OnInitialize(); });
    On(IdcTrackerInit, Clicked, [this] { OnTrackerInitialize(); });
    On(IdcTrackerReset, Clicked, [this] { OnTrackerReset(); });
    On(IdcSrcTracker, vkui::SelEndOk, [this] { OnSourceTracker(); });
    On(IdcLsnTracker, vkui::SelEndOk, [this] { OnListenerTracker(); });
    On(IdcOrbitLeft, Clicked, [this] { OnOrbit(-1); });
    On(IdcOrbitStop, Clicked, [this] { OnOrbit(0); });
    On(IdcOrbitRight, Clicked, [this] { OnOrbit(1); });
    On(IdcMute, Clicked, [this] { OnMute(); });
    On(IdcSrcSpatialize, Clicked, [this] { OnSourceSpatialize(); });
    On(IdcGlobalSpatialize, Clicked, [this] { OnGlobalSpatialize(); });
    On(IdcHold, Clicked, [this] { OnHold(); });
    On(IdcSourceTab, vkui::TabSelChange, [this] { OnSourceTabChange(); });
    // The tab comes from the notification, so a right click can rename a source other than the
    // selected one.
    On(IdcSourceTab, vkui::NmRClick, [this] { RenameSource(CurrentNotify().item); });
    On(IdcListenerTab, vkui::TabSelChange, [this] { OnListenerTabChange(); });
    On(IdcSrcGain, vkui::Scroll, [this] { OnVScroll(IdcSrcGain); });
    On(IdcLsnGain, vkui::Scroll, [this] { OnVScroll(IdcLsnGain); });
    On(IdmToggleToolTips, Clicked, [this] { ActivateToolTips(); });
    On(IdcSettings, Clicked, [this] { OnSettings(); });
    // OK and Cancel take the same path, so a caller of the modal window gets IdCancel either way.
    On(vkui::IdOk, Clicked, [this] { OnClose(); });
    On(vkui::IdCancel, Clicked, [this] { OnClose(); });
    // Each id from IdmAbout to 31 opens the same box, while OnInitDialog puts only IdmAbout in the
    // menu. The box lives on the stack, and its OK handler may refer to it because DoModal returns
    // before it goes out of scope.
    for (int id = IdmAbout; id <= 31; ++id)
        OnSysCommand(id, [this] {
            vkui::Dialog about(MixlaneAboutTemplate(), this);
            char version[64];
            std::snprintf(version, sizeof version, "Velkor Pemberlin Version %.3f",
                          double(kVersion));
            about.SetItemText(IdcAboutVersion, version);
            about.SetItemText(IdcAboutText, std::string(kAboutParagraphs[0]) + "  \r\n" +
                                                kAboutParagraphs[1] + "  \r\n");
            about.On(vkui::IdOk, Clicked, [&about] { about.EndDialog(vkui::IdOk); });
            about.DoModal();
        });
    // A sender of kWmCommand must pass a CommandSource pointer in lparam that stays valid during
    // the call; any other value would be misread by the cast.
    OnMessage(kWmCommand, [this](intptr_t wparam, intptr_t lparam) -> intptr_t {
        return OnCommand(wparam, reinterpret_cast<const CommandSource*>(lparam));
    });
    OnTimer([this](int id) {
        // The spinners see a timer first. An id that none of them claims goes to the refresh
        // cycle, so their timers must not use kRefreshTimer.
        if (!CSpinnerCtrl::RouteTimer(*this, id)) OnTimerTick(id);
    });
    AddSheetPages();
}

// The order matters: the selector goes while the window still exists, and the window is destroyed
// here because a base class destructor could no longer reach this class's OnDestroy override.
CMixlaneDlg::~CMixlaneDlg() {
    selector_.reset();
    // The spinners go before the window's controls.
    if (IsOpen()) DestroyWindow();
    DetachSignalControls();
    CloseSheets();
    spinners_.clear();
    muteButton_.Detach();
    wallsButton_.Detach();
    ReleaseLists();
    // This follows CloseSheets because the pages reach the conversion through this window.
    // Clearing the pointer makes Units fall back to centimetres and leaves a later window free to
    // make a new conversion.
    if (--unitConversionUsers == 0) {
        delete unitConversion;
        unitConversion = nullptr;
    }
}

CUnitConversion* CMixlaneDlg::UnitConversion() const {
    return unitConversion;
}

int CMixlaneDlg::Units() const {
    return unitConversion ? unitConversion->Units() : CUnitConversion::Centimetres;
}

// Each pointer may be null when the caller does not want that value. The precisions are kept as
// int and narrowed to a byte here.
void CMixlaneDlg::GetSpinnerSettings(double* angularStep, uint8_t* angularPrecision,
                                     double* linearStep, uint8_t* linearPrecision) const {
    if (angularStep) *angularStep = angularStep_;
    if (angularPrecision) *angularPrecision = uint8_t(angularPrecision_);
    if (linearStep) *linearStep = linearStep_;
    if (linearPrecision) *linearPrecision = uint8_t(linearPrecision_);
}

// Applies the settings to the spinners, the window's own flags and then the engine. It needs the
// spinners that BindControls makes, since Spinner throws for an id it does not hold.
void CMixlaneDlg::OnSettings() {
    EditorSettings settings;
    {
        // The inner scope destroys the dialog before its settings are applied; a cancel leaves
        // everything as it was.
        SettingsDialog dlg(this, ml_);
        if (dlg.DoModal() != vkui::IdOk) return;
        settings = dlg.Settings();
    }
    angularStep_ = settings.angularStep;
    angularPrecision_ = settings.AngularPrecision();
    for (int id : kAngularSpinners) Spinner(id).SetStep(angularStep_, angularPrecision_);
    linearStep_ = settings.linearStep;
    linearPrecision_ = settings.LinearPrecision();
    for (int id : kLinearSpinners) Spinner(id).SetStep(linearStep_, linearPrecision_);
    toolTipsEnabled_ = settings.toolTips;
    ActivateToolTips();
    autoStartWaves_ = settings.autoStartWavefiles;
    useTrackingFromFiles_ = settings.useTrackingSettings;
    if (ml_) {
        CritSecLock lock(ml_->GetLock());
        WriteHeartBeat(*ml_, settings);
    }
}

int CMixlaneDlg::GainLabel(const SliderBuddyCtrl& slider) const {
    // The slider is recognised by its address, so whatever is not srcGain_ counts as the
    // listener's slider.
    return &slider == &srcGain_ ? IdcSrcGainLabel : IdcLsnGainLabel;
}

void CMixlaneDlg::ShowGain(SliderBuddyCtrl& slider) {
    slider.FormatLabel(Item(GainLabel(slider)), slider.GetValue());
}

void CMixlaneDlg::SetLabel(SliderBuddyCtrl& slider, const std::string& text) {
    SetItemText(GainLabel(slider), text);
}

void CMixlaneDlg::SetMuteBitmap(int bitmap) {
    // muteBitmap_ starts at 3517 before the button has an image, so the number alone would make
    // the first call from BindControls return early. The image count lets that call through.
    if (bitmap == muteBitmap_ && muteButton_.ImageCount() == 1) return;
    muteBitmap_ = bitmap;
    const Bitmap picture = speaker(bitmap == 3518);
    muteButton_.SetBitmap(picture, 1, picture.width, picture.height);
    if (vkui::Control* c = Item(IdcMute)) c->Invalidate();
}

bool CMixlaneDlg::CreateModeless() {
    // The flag makes OnClose hide the window instead of ending a modal loop, and the window is
    // marked hidden before Create so that it does not appear at once.
    modeless_ = true;
    ShowWindow(false);
    return Create();
}

void CMixlaneDlg::FetchLists() {
    if (!server_) return;
    headMaps_ = server_->GetAHMList();
    channels_ = server_->GetCHLList();
    waves_ = server_->GetWAVList();
}

// The pointers are cleared after the release, so a second call does nothing. Call this before
// FetchLists, which overwrites the pointers without releasing what they held.
void CMixlaneDlg::ReleaseLists() {
    if (!server_) return;
    if (waves_) server_->ReleaseWAVList(waves_);
    if (headMaps_) server_->ReleaseAHMList(headMaps_);
    if (channels_) server_->ReleaseCHLList(channels_);
    waves_ = nullptr;
    headMaps_ = nullptr;
    channels_ = nullptr;
}

bool CMixlaneDlg::SetSetupFile(const char* path) {
    setupFile_ = path ? path : "";
    return true;
}

// Throws std::out_of_range for an id not in kSpinnerSetups, before BindControls has run, and once
// the destructor has cleared the map.
CSpinnerCtrl& CMixlaneDlg::Spinner(int id) {
    return *spinners_.at(id);
}

std::string CMixlaneDlg::ToolTipText(int control) const {
    auto it = toolTips_.find(control);
    return it == toolTips_.end() ? std::string() : it->second;
}

bool CMixlaneDlg::OnInitDialog() {
    // Without an engine nothing is bound, so the spinner map stays empty.
    if (!ml_) return false;
    SetIcon(programIcon());
    if (!std::string(kAboutMenuText).empty()) {
        AddSysMenuItem(0, "");
        AddSysMenuItem(IdmAbout, kAboutMenuText);
    }
    BindControls();
    return true;
}

// Opens the file to find out, so a missing file and one without read permission both give false.
// The answer decides whether Restore is enabled while the engine is stopped.
bool CMixlaneDlg::DefaultSetupReadable() const {
    std::ifstream in(defaultSetupPath_, std::ios::binary);
    return bool(in);
}

// Brings the controls to the stopped state. The setup file comes last because loading it may start
// the engine, which reads the combo boxes and spinners filled here.
void CMixlaneDlg::BindControls() {
    BindSignalControls();
    muteButton_.Attach(*this, IdcMute);
    wallsButton_.Attach(*this, IdcWalls);
    const Bitmap walls = wallIcon();
    wallsButton_.SetBitmap(walls, 1, walls.width, walls.height);
    // The mute button is hidden as well as disabled; SetEngineState shows it once the engine runs.
    At(IdcMute).Show(false);
    EnableItem(IdcMute, false);
    for (const SpinnerSetup& s : kSpinnerSetups) {
        auto spinner = std::make_unique<CSpinnerCtrl>();
        spinner->SubclassDlgItem(s.id, this);
        spinner->Setup(s.mode, s.precision, s.value, s.def, s.minimum, s.maximum, s.step,
                       s.showSuffix, s.suffix, s.buttonWidth, s.wrap);
        // The top row's counts stay usable while the engine is stopped.
        if (s.id != IdcNumSources && s.id != IdcNumListeners) spinner->EnableWindow(false);
        spinners_[s.id] = std::move(spinner);
    }
    srcGain_.Bind(this, IdcSrcGain, IdcSrcGainLabel);
    srcGain_.SetLinearRange(30, -100, 130, 10, 0, 1);
    lsnGain_.Bind(this, IdcLsnGain, IdcLsnGainLabel);
    lsnGain_.SetLinearRange(30, -70, 100, 10, 0, 1);

    vkui::Control& units = At(IdcUnits);
    units.Clear();
    // UnitsFromCombo hands the selected index to the conversion as the unit, so the order of
    // kUnitNames must match the unit codes.
    for (int u = 0; u < 5; ++u) units.AddItem(kUnitNames[u], u);
    units.SetSelection(3);
    vkui::Control& heads = At(IdcHeadMap);
    heads.Clear();
    for (const char* name : kHeadMapNames)
        if (std::string(name) != "RESERVED") heads.AddItem(name);
    heads.SetSelection(0);
    vkui::Control& rate = At(IdcRate);
    rate.Clear();
    // The list ends at the first null name. Each entry carries its code as item data, which
    // DriverFromCombo reads back, so the entry's position does not matter.
    for (int i = 0; SampleRateName(i); ++i) rate.AddItem(SampleRateName(i), SampleRateCode(i));
    rate.SetSelection(0);
    SetMuteBitmap(3517);
    SetItemText(IdcRestore, "Restore");
    SetItemText(IdcLoad, "Load");
    ResetSourceTab();
    SetItemText(IdcWavePath, kNoSourceContent);
    EnableItem(IdcRestore, DefaultSetupReadable());
    toolTips_.clear();
    for (const ToolTip& t : kToolTips) toolTips_[t.control] = t.text;
    // Added second, so a wave tool tip replaces an earlier one for the same control.
    for (const ToolTip& t : kWaveToolTips) toolTips_[t.control] = t.text;
    toolTipsActive_ = toolTipsEnabled_;
    vkui::Dialog::SetCaption(title_);
    SetTimer(kRefreshTimer, kRefreshPeriodMs);
    // A file that cannot be loaded only brings up a message; the window still opens.
    if (!setupFile_.empty() && !LoadSetupFile(setupFile_.c_str()))
        vkui::MessageBox(this, "Unable to open file from command line: " + setupFile_,
                         kProgramName);
}

// Closing does not stop the engine. It leaves the single placeholder tab, and ShowWindowAgain
// brings the real tabs back through SetEngineState.
void CMixlaneDlg::OnClose() {
    {
        // The scope releases the lock before the window is hidden or ended.
        CritSecLock lock(ml_ ? ml_->GetLock() : nullptr, ml_ != nullptr);
        ResetSourceTab();
    }
    if (modeless_)
        ShowWindow(false);
    else
        EndDialog(vkui::IdCancel);
    KillTimer(kRefreshTimer);
}

void CMixlaneDlg::ShowWindowAgain() {
    ShowWindow(true);
    // The refresh timer runs again while the window shows.
    SetTimer(kRefreshTimer, kRefreshPeriodMs);
    if (ml_) {
        CritSecLock lock(ml_->GetLock());
        SetEngineState(started_);
    }
}

// Gives 0 when nothing is selected, otherwise the code stored with the entry.
int CMixlaneDlg::DriverFromCombo() {
    const vkui::Control& rate = At(IdcRate);
    return rate.Selection() < 0 ? 0 : int(rate.ItemData(rate.Selection()));
}

// Besides reading the combo box, this sets the unit of the shared conversion, so it changes the
// unit for the other main windows too.
int CMixlaneDlg::UnitsFromCombo() {
    const int units = At(IdcUnits).Selection();
    if (unitConversion) unitConversion->SetUnits(units);
    return units;
}

// One button serves both ways: it stops a running engine, otherwise it starts one. A start that
// fails leaves the placeholder tab and does not reach SetEngineState.
void CMixlaneDlg::OnInitialize() {
    if (!ml_) return;
    CritSecLock lock(ml_->GetLock());
    if (ml_->IsStarted()) {
        // The lock is given up for the stop, since holding it could deadlock if the stop waits for
        // a thread that wants it. It is taken again before the window's state changes.
        lock.Unlock();
        ml_->Control(0, CtrlStop);
        lock.Lock();
        started_ = false;
        DropSelector();
        SetEngineState(false);
        return;
    }
    const int driver = DriverFromCombo();
    const int sources = int(Spinner(IdcNumSources).Value());
    const int listeners = int(Spinner(IdcNumListeners).Value());
    const int units = UnitsFromCombo();
    const int headMap = At(IdcHeadMap).Selection();
    // The settings go in before CtrlStart so that the start uses them.
    ml_->SetInt(0, Driver, driver);
    ml_->SetInt(0, NumListeners, listeners);
    ml_->SetInt(0, NumSources, sources);
    ml_->SetInt(0, Attr::Units, units);
    ml_->SetInt(0, InitAHMID, headMap);
    ml_->Control(0, CtrlStart);
    // A status that cannot be read is treated as -90, so it goes through the same message check as
    // a status the engine reports.
    int status = -90;
    if (!ml_->GetInt(0, Status, &status)) status = -90;
    char text[512];
    if (ml_->GetStatusText(status, text, sizeof text)) {
        vkui::MessageBox(this, text, kProgramName);
        ResetSourceTab();
        return;
    }
    // A status without a message is read as the number of sources granted. With 16 requested and a
    // status of 8, the spinner drops to 8, or to the engine's own count if it did start. The next
    // click then asks for that number.
    if (status < sources) {
        int granted = status;
        if (ml_->IsStarted()) ml_->GetInt(0, NumSources, &granted);
        Spinner(IdcNumSources).SetValue(granted);
    }
    if (!ml_->IsStarted()) {
        // The engine refuses a grant below the request: say so and offer the granted count.
        ml_->GetStatusText(-92, text, sizeof text);
        vkui::MessageBox(this, text, kProgramName);
        ResetSourceTab();
        return;
    }
    // The lists are fetched afresh after a start; the old ones are released first because
    // FetchLists would lose their pointers.
    ReleaseLists();
    FetchLists();
    SelectSource(0);
    started_ = true;
    SetEngineState(true);
}

void CMixlaneDlg::EnableSpinners(std::initializer_list<int> ids, bool on) {
    for (int id : ids) Spinner(id).EnableWindow(on);
}

// Makes the window match the given state; it does not start or stop the engine itself. Both
// OnInitialize and ShowWindowAgain call it with the lock held.
void CMixlaneDlg::SetEngineState(bool started) {
    CritSecLock lock(ml_ ? ml_->GetLock() : nullptr, ml_ != nullptr);
    // The tabs come first because RebuildTabs brings the current source and listener back into
    // range before the panels are refreshed.
    RebuildTabs();
    RefreshSourcePanel();
    RefreshListenerPanel();
    started_ = started;

    const bool stopped = !started;
    EnableSpinners({IdcNumSources, IdcNumListeners}, stopped);
    for (int id : {int(IdcUnits), int(IdcRate), int(IdcHeadMap), int(IdcHeadMapLabel)})
        EnableItem(id, stopped);
    // The label ids must stay consecutive from IdcLabelSources to IdcLabelRate, as the loop walks
    // the numbers.
    for (int id = IdcLabelSources; id <= IdcLabelRate; ++id) EnableItem(id, stopped);

    srcGain_.Enable(started);
    lsnGain_.Enable(started);
    for (int id : {IdcSignal, IdcWavePath, IdcSrcSpatialize, IdcMute, IdcGlobalSpatialize,
                   IdcSrcAdvanced, IdcLsnAdvanced, IdcEnvironment, IdcWalls, IdcTrackerInit,
                   IdcTrackerReset, IdcHold, IdcOrbitLeft, IdcOrbitStop, IdcOrbitRight})
        EnableItem(id, started);
    At(IdcMute).Show(started);
    // Every id from IdcSrcX to IdcLsnRoll needs an entry in kSpinnerSetups; a gap in the range
    // would make Spinner throw.
    for (int id = IdcSrcX; id <= IdcLsnRoll; ++id) Spinner(id).EnableWindow(started);
    for (int id : kCoordinateLabels) EnableItem(id, started);
    lsnGain_.SetValue(0);

    if (stopped) {
        CloseSheets();
        for (int id : {IdcSrcTrackerLabel, IdcLsnTrackerLabel, IdcSrcTracker, IdcLsnTracker})
            EnableItem(id, false);
        At(IdcSrcTracker).Clear();
        At(IdcLsnTracker).Clear();
        // The tracker is reset along with its combo boxes, caption and flag, so the next start
        // begins with an uninitialised tracker.
        if (ml_) ml_->Control(0, CtrlTrackerReset);
        SetItemText(IdcTrackerInit, "Initialize");
        trackerInitialised_ = false;
        for (int id = IdcWaveFirst; id <= IdcWaveLast; ++id) At(id).Show(false);
        waveButtonsShown_ = false;
        // extraHeadMap_ is the index of an added combo entry, with 0 meaning none. The entry must
        // be deleted before the index is cleared, or it would stay in the list.
        if (extraHeadMap_ > 0) At(IdcHeadMap).DeleteItem(extraHeadMap_);
        extraHeadMap_ = 0;
        extraHeadMapFile_.clear();
        At(IdcHeadMap).SetSelection(0);
        SetItemText(IdcInitialize, "Initialize");
        SetItemText(IdcLoad, "Load");
        SetItemText(IdcRestore, "Restore");
        EnableItem(IdcRestore, DefaultSetupReadable());
    } else {
        SetItemText(IdcInitialize, "Audio Close");
        LoadListenerPose();
        LoadSourcePose();
        // The two file buttons change roles with the state: Restore and Load while stopped, Store
        // and Save As while running.
        SetItemText(IdcRestore, "Store");
        EnableItem(IdcRestore, true);
        SetItemText(IdcLoad, "Save As");
    }
    EnableItem(IdcLoad, true);
    SetItemText(IdcWavePath, kNoSourceContent);
}

void CMixlaneDlg::ResetSourceTab() {
    CritSecLock lock(ml_ ? ml_->GetLock() : nullptr, ml_ != nullptr);
    vkui::Control& tab = At(IdcSourceTab);
    tab.Clear();
    tab.AddItem("Source");
    tab.SetSelection(0);
    // The remembered labels belong to the tabs just removed, so they go with them.
    tabLabels_.clear();
}

// With no running engine both counts stay 0 and both tab strips end up empty, unlike
// ResetSourceTab, which leaves one placeholder.
void CMixlaneDlg::RebuildTabs() {
    CritSecLock lock(ml_ ? ml_->GetLock() : nullptr, ml_ != nullptr);
    int sources = 0, listeners = 0;
    if (ml_ && ml_->IsStarted()) {
        ml_->GetInt(0, NumSources, &sources);
        ml_->GetInt(0, NumListeners, &listeners);
    }
    vkui::Control& tab = At(IdcSourceTab);
    tab.Clear();
    tabLabels_.clear();
    for (int i = 0; i < sources; ++i) {
        char label[300];
        SourceTabLabel(i, label, sizeof label);
        tab.AddItem(label);
        // The label is kept under the source's index, counted from 0, as a record of what the tab
        // shows.
        tabLabels_[i] = label;
    }
    if (sources > 0) {
        // A selection past the end falls back to the first source: with source 5 current and 4
        // sources left, it becomes 0. With no sources the index is left alone.
        if (currentSource_ >= sources) currentSource_ = 0;
        tab.SetSelection(currentSource_);
    }
    AdjustTabRows();
    vkui::Control& ltab = At(IdcListenerTab);
    ltab.Clear();
    // The labels count from 1 while currentListener_ counts from 0, so "Listener 1" is index 0.
    for (int i = 1; i <= listeners; ++i) ltab.AddItem("Listener " + std::to_string(i));
    if (listeners > 0) {
        if (currentListener_ >= listeners) currentListener_ = 0;
        ltab.SetSelection(currentListener_);
    }
}

void CMixlaneDlg::AdjustTabRows() {
    // Tabs are laid out in rows of the control's width (a label's characters plus padding);
    // more than two rows make it a single scrolling row.
    const vkui::Control& tab = At(IdcSourceTab);
    // The template width is scaled by 3/2 to compare with the label estimate below; a control 200
    // wide gives 300.
    const int width = tab.Spec().w * 3 / 2;
    int rows = tab.Count() > 0 ? 1 : 0, used = 0;
    for (const vkui::Item& item : tab.Items()) {
        // Six units a character plus 12 of padding: an eight-character label takes 60, so five
        // fill a row of 300 exactly, the sixth starts a second row and the eleventh a third.
        const int w = int(item.text.size()) * 6 + 12;
        // The check for used keeps a label wider than the whole row from opening an extra row when
        // it is the first in its row.
        if (used > 0 && used + w > width) {
            ++rows;
            used = 0;
        }
        used += w;
    }
    // No tabs give 0 rows, which also counts as the multi-line layout.
    multiLineTabs_ = rows <= 2;
}

} // namespace editor
