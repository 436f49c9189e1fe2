/*
 * Connects a sequencer to the controls of a player dialog. Loads pass this object to the sequencer
 * as its progress meter, so the Set calls and ShowMessage arrive during a load and write to the
 * dialog or gather text in message_. Derived classes supply StatusTick, LoadFile and PollButtons,
 * which the code here calls back into. The owner window may be null, and dialog updates are then
 * skipped, but the sequencer is used without a check and must exist.
 */
#include "MerrodinCommon.h"

#include "AttributeIds.h"
#include "DAQControl.h"
#include "Dialog.h"
#include "ML2Seq.h"
#include "PlayerTemplates.h"
#include "Prompter.h"
#include "RecentFiles.h"

#include <cstdio>

MerrodinCommon::MerrodinCommon(ML2Seq* seq, bool loop, bool playlist, const std::string& file,
                               int joystickPort, const Controls& controls)
    : seq_(seq), loop_(loop), playlist_(playlist), file_(file), joystickPort_(joystickPort),
      ids_(controls) {}

// Defined here because the header only declares JoyStick, and deleting it through the unique_ptr
// needs the full type.
MerrodinCommon::~MerrodinCommon() = default;

int MerrodinCommon::Global3D() {
    // The result of GetInt is not looked at; the preset 1 stands when the call writes nothing.
    int value = 1;
    seq_->GetInt(0, vkattr::GlobalSpatialize, &value);
    return value;
}

void MerrodinCommon::OpenJoystick(int timer) {
    // The owner has to be set before this call, or no joystick is made. A negative port means none
    // is wanted.
    if (joystickPort_ < 0 || !owner_) return;
    joystick_ = std::make_unique<JoyStick>(joystickPort_);
    if (joystick_->Open()) owner_->SetTimer(timer, 10);
}

void MerrodinCommon::PollJoystick() {
    if (!joystick_ || joystickPort_ < 0) return;
    joystick_->Read();
    PollButtons(static_cast<int>(joystick_->DigitalBits()));
}

void MerrodinCommon::SetRecentFiles(RecentFiles* recent) {
    // Only the pointer is kept and it is never deleted here, so the list must outlive its use by
    // this object.
    recent_ = recent;
    ShowRecentFiles();
}

void MerrodinCommon::ShowRecentFiles() {
    if (owner_)
        ShowRecentFilesInMenu(*owner_, recent_, ids_.recentFirst, ids_.recentLast,
                              player::kRecentPlaceholder);
}

void MerrodinCommon::RememberFile(const std::string& path) {
    if (!recent_) return;
    recent_->Add(path);
    ShowRecentFiles();
}

bool MerrodinCommon::OpenRecentFile(int index) {
    // The test for a negative index comes before the cast, which would turn -1 into a huge number.
    if (!recent_ || !owner_ || !owner_->IsOpen() || index < 0 ||
        size_t(index) >= recent_->Entries().size())
        return false;
    // A copy: loading puts the path first in the list.
    const std::string path = recent_->Entries()[size_t(index)];
    return LoadFile(path);
}

void MerrodinCommon::Repaint() {
    if (owner_)
        if (auto* c = owner_->Item(ids_.progress)) c->Invalidate();
}

bool MerrodinCommon::SetRange(int low, int high) {
    if (owner_)
        if (auto* c = owner_->Item(ids_.progress))
            c->SetRange(static_cast<short>(low), static_cast<short>(high));
    Repaint();
    return true;
}

bool MerrodinCommon::SetPosition(int pos) {
    if (owner_)
        if (auto* c = owner_->Item(ids_.progress)) c->SetPos(pos);
    Repaint();
    return true;
}

bool MerrodinCommon::SetTitle(const char* name) {
    if (owner_) owner_->SetItemText(ids_.title, std::string("Loading: ") + (name ? name : ""));
    Repaint();
    return true;
}

bool MerrodinCommon::SetCaption(const char* text) {
    if (owner_) owner_->SetItemText(ids_.caption, text ? text : "");
    Repaint();
    return true;
}

bool MerrodinCommon::ShowMessage(const char* text) {
    // Messages of one load are joined by line breaks, and LoadSequence puts its own heading in
    // front of them if the load fails.
    if (!message_.empty()) message_ += "\n";
    message_ += text ? text : "";
    return true;
}

bool MerrodinCommon::LoadSequence(const char* path) {
    if (seq_->LoadSequence(path, -1, this)) return true;
    message_ = std::string("Load Failed on sequence: \n\t") + path + "\n\n" + message_;
    if (owner_) vkui::MessageBox(owner_, message_, "Load Sequence Failed");
    message_.clear();
    return false;
}

bool MerrodinCommon::LoadPlaylist(const char* path) {
    if (seq_->LoadPlaylist(path, this)) {
        RefreshPlaylist();
        return true;
    }
    // Replaces anything gathered during the load. Unlike in LoadSequence the text is kept
    // afterwards, so MessageText can still return it.
    message_ = std::string("Load playlist: ") + path + " failed.\n";
    if (owner_) vkui::MessageBox(owner_, message_, "Load Playlist Failed");
    return false;
}

std::string MerrodinCommon::EntryText(const SequenceRef& ref) {
    const char* name = ref.GetName();
    std::string text = name && *name ? name : "Empty Name";
    int next = seq_->GetNextIndex(ref);
    // A negative index means that no following entry is known, and the suffix is left out. An
    // entry Intro with next index 4 reads "Intro (next: 4)".
    if (next >= 0) text += " (next: " + std::to_string(next) + ")";
    return text;
}

void MerrodinCommon::RefreshPlaylist() {
    if (!owner_) return;
    vkui::Control* list = owner_->Item(ids_.list);
    // The open list is left alone until it closes.
    if (!list || list->DroppedDown()) return;
    const auto& entries = seq_->GetPlaylist();
    // A list that shrank is rebuilt from empty: 5 rows for 3 entries are cleared and 3 inserted.
    // Otherwise only new or changed rows are touched, so an unchanged play list causes no
    // redrawing of its rows.
    if (static_cast<int>(entries.size()) < list->Count()) list->Clear();
    const SequenceRef* current = seq_->GetCurrentRef();
    int selection = -1;
    int i = 0;
    for (const SequenceRef& ref : entries) {
        const std::string text = EntryText(ref);
        if (i >= list->Count()) {
            list->InsertItem(i, text);
        } else if (list->ItemText(i) != text) {
            list->DeleteItem(i);
            list->InsertItem(i, text);
        }
        // If several entries equal the current one, the last of them is selected. With no current
        // entry the selection stays -1.
        if (current && ref == *current) selection = i;
        ++i;
    }
    if (list->Selection() != selection) list->SetSelection(selection);
}

void MerrodinCommon::OnPlayPause() {
    if (seq_->IsPlaying())
        seq_->Pause();
    else
        seq_->Play();
    StatusTick();
}

void MerrodinCommon::OnRestart() {
    if (seq_->IsPlaying()) seq_->Pause();
    // The mode is read once, before Stop and the new selection, and decides both steps. Mode 2
    // goes to the first entry and waits there, mode 3 goes there and plays, and mode 1 rewinds the
    // current sequence and plays.
    const int mode = seq_->GetPlayMode();
    if (mode == 2 || mode == 3) {
        seq_->Stop();
        const auto& list = seq_->GetPlaylist();
        // An empty play list has no front element, so the selection is skipped and only the rewind
        // follows.
        if (!list.empty()) seq_->SelectSequence(list.front());
    }
    seq_->Rewind();
    if (mode == 1 || mode == 3)
        seq_->Play();
    else
        seq_->Pause();
    StatusTick();
}
