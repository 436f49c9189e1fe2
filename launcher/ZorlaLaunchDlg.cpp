#include "ZorlaLaunchDlg.h"

#include "Backend.h"
#include "CMixlaneDlg.h"
#include "CritSecLock.h"
#include "DAQControl.h"
#include "FileKind.h"
#include "Geometry.h"
#include "ML2Seq.h"
#include "OglApp.h"
#include "Prompter.h"
#include "RecentFiles.h"
#include "Sequence.h"
#include "SequenceText.h"
#include "SharedStateLedDisplay.h"
#include "UiLoop.h"
#include "ZetServiceClient.h"
#include "ZorlaLaunchTemplates.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace zorlalaunch;
using vkui::Clicked;

namespace {

enum : int {
    kTimerStatus = 1,
    kTimerJoystick = 2,
    kAttrCtrlTrackerInitialize = 142,
    kAttrNumSources = 130,
    kAttrGlobalSpatialize = 147,
    kAttrTrackerSensor = 259,
    kAttrListenerLocationRad = 262,
    kAttrSpatialize = 408,
    kAttrInputChannel = 409,
    kAttrControlWavefile = 412,
    kAttrSrcTrackerSensor = 413,
    // Tracking-service numbers: the tracker's length unit, the offset filter and its attributes.
    kServerAttrUnits = 5,
    kOffsetFilterType = 3,
    kFilterPositionOffset = 1,
    kFilterEulerOffset = 2,
    kFilterPreTransform = 4,
    kFilterSubtract = 5,
    kBlinkMs = 333,
    kTrackingServers = 16,
    // Commands of the keys that have no control of their own.
    kCmdNothing = 0x7F00,
    kCmdEntry = 0x7F01, // 0x7F01..0x7F09: keys 1 to 9
    // Posted at initialisation: the windows are arranged once the launcher's window exists.
    kMsgArrange = 0x8001,
};

const char* const kStateTexts[] = {"Playing", "Stopped", "Paused", "ChangingTime",
                                   "ChangingSequence"};

} // namespace

CZorlaLaunchDlg::CZorlaLaunchDlg(QsaVaneUni* server, ML2Seq* seq, const LaunchOptions& options,
                                 std::unique_ptr<SharedStateLedDisplay> led)
    : vkui::Dialog(LaunchTemplate()),
      MerrodinCommon(seq, options.loop, options.playlist, options.file, options.joystickPort),
      server_(server), workspace_(options.workspace), exitAfterPlay_(options.exitAfterPlay),
      recordFile_(options.recordFile), debugRecording_(options.debugRecording),
      led_(std::move(led)) {
    // a recording is prepared once its base is set, not when the file loads
    if (!recordFile_.empty()) seq_->SetPreload(false);
    sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    if (led_) led_->SetMode(0);
    ClearLeds();

    On(IdcPlayPause, Clicked, [this] { OnPlayPause(); });
    On(IdcRestart, Clicked, [this] { OnRestart(); });
    On(Idc3D, Clicked, [this] { OnToggle3D(); });
    On(IdcList, vkui::SelChange, [this] { SelectSequence(At(IdcList).Selection()); });
    On(IdmOpen, Clicked, [this] { OnOpen(); });
    On(IdmClose, Clicked, [this] { OnCloseSequence(false); });
    On(IdmCloseAll, Clicked, [this] { OnCloseSequence(true); });
    On(IdmExit, Clicked, [this] { OnOK(); });
    On(IdmViewer, Clicked, [this] { OnViewer(); });
    On(IdmLoop, Clicked, [this] { seq_->SetPlayMode(seq_->GetPlayMode() ^ 1); });
    On(IdmPlaylist, Clicked, [this] { seq_->SetPlayMode(seq_->GetPlayMode() ^ 2); });
    OnRange(IdmRecentFirst, IdmRecentLast, Clicked,
            [this](int id) { OpenRecentFile(id - IdmRecentFirst); });
    On(IdmClient, Clicked, [this] {
        if (sceneEditor_) sceneEditor_->ShowWindowAgain();
    });
    UpdateMenus();
    for (const char* text : kInitialListItems) At(IdcList).AddItem(text);
    On(IdmAbout, Clicked, [this] {
        vkui::Dialog about(AboutTemplate(), this);
        about.SetItemText(IdcAboutText, "Velkor ZorlaLaunch 1.140");
        about.On(vkui::IdOk, Clicked, [&about] { about.EndDialog(vkui::IdOk); });
        about.DoModal();
    });
    // Escape does not close the launcher; its close box does.
    On(kCmdNothing, Clicked, [] {});
    SetAccelerator(vkui::KeyEnter, IdcRestart);
    SetAccelerator('R', IdcRestart);
    SetAccelerator(vkui::KeyEscape, kCmdNothing);
    SetAccelerator(' ', IdcPlayPause);
    SetAccelerator('P', IdcPlayPause);
    SetAccelerator('A', Idc3D);
    for (int k = 1; k <= 9; ++k) {
        SetAccelerator('0' + k, kCmdEntry + k - 1);
        On(kCmdEntry + k - 1, Clicked, [this, k] {
            At(IdcList).SetSelection(k - 1);
            SelectSequence(k - 1);
        });
    }
    OnMoved([this] { ArrangeWindows(); });
    OnMessage(kMsgArrange, [this](intptr_t, intptr_t) {
        ArrangeWindows();
        return intptr_t(0);
    });
    OnTimer([this](int id) {
        if (id == kTimerStatus) {
            StatusTick();
            managers_.Reap();
            // The view's window may be mapped only after its thread started.
            if (viewer_ && !viewerWindow_ && viewer_->IsRunning()) FindViewerWindow();
        }
        if (id == kTimerJoystick) PollJoystick();
    });
}

CZorlaLaunchDlg::~CZorlaLaunchDlg() {
    if (viewer_) viewer_->Stop();
    viewer_.reset();
    ClearLeds();
}

void CZorlaLaunchDlg::OnViewer() {
    if (viewer_ && viewer_->IsRunning()) return;
    if (viewer_) viewer_->Stop();
    viewer_.reset();
    viewerWindow_ = 0;
    auto view = std::make_unique<OglApp>(nullptr, seq_);
    // Right of the scene editor, below the launcher, filling the launcher's width and as high
    // as the editor (the toolkit's frames are not counted: windows have none without a window
    // manager). A launcher no wider than the editor leaves the view's own width.
    int lx = 0, ly = 0, lw = 0, lh = 0, ex = 0, ey = 0, ew = 0, eh = 0;
    vkui::Backend* backend = Loop() ? &Loop()->GetBackend() : nullptr;
    if (backend && backend->ScreenRect(*this, lx, ly, lw, lh)) {
        if (!sceneEditor_ || !backend->ScreenRect(*sceneEditor_, ex, ey, ew, eh)) ex = lx, ew = 0;
        const int w = lw - ew - 1, h = eh - 1;
        view->SetWindowPlacement(ex + ew, ly + lh, w > 0 ? w : 0, h > 0 ? h : 0);
    }
    if (!view->Start(0)) return;
    viewer_ = std::move(view);
    FindViewerWindow();
}

void CZorlaLaunchDlg::FindViewerWindow() {
    if (!Loop() || !viewer_) return;
    viewerWindow_ = Loop()->GetBackend().FindTopWindow(viewer_->Title());
    if (viewerWindow_) ArrangeWindows();
}

void CZorlaLaunchDlg::ArrangeWindows() {
    vkui::Backend* backend = Loop() ? &Loop()->GetBackend() : nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    if (!backend || !backend->ScreenRect(*this, x, y, w, h)) return;
    int ex = 0, ey = 0, ew = 0, eh = 0;
    if (sceneEditor_ && sceneEditor_->IsOpen() &&
        backend->ScreenRect(*sceneEditor_, ex, ey, ew, eh)) {
        if (ex != x || ey != y + h) sceneEditor_->MoveWindow(x, y + h);
    } else {
        ew = 0;
    }
    if (viewer_ && viewerWindow_ && viewer_->IsRunning())
        backend->MoveTopWindow(viewerWindow_, x + ew, y + h);
}

void CZorlaLaunchDlg::PlayEntry(int n) {
    if (SequenceRef* ref = seq_->GetPlaylistRef(n)) seq_->SelectSequence(*ref);
    seq_->Pause();
    seq_->Rewind();
    seq_->Play();
}

void CZorlaLaunchDlg::PollButtons(int buttons) {
    const int fresh = buttons & ~lastButtons_;
    lastButtons_ = buttons;
    if (fresh & 0x20) PlayEntry(0);
    // With 0x20 held the other buttons align the trackers of sources 1 to 3 and launch the
    // workspace.
    if (buttons & 0x20) {
        for (int k = 0; k < 3; ++k) {
            if (!(fresh & (1 << k))) continue;
            AlignSourceTracker(k + 1);
            alignFlags_ |= 1 << k;
            Blink(4, "1.0.1.0.");
            if (alignFlags_ == 7) Led(4, true);
        }
        if (fresh & 0x10) LaunchWorkspace();
        return;
    }
    static const struct {
        int button, entry;
    } kEntries[] = {{0x01, 1}, {0x02, 2}, {0x08, 3}, {0x10, 4}};
    for (const auto& e : kEntries)
        if (fresh & e.button) PlayEntry(e.entry);
    if (fresh & 0x04) OnToggle3D();
}

void CZorlaLaunchDlg::Led(unsigned bit, bool on) {
    if (led_) led_->SetBit(bit, on);
}

void CZorlaLaunchDlg::ClearLeds() {
    for (unsigned b = 0; b <= 4; ++b) Led(b, false);
    for (unsigned b = 16; b <= 20; ++b) Led(b, false);
}

bool CZorlaLaunchDlg::OnInitDialog() {
    SetOwner(this);
    ShowRecentFiles();
    vkui::Dialog::SetCaption("Velkor ZorlaLaunch");
    CritSecLock lock(seq_->GetLock());
    seq_->Control(0, kAttrCtrlTrackerInitialize);
    SetTimer(kTimerStatus, 100);
    RefreshPlaylist();
    CheckButton(Idc3D, Global3D() ? 1 : 0);
    seq_->SetPlayMode((MerrodinCommon::loop_ ? 1 : 0) | (playlist_ ? 2 : 0));
    if (!workspace_.empty() || !file_.empty()) {
        lock.Unlock();
        if (!workspace_.empty()) LaunchWorkspace();
        if (!file_.empty() && LoadFile(file_)) seq_->Play();
        lock.Lock();
    }
    OpenJoystick(kTimerJoystick);
    // The launcher sits in the screen's top-left corner.
    MoveWindow(0, 0);
    // The editor fetches the server's lists as it is made: not under the engine lock, which the
    // player, already playing the start file, needs for every event.
    lock.Unlock();
    sceneEditor_ = std::make_unique<editor::CMixlaneDlg>(server_, this, seq_);
    sceneEditor_->CreateModeless();
    PostMessage(kMsgArrange);
    return true;
}

bool CZorlaLaunchDlg::PrepareRecording() {
    if (recordFile_.empty() || recorded_.cache) return true;
    Sequence* s = seq_->CurrentSequence();
    message_.clear();
    if (s) {
        seq_->SetServerRecording(recordFile_.c_str(), debugRecording_);
        if (s->LoadWavefiles(this)) {
            recorded_ = *seq_->GetCurrentRef();
            return true;
        }
    }
    std::fprintf(stderr, "ZorlaLaunch: the server recording to %s was not set up: %s\n",
                 recordFile_.c_str(), message_.c_str());
    vkui::MessageBox(this, message_, "Server Recording Failed");
    return false;
}

bool CZorlaLaunchDlg::FinishRecording(std::string* why) {
    Sequence* s = recorded_.cache ? recorded_.cache->GetSequence(recorded_) : nullptr;
    recorded_ = SequenceRef{};
    if (!s) {
        if (recordFile_.empty()) return true;
        if (why) *why = "no recording was prepared, or its sequence was closed";
        return false;
    }
    seq_->Stop();
    bool ok = s->ServerTakeSaved(why);
    ok = s->ReleaseWavefiles() && ok;
    return ok;
}

void CZorlaLaunchDlg::OnDestroy() {
    sceneEditor_.reset();
}

bool CZorlaLaunchDlg::LoadFile(const std::string& path) {
    if (auto* c = Item(IdcCaption)) c->Show(true);
    message_.clear();
    int kind = FileKindFromExtension(path.c_str(), &message_);
    bool ok = false;
    if (kind == FileKindPlaylist) {
        ok = LoadPlaylist(path.c_str());
    } else if (kind == FileKindSequence) {
        ok = LoadSequence(path.c_str());
    } else if (kind == FileKindData) {
        message_ = "Do not know how to load a MLD file.";
        vkui::MessageBox(this, message_, "ZorlaLaunch");
    } else {
        ok = seq_->OpenSequence(path.c_str());
        if (ok) {
            RefreshPlaylist();
        } else {
            message_ += "Warning: Sequence Loaded, but didn't select.\n";
            vkui::MessageBox(this, message_, "File Load Failure");
        }
    }
    if (auto* c = Item(IdcCaption)) c->Show(false);
    seq_->Stop();
    // with /R the first file loaded is the one recorded
    if (ok) ok = PrepareRecording();
    if (ok) RememberFile(path);
    return ok;
}

void CZorlaLaunchDlg::UpdateMenus() {
    // Close needs something to close: entries, or a single one that holds events.
    auto canClose = [this] {
        const auto& list = seq_->GetPlaylist();
        return list.size() > 1 || (list.size() == 1 && !list.front().IsEmpty());
    };
    OnMenuUpdate(IdmClose, [this, canClose] { EnableMenuItem(IdmClose, canClose()); });
    OnMenuUpdate(IdmCloseAll, [this, canClose] { EnableMenuItem(IdmCloseAll, canClose()); });
    OnMenuUpdate(IdmLoop, [this] { CheckMenuItem(IdmLoop, seq_->GetPlayMode() & 1); });
    OnMenuUpdate(IdmPlaylist, [this] { CheckMenuItem(IdmPlaylist, seq_->GetPlayMode() & 2); });
}

void CZorlaLaunchDlg::OnOpen() {
    seq_->Stop();
    vkui::FileDialogSpec spec;
    spec.title = "Open";
    spec.mustExist = true;
    if (vkui::FileDialog(this, spec)) LoadFile(spec.fileName);
}

void CZorlaLaunchDlg::OnCloseSequence(bool all) {
    if (!(all ? seq_->CloseAll() : seq_->CloseSequence()))
        vkui::MessageBox(this, "Could not close current sequence", "Close Failed");
    RefreshPlaylist();
}

void CZorlaLaunchDlg::SelectSequence(int n) {
    bool wasPlaying = seq_->IsPlaying();
    SequenceRef* ref = seq_->GetPlaylistRef(n);
    if (ref && ref->id != -1 && seq_->SelectSequence(*ref)) {
        if (wasPlaying) seq_->Play();
        return;
    }
    vkui::MessageBox(this, "Could not select sequence!\n", "Error");
    RefreshPlaylist();
}

void CZorlaLaunchDlg::OnToggle3D() {
    int value = Global3D() ? 0 : 1;
    seq_->SetInt(0, kAttrGlobalSpatialize, value);
    CheckButton(Idc3D, value);
}

void CZorlaLaunchDlg::StatusTick() {
    CritSecLock lock(seq_->GetLock());
    double position = seq_->IsStarted() ? seq_->GetClockTime() : 0.0;
    double length = seq_->GetEndTime();
    int pos = DisplaySeconds(position);
    int len = DisplaySeconds(length);
    vkui::Control& bar = At(IdcProgress);
    bar.SetRange(0, len);
    bar.SetPos(pos);
    char text[64];
    std::snprintf(text, sizeof text, "%d:%02d / %d:%02d", pos / 60, pos % 60, len / 60, len % 60);
    if (ItemText(IdcLength) != text) SetItemText(IdcLength, text);

    int sensor = -1;
    seq_->GetInt(0, kAttrTrackerSensor, &sensor);
    if (sensor >= 0) {
        bool active = seq_->IsStationActive(sensor / 32, sensor % 32);
        At(IdcTracker).Show(true);
        CheckButton(IdcTracker, active ? 1 : 0);
        Led(3, active);
    } else {
        At(IdcTracker).Show(false);
    }

    bool events = seq_->GetEventCount() != 0;
    EnableItem(IdcPlayPause, events);
    EnableItem(IdcRestart, events);

    int sources = 0;
    seq_->GetInt(0, kAttrNumSources, &sources);
    int spatialised = 0, live = 0;
    for (int i = 0; i < sources; ++i) {
        int v = 0;
        if (seq_->GetInt(i, kAttrSpatialize, &v) && v != 0) ++spatialised;
        int channel = 0, wave = 1;
        bool hasChannel = seq_->GetInt(i, kAttrInputChannel, &channel);
        bool hasWave = seq_->GetInt(i, kAttrControlWavefile, &wave);
        if ((hasChannel && channel >= 1) || (hasWave && wave == 0)) ++live;
    }
    bool check = live == 0 ? Global3D() != 0 : spatialised > live / 2;
    CheckButton(Idc3D, check ? 1 : 0);
    Led(2, check);

    int state = seq_->GetPlayState();
    const char* stateText = state >= 0 && state <= 4 ? kStateTexts[state] : "INVALID";
    state_ = stateText;
    const char* button = state == 0 ? kPauseText : kPlayText;
    Led(0, true);
    Led(1, state >= 1 && state <= 4);
    int index = -1;
    if (SequenceRef* ref = seq_->GetCurrentRef()) index = seq_->GetPlaylistIndex(*ref);
    for (int k = 0; k < 5; ++k) Led(16 + static_cast<unsigned>(k), index == k);
    if (ItemText(IdcPlayPause) != button) SetItemText(IdcPlayPause, button);
    if (ItemText(IdcTitle) != stateText) SetItemText(IdcTitle, stateText);
    RefreshPlaylist();
    if (exitAfterPlay_ && state == 1) OnOK();
}

void CZorlaLaunchDlg::Blink(unsigned bit, const char* steps) {
    for (const char* c = steps; *c; ++c) {
        if (*c == '.')
            sleep(kBlinkMs);
        else
            Led(bit, *c == '1');
    }
}

int CZorlaLaunchDlg::AlignSourceTracker(int source) {
    float x = 0, y = 0, z = 0, yaw = 0;
    int sensor = -1;
    {
        CritSecLock lock(seq_->GetLock());
        if (!seq_->IsStarted()) return -1;
        int sources = 0;
        seq_->GetInt(0, kAttrNumSources, &sources);
        if (source < 0 || source >= sources) return -2;
        float pitch = 0, roll = 0;
        if (!seq_->GetPose(0, kAttrListenerLocationRad, &x, &y, &z, &yaw, &pitch, &roll)) return -3;
        x = seq_->FromUnits(x);
        y = seq_->FromUnits(y);
        z = seq_->FromUnits(z);
        if (!seq_->GetInt(source, kAttrSrcTrackerSensor, &sensor)) return -5;
        if (sensor < 0) return -6;
    }
    // The tracking service is called without the engine lock: its calls may take seconds.
    ZetServiceClient client;
    if (client.Bind(nullptr, 0) != 0) return -7;
    const MappingId mapping{sensor / 32, 0, sensor % 32};
    int server = 0, station = 0;
    if (client.GetMapping(mapping, &server, &station) != 0) return -8;
    // Without the tracker's unit the target point cannot be given in it.
    int units = -1;
    if (client.GetAttributeInt(server, kServerAttrUnits, &units) != 0) return -9;

    vctr3 forward = EulerToDirection(euler{yaw, 0, 0});
    NormalizeVector(forward);
    const float target[3] = {MetersToTrackerUnits(x + forward.x, units),
                             MetersToTrackerUnits(y + forward.y, units),
                             MetersToTrackerUnits(z + forward.z, units)};
    int filters = 0;
    if (client.GetNumFilters(mapping, &filters) != 0) return -10;
    int filter = -1;
    for (int i = 0; i < filters && filter < 0; ++i) {
        int type = 0;
        if (client.GetFilterType(mapping, i, &type) != 0) return -11;
        if (type == kOffsetFilterType) filter = i;
    }
    if (filter < 0) {
        filter = client.AddFilter(mapping, kOffsetFilterType);
        if (filter < 0) return -12;
    }
    const float zero[3] = {0, 0, 0};
    if (client.SetFilterAttributeFloatArray(mapping, filter, kFilterPositionOffset, 3, target))
        return -13;
    if (client.SetFilterAttributeFloatArray(mapping, filter, kFilterEulerOffset, 3, zero))
        return -14;
    if (client.SetFilterAttributeInt(mapping, filter, kFilterPreTransform, 0)) return -15;
    if (client.SetFilterAttributeInt(mapping, filter, kFilterSubtract, 0)) return -16;
    if (client.EnableFilter(mapping, filter, true)) return -17;
    return 0;
}

bool CZorlaLaunchDlg::LaunchWorkspace() {
    std::error_code ec;
    if (workspace_.empty() || !std::filesystem::is_regular_file(workspace_, ec)) return false;
    ZetServiceClient client;
    if (client.Bind(nullptr, 0) != 0) return false;
    // Open tracking servers answer 0 and are closed; a failed call ends the pass.
    for (int id = 0; id < kTrackingServers; ++id) {
        const int open = client.IsOpen(id);
        if (open == 0)
            client.Close(id);
        else if (open != -1)
            break;
    }
    Blink(3, "0.1.0");
    // The manager gets the path as one argument, never through a shell; made absolute, it
    // cannot be taken for an option.
    const std::string path = std::filesystem::absolute(workspace_, ec).string();
    const int rc = managers_.Start({kManagerProgram, ec ? workspace_ : path});
    if (rc != 0)
        std::fprintf(stderr, "ZorlaLaunch: %s did not start: %s\n", kManagerProgram,
                     std::strerror(rc));
    Blink(3, "1.0.");
    client.Unbind();
    return rc == 0;
}
