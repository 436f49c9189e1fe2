// The sequence player's dialog: the loaded sequences, the play position and state, and play,
// restart, loop and play-list commands from buttons, menu, keys and a joystick.
#pragma once

#include "Dialog.h"
#include "MerrodinCommon.h"

#include <memory>
#include <string>

class CMerrodinDlg : public vkui::Dialog, public MerrodinCommon {
public:
    CMerrodinDlg(ML2Seq* seq, bool loop, bool playlist, const std::string& file, int joystickPort);
    ~CMerrodinDlg() override;

    bool LoadFile(const std::string& path) override;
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
    void PollButtons(int buttons) override;

protected:
    bool OnInitDialog() override;
    std::string EntryText(const SequenceRef& ref) override;
};
