#include "ZorlaLaunchDlg.h"

#include "AttributeIds.h"
#include "Backend.h"
#include "CMixlaneDlg.h"
#include "CritSecLock.h"
#include "DAQControl.h"
#include "Geometry.h"
#include "ML2Seq.h"
#include "OffsetFilter.h"
#include "OglApp.h"
#include "Sequence.h"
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
    // The tracking service's number of the tracker's length unit.
    kServerAttrUnits = 5,
    kBlinkMs = 333,
    kTrackingServers = 16,
    // Posted at initialisation: the windows are arranged once the launcher's window exists.
    kMsgArrange = 0x8001,
};

const PlayerDialog::Texts kTexts = {"Velkor ZorlaLaunch", "Velkor ZorlaLaunch 1.140",
                                    "ZorlaLaunch"};

} // namespace

CZorlaLaunchDlg::CZorlaLaunchDlg(QsaVaneUni* server, ML2Seq* seq, const LaunchOptions& options,
                                 std::unique_ptr<SharedStateLedDisplay> led)
    : PlayerDialog(LaunchTemplate(), kPlayerIds, kTexts, seq, options.loop, options.playlist,
                   options.file, options.joystickPort),
      server_(server), workspace_(options.workspace), exitAfterPlay_(options.exitAfterPlay),
      recordFile_(options.recordFile), debugRecording_(options.debugRecording),
      led_(std::move(led)) {
    // a recording is prepared once its base is set, not when the file loads
    if (!recordFile_.empty()) seq_->SetPreload(false);
    sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    if (led_) led_->SetMode(0);
    ClearLeds();

    On(IdmViewer, Clicked, [this] { OnViewer(); });
    On(IdmClient, Clicked, [this] {
        if (sceneEditor_) sceneEditor_->ShowWindowAgain();
    });
    OnMoved([this] { ArrangeWindows(); });
    OnMessage(kMsgArrange, [this](intptr_t, intptr_t) {
        ArrangeWindows();
        return intptr_t(0);
    });
}

void CZorlaLaunchDlg::AfterTimer(int id) {
    if (id != kTimerStatus) return;
    managers_.Reap();
    // The view's window may be mapped only after its thread started.
    if (viewer_ && !viewerWindow_ && viewer_->IsRunning()) FindViewerWindow();
}

vkui::DialogTemplate CZorlaLaunchDlg::AboutBoxTemplate() const {
    return AboutTemplate();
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

void CZorlaLaunchDlg::StartFiles() {
    if (!workspace_.empty()) LaunchWorkspace();
    PlayerDialog::StartFiles();
}

bool CZorlaLaunchDlg::OnInitDialog() {
    PlayerDialog::OnInitDialog();
    // The launcher sits in the screen's top-left corner.
    MoveWindow(0, 0);
    // The editor fetches the server's lists as it is made: not under the engine lock, which the
    // player, already playing the start file, needs for every event.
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

bool CZorlaLaunchDlg::OpenOther(const std::string& path) {
    return seq_->OpenSequence(path.c_str());
}

// With live inputs the switch shows whether most of them are spatialised.
bool CZorlaLaunchDlg::ThreeDShown() {
    int sources = 0;
    seq_->GetInt(0, vkattr::NumSources, &sources);
    int spatialised = 0, live = 0;
    for (int i = 0; i < sources; ++i) {
        int v = 0;
        if (seq_->GetInt(i, vkattr::Spatialize, &v) && v != 0) ++spatialised;
        int channel = 0, wave = 1;
        bool hasChannel = seq_->GetInt(i, vkattr::InputChannel, &channel);
        bool hasWave = seq_->GetInt(i, vkattr::ControlWavefile, &wave);
        if ((hasChannel && channel >= 1) || (hasWave && wave == 0)) ++live;
    }
    return live == 0 ? Global3D() != 0 : spatialised > live / 2;
}

// The lamps: 0 on, 1 while not playing, 2 the 3-D switch, 3 the tracker, 16 to 20 the entry.
void CZorlaLaunchDlg::OnStatus(const Status& status) {
    if (status.tracked) Led(3, status.trackerActive);
    Led(2, status.threeD);
    Led(0, true);
    Led(1, status.state >= 1 && status.state <= 4);
    int index = -1;
    if (SequenceRef* ref = seq_->GetCurrentRef()) index = seq_->GetPlaylistIndex(*ref);
    for (int k = 0; k < 5; ++k) Led(16 + static_cast<unsigned>(k), index == k);
    if (exitAfterPlay_ && status.state == 1) OnOK();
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
        seq_->GetInt(0, vkattr::NumSources, &sources);
        if (source < 0 || source >= sources) return -2;
        float pitch = 0, roll = 0;
        if (!seq_->GetPose(0, vkattr::ListenerLocationRad, &x, &y, &z, &yaw, &pitch, &roll))
            return -3;
        x = seq_->FromUnits(x);
        y = seq_->FromUnits(y);
        z = seq_->FromUnits(z);
        if (!seq_->GetInt(source, vkattr::SrcTrackerSensor, &sensor)) return -5;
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
    int filter = -1;
    if (const int rc = player::FindOffsetFilter(client, mapping, &filter)) return rc;
    const float zero[3] = {0, 0, 0};
    return player::SetOffsetFilter(client, mapping, filter, target, zero);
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
