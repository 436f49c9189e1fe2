// The sequence player's dialog: the loaded sequences, the play position and state, and play,
// restart, loop and play-list commands from buttons, menu, keys and a joystick.
#pragma once

#include "Dialog.h"
#include "MerrodinCommon.h"

#include <memory>
#include <string>

class JoyStick;
class RecentFiles;

class CMerrodinDlg : public vkui::Dialog, public MerrodinCommon {
public:
    CMerrodinDlg(ML2Seq* seq, bool loop, bool playlist, const std::string& file, int joystickPort);
    ~CMerrodinDlg() override;

    bool LoadFile(const std::string& path);
    void SelectSequence(int index);
    void SelectPrevious();
    void SelectNext();
    void RefreshSequenceList() { RefreshPlaylist(); }
    // Turns the tracked heads of the tracking service towards a source: 0, or the negative
    // number of the step that failed.
    int Reorient(int source);

    void OnToggle3D();
    void OnOpen();
    void OnCloseSequence();
    void OnCloseAll();
    void OnReset();
    // Timer 1: position, tracker, buttons, 3D switch, play state and list.
    void StatusTick() override;
    // Timer 2: reads the joystick and acts on its buttons.
    void PollJoystick();
    // Acts on the buttons newly down against the previous poll's, then keeps them.
    void PollButtons(int buttons);

    // The recent-file list: shown in the File menu, each entry opens its file, and every
    // file that loads goes first (null: none).
    void SetRecentFiles(RecentFiles* recent);
    bool OpenRecentFile(int index);

protected:
    bool OnInitDialog() override;
    std::string EntryText(const SequenceRef& ref) override;

private:
    int Global3D();
    void ShowRecentFiles();

    std::unique_ptr<JoyStick> joystick_;
    RecentFiles* recent_ = nullptr;
};
