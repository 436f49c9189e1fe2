#include "MerrodinDlg.h"

#include "CritSecLock.h"
#include "DAQControl.h"
#include "FileKind.h"
#include "Geometry.h"
#include "ML2Seq.h"
#include "MerrodinTemplates.h"
#include "Pictures.h"
#include "Prompter.h"
#include "RecentFiles.h"
#include "SequenceCache.h"
#include "SequenceText.h"
#include "ZetServiceClient.h"

#include <cmath>
#include <cstdio>

using namespace merrodin;
using vkui::Clicked;

namespace {

enum : int {
    kTimerStatus = 1,
    kTimerJoystick = 2,
    kAttrNumSources = 130,
    kAttrCtrlTrackerInitialize = 142,
    kAttrGlobalSpatialize = 147,
    kAttrCtrlResetWaveCache = 180,
    kAttrTrackerSensor = 259,
    kAttrListenerLocationRad = 262,
    kAttrSrcLocationRad = 389,
    // The tracking service's offset filter and its attributes.
    kOffsetFilterType = 3,
    kFilterPositionOffset = 1,
    kFilterEulerOffset = 2,
    kFilterPreTransform = 4,
    kFilterSubtract = 5,
    kMaxMappings = 16,
    // Commands of the keys that have no control of their own.
    kCmdNothing = 0x7F00,
    kCmdEntry = 0x7F01, // 0x7F01..0x7F09: keys 1 to 9
};

constexpr float kDegreesPerRadian = 57.29578f;

const char* const kStateTexts[] = {"Playing", "Stopped", "Paused", "ChangingTime",
                                   "ChangingSequence"};

const MerrodinCommon::Controls kPlayerControls = {IdcList,    IdcProgress,    IdcTitle,
                                                  IdcCaption, IdmRecentFirst, IdmRecentLast};

} // namespace

CMerrodinDlg::CMerrodinDlg(ML2Seq* seq, bool loop, bool playlist, const std::string& file,
                           int joystickPort)
    : vkui::Dialog(PlayerTemplate()),
      MerrodinCommon(seq, loop, playlist, file, joystickPort, kPlayerControls) {
    for (const char* text : kInitialListItems) At(IdcList).AddItem(text);

    On(IdcPlayPause, Clicked, [this] { OnPlayPause(); });
    On(IdcRestart, Clicked, [this] { OnRestart(); });
    On(Idc3D, Clicked, [this] { OnToggle3D(); });
    On(IdcList, vkui::SelChange, [this] { SelectSequence(At(IdcList).Selection()); });
    On(IdmOpen, Clicked, [this] { OnOpen(); });
    On(IdmClose, Clicked, [this] { OnCloseSequence(); });
    On(IdmCloseAll, Clicked, [this] { OnCloseAll(); });
    On(IdmReset, Clicked, [this] { OnReset(); });
    On(IdmExit, Clicked, [this] { OnOK(); });
    On(IdmLoop, Clicked, [this] { seq_->SetPlayMode(seq_->GetPlayMode() ^ 1); });
    On(IdmPlaylist, Clicked, [this] { seq_->SetPlayMode(seq_->GetPlayMode() ^ 2); });
    OnRange(IdmRecentFirst, IdmRecentLast, Clicked,
            [this](int id) { OpenRecentFile(id - IdmRecentFirst); });
    On(IdmAbout, Clicked, [this] {
        vkui::Dialog about(AboutTemplate(), this);
        about.SetItemText(IdcAboutText, kVersionText);
        about.On(vkui::IdOk, Clicked, [&about] { about.EndDialog(vkui::IdOk); });
        about.DoModal();
    });

    // Close needs something to close: entries, or a single one that holds events.
    auto canClose = [this] {
        const auto& list = seq_->GetPlaylist();
        return list.size() > 1 || (list.size() == 1 && !list.front().IsEmpty());
    };
    OnMenuUpdate(IdmClose, [this, canClose] { EnableMenuItem(IdmClose, canClose()); });
    OnMenuUpdate(IdmCloseAll, [this, canClose] { EnableMenuItem(IdmCloseAll, canClose()); });
    OnMenuUpdate(IdmLoop, [this] { CheckMenuItem(IdmLoop, seq_->GetPlayMode() & 1); });
    OnMenuUpdate(IdmPlaylist, [this] { CheckMenuItem(IdmPlaylist, seq_->GetPlayMode() & 2); });

    // Escape does not end the player; its close box and Exit do.
    On(kCmdNothing, Clicked, [] {});
    SetAccelerator(vkui::KeyEscape, kCmdNothing);
    SetAccelerator(vkui::KeyEnter, IdcRestart);
    SetAccelerator('R', IdcRestart);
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
    OnTimer([this](int id) {
        if (id == kTimerStatus) StatusTick();
        if (id == kTimerJoystick) PollJoystick();
    });
}

CMerrodinDlg::~CMerrodinDlg() = default;

std::string CMerrodinDlg::EntryText(const SequenceRef& ref) {
    const char* name = ref.GetName();
    return name ? name : "";
}

bool CMerrodinDlg::OnInitDialog() {
    // The program's icon: a play triangle on a strip of film.
    SetIcon(vkui::PictureFromRows(
        {"................", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk",
         "k..............k", "k....g.........k", "k....ggg.......k", "k....ggggg.....k",
         "k....ggggg.....k", "k....ggg.......k", "k....g.........k", "k..............k",
         "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "................"},
        {{'k', {30, 30, 30}}, {'w', {230, 230, 230}}, {'g', {20, 160, 60}}}));
    SetOwner(this);
    ShowRecentFiles();
    vkui::Dialog::SetCaption("Merrodin");
    CritSecLock lock(seq_->GetLock());
    seq_->Control(0, kAttrCtrlTrackerInitialize);
    SetTimer(kTimerStatus, 100);
    RefreshSequenceList();
    CheckButton(Idc3D, Global3D() ? 1 : 0);
    seq_->SetPlayMode((MerrodinCommon::loop_ ? 1 : 0) | (playlist_ ? 2 : 0));
    if (!file_.empty()) {
        ShowWindow(true);
        lock.Unlock();
        if (LoadFile(file_)) seq_->Play();
        lock.Lock();
    }
    OpenJoystick(kTimerJoystick);
    return true;
}

void CMerrodinDlg::StatusTick() {
    CritSecLock lock(seq_->GetLock());
    const double position = seq_->IsStarted() ? seq_->GetClockTime() : 0.0;
    const double length = seq_->GetEndTime();
    const int pos = DisplaySeconds(position);
    const int len = DisplaySeconds(length);
    vkui::Control& bar = At(IdcProgress);
    bar.SetRange(0, len);
    bar.SetPos(pos);
    char text[64];
    std::snprintf(text, sizeof text, "%d:%02d / %d:%02d", pos / 60, pos % 60, len / 60, len % 60);
    if (ItemText(IdcLength) != text) SetItemText(IdcLength, text);

    int sensor = -1;
    seq_->GetInt(0, kAttrTrackerSensor, &sensor);
    if (sensor >= 0) {
        At(IdcTracker).Show(true);
        CheckButton(IdcTracker, seq_->IsStationActive(sensor / 32, sensor % 32) ? 1 : 0);
    } else {
        At(IdcTracker).Show(false);
    }

    const bool events = seq_->GetEventCount() != 0;
    EnableItem(IdcPlayPause, events);
    EnableItem(IdcRestart, events);
    CheckButton(Idc3D, Global3D() ? 1 : 0);

    const int state = seq_->GetPlayState();
    state_ = state >= 0 && state <= 4 ? kStateTexts[state] : "INVALID";
    const char* button = state == 0 ? kPauseText : kPlayText;
    if (ItemText(IdcPlayPause) != button) SetItemText(IdcPlayPause, button);
    if (ItemText(IdcTitle) != state_) SetItemText(IdcTitle, state_);
    RefreshSequenceList();
}

void CMerrodinDlg::PollButtons(int buttons) {
    const int fresh = buttons & ~lastButtons_;
    lastButtons_ = buttons;
    // Button 6 held: button 1 turns the heads towards source 1, the others do nothing.
    if (buttons & 0x20) {
        if (fresh & 0x01) Reorient(1);
        return;
    }
    if (fresh & 0x01) seq_->Pause();
    if (fresh & 0x02) OnRestart();
    if (fresh & 0x04) OnToggle3D();
    if (fresh & 0x08) SelectPrevious();
    if (fresh & 0x10) SelectNext();
}

void CMerrodinDlg::OnToggle3D() {
    CritSecLock lock(seq_->GetLock());
    const int value = Global3D() ? 0 : 1;
    seq_->SetInt(0, kAttrGlobalSpatialize, value);
    CheckButton(Idc3D, value);
}

void CMerrodinDlg::OnOpen() {
    seq_->Stop();
    vkui::FileDialogSpec spec;
    spec.title = "Open";
    spec.fileName = "*.SEQ";
    spec.defaultExt = "SEQ";
    spec.filter = "Merrodin Sequence Files (*.seq)|*.seq|Sequence Playlist Files (*.spl)|*.spl|"
                  "MixLaner Data Files (*.mld)|*.mld|All Files (*.*)|*.*||";
    spec.mustExist = true;
    if (vkui::FileDialog(this, spec)) LoadFile(spec.fileName);
}

bool CMerrodinDlg::LoadFile(const std::string& path) {
    if (auto* c = Item(IdcCaption)) c->Show(true);
    message_.clear();
    bool ok = false;
    switch (FileKindFromExtension(path.c_str(), &message_)) {
    case FileKindSequence:
        ok = LoadSequence(path.c_str());
        break;
    case FileKindPlaylist:
        ok = LoadPlaylist(path.c_str());
        break;
    case FileKindData:
        vkui::MessageBox(this, "Do not know how to load a MLD file.", "MLD File Load");
        break;
    default:
        ok = seq_->SelectSequenceByName(path.c_str());
        if (ok) {
            RefreshSequenceList();
        } else {
            message_ = "Warning: Sequence Loaded, but didn't select.\n";
            vkui::MessageBox(this, message_, "File Load Failure");
        }
    }
    if (auto* c = Item(IdcCaption)) c->Show(false);
    seq_->Stop();
    if (ok) RememberFile(path);
    return ok;
}

void CMerrodinDlg::OnCloseSequence() {
    if (!seq_->CloseSequence())
        vkui::MessageBox(this, "Could not close current sequence", "Close Failed");
    RefreshSequenceList();
}

void CMerrodinDlg::OnCloseAll() {
    if (!seq_->CloseAll())
        vkui::MessageBox(this, "Could not close current sequence", "Close Failed");
    RefreshSequenceList();
}

void CMerrodinDlg::OnReset() {
    OnCloseAll();
    CritSecLock lock(seq_->GetLock());
    seq_->Control(0, kAttrCtrlResetWaveCache);
}

void CMerrodinDlg::SelectSequence(int index) {
    const bool wasPlaying = seq_->IsPlaying();
    SequenceRef* ref = index >= 0 ? seq_->GetPlaylistRef(index) : nullptr;
    if (ref && seq_->SelectSequence(*ref)) {
        if (wasPlaying) seq_->Play();
        return;
    }
    vkui::MessageBox(this, "Could not select sequence!\n", "Error");
    RefreshSequenceList();
}

void CMerrodinDlg::SelectPrevious() {
    const int at = At(IdcList).Selection();
    if (at <= 0) return;
    At(IdcList).SetSelection(at - 1);
    SelectSequence(at - 1);
}

void CMerrodinDlg::SelectNext() {
    const int at = At(IdcList).Selection();
    if (at < 0 || at >= At(IdcList).Count() - 1) return;
    At(IdcList).SetSelection(at + 1);
    SelectSequence(at + 1);
}

int CMerrodinDlg::Reorient(int source) {
    float turn = 0;
    {
        CritSecLock lock(seq_->GetLock());
        if (!seq_->IsStarted()) return -1;
        int sources = 0;
        if (!seq_->GetInt(0, kAttrNumSources, &sources) || source < 0 || source >= sources)
            return -2;
        float lx, ly, lz, lyaw, lpitch, lroll;
        if (!seq_->GetPose(0, kAttrListenerLocationRad, &lx, &ly, &lz, &lyaw, &lpitch, &lroll))
            return -3;
        float sx, sy, sz, syaw, spitch, sroll;
        if (!seq_->GetPose(source, kAttrSrcLocationRad, &sx, &sy, &sz, &syaw, &spitch, &sroll))
            return -5;
        turn = VectorToSpherical(vctr3{sx - lx, sy - ly, sz - lz}).x - lyaw;
    }
    // The tracking service is called without the engine lock: its calls may take seconds.
    ZetServiceClient client;
    if (client.Bind("localhost", 0) != 0) return -6;
    int count = 0;
    if (client.GetMappingSize(&count) != 0 || count <= 0) return -8;
    if (count > kMaxMappings) count = kMaxMappings;
    MappingId mappings[kMaxMappings] = {};
    if (client.GetMappingList(count, mappings) != 0) return -9;
    for (int m = 0; m < count; ++m) {
        const MappingId& mapping = mappings[m];
        int filters = 0;
        if (client.GetNumFilters(mapping, &filters) != 0) return -10;
        int filter = -1;
        for (int i = 0; i < filters && filter < 0; ++i) {
            int type = 0;
            if (client.GetFilterType(mapping, i, &type) != 0) return -11;
            if (type == kOffsetFilterType) filter = i;
        }
        float yaw = turn;
        if (filter >= 0) {
            float euler[3] = {0, 0, 0};
            if (client.GetFilterAttributeFloatArray(mapping, filter, kFilterEulerOffset, 3,
                                                    euler) != 0)
                return -18;
            yaw += euler[0] / kDegreesPerRadian;
        } else {
            filter = client.AddFilter(mapping, kOffsetFilterType);
            if (filter < 0) return -12;
        }
        const float position[3] = {0, 0, 0};
        const float angles[3] = {yaw * kDegreesPerRadian, 0, 0};
        if (client.SetFilterAttributeFloatArray(mapping, filter, kFilterPositionOffset, 3,
                                                position) != 0)
            return -13;
        if (client.SetFilterAttributeFloatArray(mapping, filter, kFilterEulerOffset, 3, angles) !=
            0)
            return -14;
        if (client.SetFilterAttributeInt(mapping, filter, kFilterPreTransform, 0) != 0) return -15;
        if (client.SetFilterAttributeInt(mapping, filter, kFilterSubtract, 0) != 0) return -16;
        if (client.EnableFilter(mapping, filter, true) != 0) return -17;
    }
    client.Unbind();
    return 0;
}
