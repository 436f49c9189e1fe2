// The sequence-player logic of the players' dialogs: loading sequences and play lists with
// their progress reported into the dialog, and the play-list control kept in step with the
// sequencer.
#pragma once

#include "ProgressMeter.h"

#include <memory>
#include <string>

class JoyStick;
class ML2Seq;
class RecentFiles;

namespace vkui {
class Dialog;
}

struct SequenceRef;

class MerrodinCommon : public ProgressMeter {
public:
    // The ids of the controls the player logic drives in its dialog, and the File menu's run
    // of recent-file items.
    struct Controls {
        int list, progress, title, caption;
        int recentFirst, recentLast;
    };

    MerrodinCommon(ML2Seq* seq, bool loop, bool playlist, const std::string& file, int joystickPort,
                   const Controls& controls);
    ~MerrodinCommon() override;

    bool SetRange(int low, int high) override;
    bool SetPosition(int pos) override;
    bool SetTitle(const char* name) override;
    bool SetCaption(const char* text) override;
    bool ShowMessage(const char* text) override;

    bool LoadSequence(const char* path);
    bool LoadPlaylist(const char* path);
    void RefreshPlaylist();
    // Play/pause: pauses while playing, else plays; then the status refresh runs at once.
    void OnPlayPause();
    // Restart: in the play-list modes (2, 3) from the first entry; plays on in the loop modes
    // (1, 3), else waits paused at the start; then the status refresh runs at once.
    void OnRestart();
    // The dialog's status refresh (its 100 ms timer).
    virtual void StatusTick() = 0;
    // Loads a file by its kind (sequence, play list, ...) and puts it first in the recent list.
    virtual bool LoadFile(const std::string& path) = 0;

    // The joystick timer: reads the joystick and acts on its buttons.
    void PollJoystick();
    // Acts on the buttons newly down against the previous poll's, then keeps them.
    virtual void PollButtons(int buttons) = 0;

    // The recent-file list: shown in the File menu (once the window is open), each entry opens
    // its file, and every file that loads goes first (null: none).
    void SetRecentFiles(RecentFiles* recent);
    // A recent-file entry chosen from the menu: loads it; false when there is none.
    bool OpenRecentFile(int index);

    const std::string& MessageText() const { return message_; }
    const char* StateText() const { return state_; }

protected:
    // The window the controls live in; progress reports are dropped while it is null.
    void SetOwner(vkui::Dialog* owner) { owner_ = owner; }
    vkui::Dialog* Owner() const { return owner_; }
    void Repaint();
    // The text of a play-list entry in the list control.
    virtual std::string EntryText(const SequenceRef& ref);
    // The engine's global 3D switch (1 when it cannot be read).
    int Global3D();
    // Opens the joystick of the options, polled on the owner's timer every 10 ms.
    void OpenJoystick(int timer);
    // A file that loaded goes first in the recent list.
    void RememberFile(const std::string& path);
    void ShowRecentFiles();

    ML2Seq* seq_;
    bool loop_;
    bool playlist_;
    std::string file_;
    int joystickPort_;
    int lastButtons_ = 0;
    const char* state_ = "";
    std::string message_;
    std::unique_ptr<JoyStick> joystick_;
    RecentFiles* recent_ = nullptr;

private:
    Controls ids_;
    vkui::Dialog* owner_ = nullptr;
};
