/*
 * Runs the player window by wiring controls, menu items and keys to the sequencer and to the
 * shared player logic. The constructor registers the handlers, then OnInitDialog sets the play
 * mode, starts the timer, and loads the first file through StartFiles. User commands change the
 * sequencer directly, and StatusTick reads its state back into the controls on each status timer
 * event. Steps that combine several sequencer calls hold its lock, and OnStatus is called with
 * that lock held.
 */
#include "PlayerDialog.h"

#include "AttributeIds.h"
#include "CritSecLock.h"
#include "DAQControl.h"
#include "FileKind.h"
#include "ML2Seq.h"
#include "SequenceCache.h"
#include "SequenceText.h"

#include <cstdio>

using vkui::Clicked;

namespace {

enum : int {
    // Commands of the keys that have no control of their own.
    kCmdNothing = 0x7F00,
    // Key k sends kCmdEntry + k - 1, so key 3 sends 0x7F03 and picks list index 2.
    kCmdEntry = 0x7F01, // 0x7F01..0x7F09: keys 1 to 9
};

// Indexed by the sequencer's play state, so the order must match its values 0 to 4; StatusTick
// checks the range first.
const char* const kStateTexts[] = {"Playing", "Stopped", "Paused", "ChangingTime",
                                   "ChangingSequence"};

// Takes the constructor's parameter because the MerrodinCommon base is built before the member
// ids_ exists. The order of the values must follow that of the fields in Controls.
MerrodinCommon::Controls commonControls(const player::PlayerIds& ids) {
    return {ids.list, ids.progress, ids.title, ids.caption, ids.recentFirst, ids.recentLast};
}

} // namespace

// Only registers handlers and fills the list; the sequencer is first used when a handler or
// OnInitDialog runs.
PlayerDialog::PlayerDialog(vkui::DialogTemplate tmpl, const player::PlayerIds& ids,
                           const Texts& texts, ML2Seq* seq, bool loop, bool playlist,
                           const std::string& file, int joystickPort)
    : vkui::Dialog(std::move(tmpl)),
      MerrodinCommon(seq, loop, playlist, file, joystickPort, commonControls(ids)), ids_(ids),
      texts_(texts) {
    for (const char* text : player::kInitialListItems) At(ids_.list).AddItem(text);

    On(ids_.playPause, Clicked, [this] { OnPlayPause(); });
    On(ids_.restart, Clicked, [this] { OnRestart(); });
    On(ids_.threeD, Clicked, [this] { OnToggle3D(); });
    On(ids_.list, vkui::SelChange, [this] { SelectSequence(At(ids_.list).Selection()); });
    On(ids_.open, Clicked, [this] { OnOpen(); });
    On(ids_.close, Clicked, [this] { OnCloseSequence(false); });
    On(ids_.closeAll, Clicked, [this] { OnCloseSequence(true); });
    On(ids_.exit, Clicked, [this] { OnOK(); });
    // The play mode is a bit mask: 1 loops, 2 is play-list mode. The exclusive or flips one bit
    // and keeps the other, so mode 1 becomes 3 when the play list is switched on.
    On(ids_.loop, Clicked, [this] { seq_->SetPlayMode(seq_->GetPlayMode() ^ 1); });
    On(ids_.playlist, Clicked, [this] { seq_->SetPlayMode(seq_->GetPlayMode() ^ 2); });
    // The id's distance from recentFirst is the zero-based entry, so these ids must be
    // consecutive.
    OnRange(ids_.recentFirst, ids_.recentLast, Clicked,
            [this](int id) { OpenRecentFile(id - ids_.recentFirst); });
    On(ids_.about, Clicked, [this] {
        // The handler for OK holds a reference to this local dialog, which lives until DoModal has
        // returned.
        vkui::Dialog about(AboutBoxTemplate(), this);
        about.SetItemText(ids_.aboutText, texts_.aboutText);
        about.On(vkui::IdOk, Clicked, [&about] { about.EndDialog(vkui::IdOk); });
        about.DoModal();
    });

    // Close needs something to close: entries, or a single one that holds events.
    auto canClose = [this] {
        const auto& list = seq_->GetPlaylist();
        return list.size() > 1 || (list.size() == 1 && !list.front().IsEmpty());
    };
    OnMenuUpdate(ids_.close, [this, canClose] { EnableMenuItem(ids_.close, canClose()); });
    OnMenuUpdate(ids_.closeAll, [this, canClose] { EnableMenuItem(ids_.closeAll, canClose()); });
    OnMenuUpdate(ids_.loop, [this] { CheckMenuItem(ids_.loop, seq_->GetPlayMode() & 1); });
    OnMenuUpdate(ids_.playlist, [this] { CheckMenuItem(ids_.playlist, seq_->GetPlayMode() & 2); });

    // Escape does not close the player; its close box (and Exit) does.
    On(kCmdNothing, Clicked, [] {});
    SetAccelerator(vkui::KeyEscape, kCmdNothing);
    SetAccelerator(vkui::KeyEnter, ids_.restart);
    SetAccelerator('R', ids_.restart);
    SetAccelerator(' ', ids_.playPause);
    SetAccelerator('P', ids_.playPause);
    SetAccelerator('A', ids_.threeD);
    for (int k = 1; k <= 9; ++k) {
        SetAccelerator('0' + k, kCmdEntry + k - 1);
        // The handler selects the sequence itself after moving the list's selection, and does not
        // count on SetSelection to raise SelChange.
        On(kCmdEntry + k - 1, Clicked, [this, k] {
            At(ids_.list).SetSelection(k - 1);
            SelectSequence(k - 1);
        });
    }
    // The order matters to overrides: AfterTimer runs for any timer id, after the status and
    // joystick work of the same event.
    OnTimer([this](int id) {
        if (id == kTimerStatus) StatusTick();
        if (id == kTimerJoystick) PollJoystick();
        AfterTimer(id);
    });
}

PlayerDialog::~PlayerDialog() = default;

// Sets up the sequencer and the controls under the lock, which is released before StartFiles loads
// and plays anything. The play mode is set before that load.
bool PlayerDialog::OnInitDialog() {
    SetOwner(this);
    ShowRecentFiles();
    vkui::Dialog::SetCaption(texts_.caption);
    {
        CritSecLock lock(seq_->GetLock());
        seq_->Control(0, vkattr::CtrlTrackerInitialize);
        SetTimer(kTimerStatus, 100);
        RefreshPlaylist();
        CheckButton(ids_.threeD, Global3D() ? 1 : 0);
        // Builds the same bit mask that the menu items toggle: loop without play list gives 1,
        // both give 3.
        seq_->SetPlayMode((MerrodinCommon::loop_ ? 1 : 0) | (playlist_ ? 2 : 0));
    }
    StartFiles();
    OpenJoystick(kTimerJoystick);
    return true;
}

// Nothing plays when no file was given or when LoadFile fails, since the conditions are tested in
// order.
void PlayerDialog::StartFiles() {
    if (!file_.empty() && LoadFile(file_)) seq_->Play();
}

vkui::FileDialogSpec PlayerDialog::OpenSpec() const {
    vkui::FileDialogSpec spec;
    spec.title = "Open";
    spec.mustExist = true;
    return spec;
}

// Playback stops before the dialog appears, so cancelling leaves the sequencer stopped.
void PlayerDialog::OnOpen() {
    seq_->Stop();
    vkui::FileDialogSpec spec = OpenSpec();
    if (vkui::FileDialog(this, spec)) LoadFile(spec.fileName);
}

bool PlayerDialog::OpenOther(const std::string& path) {
    return seq_->SelectSequenceByName(path.c_str());
}

// Picks the loader by file kind, then runs the common ending. A failed load skips both AfterLoad
// and the recent list, and a false result from AfterLoad also keeps the path out of that list. The
// caption control is visible only while the loader runs.
bool PlayerDialog::LoadFile(const std::string& path) {
    if (auto* c = Item(ids_.caption)) c->Show(true);
    message_.clear();
    bool ok = false;
    // The kind check gets message_ as well, so the default branch appends to it and keeps what is
    // already there.
    switch (FileKindFromExtension(path.c_str(), &message_)) {
    case FileKindSequence:
        ok = LoadSequence(path.c_str());
        break;
    case FileKindPlaylist:
        ok = LoadPlaylist(path.c_str());
        break;
    case FileKindData:
        message_ = "Do not know how to load a MLD file.";
        vkui::MessageBox(this, message_, texts_.dataTitle);
        break;
    default:
        ok = OpenOther(path);
        if (ok) {
            RefreshPlaylist();
        } else {
            message_ += "Warning: Sequence Loaded, but didn't select.\n";
            vkui::MessageBox(this, message_, "File Load Failure");
        }
    }
    if (auto* c = Item(ids_.caption)) c->Show(false);
    // Stops after every attempt, good or bad; a caller that wants playback starts it, as
    // StartFiles does.
    seq_->Stop();
    if (ok) ok = AfterLoad();
    if (ok) RememberFile(path);
    return ok;
}

void PlayerDialog::OnCloseSequence(bool all) {
    if (!(all ? seq_->CloseAll() : seq_->CloseSequence()))
        vkui::MessageBox(this, "Could not close current sequence", "Close Failed");
    // The list is refreshed after a failure too, so it shows what the sequencer still holds.
    RefreshPlaylist();
}

// Switches to a play-list entry and resumes only if something was playing before, which must be
// read before the selection changes. A negative index, a null entry or an id of -1 ends in the
// error box and a refreshed list.
void PlayerDialog::SelectSequence(int index) {
    const bool wasPlaying = seq_->IsPlaying();
    SequenceRef* ref = index >= 0 ? seq_->GetPlaylistRef(index) : nullptr;
    if (ref && ref->id != -1 && seq_->SelectSequence(*ref)) {
        if (wasPlaying) seq_->Play();
        return;
    }
    vkui::MessageBox(this, "Could not select sequence!\n", "Error");
    RefreshPlaylist();
}

void PlayerDialog::OnToggle3D() {
    // The lock spans the read and the write, so the value being flipped cannot change in between
    // for other holders of the lock.
    CritSecLock lock(seq_->GetLock());
    const int value = Global3D() ? 0 : 1;
    seq_->SetInt(0, vkattr::GlobalSpatialize, value);
    CheckButton(ids_.threeD, value);
}

// Reads the sequencer under one lock, so that time, tracker and play state belong together. Text
// controls are written only when their text differs from what they show.
void PlayerDialog::StatusTick() {
    CritSecLock lock(seq_->GetLock());
    // A sequence that has not started shows position 0 whatever the clock says.
    const double position = seq_->IsStarted() ? seq_->GetClockTime() : 0.0;
    const double length = seq_->GetEndTime();
    const int pos = DisplaySeconds(position);
    const int len = DisplaySeconds(length);
    vkui::Control& bar = At(ids_.progress);
    bar.SetRange(0, len);
    bar.SetPos(pos);
    char text[64];
    // Minutes are not wrapped into hours: 125 of 3900 seconds reads "2:05 / 65:00".
    std::snprintf(text, sizeof text, "%d:%02d / %d:%02d", pos / 60, pos % 60, len / 60, len % 60);
    if (ItemText(ids_.length) != text) SetItemText(ids_.length, text);

    Status status{};
    int sensor = -1;
    seq_->GetInt(0, vkattr::TrackerSensor, &sensor);
    status.tracked = sensor >= 0;
    if (status.tracked) {
        // The sensor number packs a station and an index, 32 to a station: sensor 37 is station 1,
        // index 5. A negative number means no tracker, and the box is hidden.
        status.trackerActive = seq_->IsStationActive(sensor / 32, sensor % 32);
        At(ids_.tracker).Show(true);
        CheckButton(ids_.tracker, status.trackerActive ? 1 : 0);
    } else {
        At(ids_.tracker).Show(false);
    }

    const bool events = seq_->GetEventCount() != 0;
    EnableItem(ids_.playPause, events);
    EnableItem(ids_.restart, events);
    status.threeD = ThreeDShown();
    CheckButton(ids_.threeD, status.threeD ? 1 : 0);

    status.state = seq_->GetPlayState();
    // A state outside the table shows as INVALID and never indexes it.
    state_ = status.state >= 0 && status.state <= 4 ? kStateTexts[status.state] : "INVALID";
    // The button names the action it would take: Pause while state 0 (Playing) lasts, Play in any
    // other state.
    const char* button = status.state == 0 ? player::kPauseText : player::kPlayText;
    if (ItemText(ids_.playPause) != button) SetItemText(ids_.playPause, button);
    if (ItemText(ids_.title) != state_) SetItemText(ids_.title, state_);
    RefreshPlaylist();
    OnStatus(status);
}
