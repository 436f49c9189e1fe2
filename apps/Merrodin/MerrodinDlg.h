// The sequence player's dialog: the player dialog with a Reset command, the previous and next
// entries and the tracked heads turned towards a source from the joystick.
#pragma once

#include "PlayerDialog.h"

#include <memory>
#include <string>

class CMerrodinDlg : public PlayerDialog {
public:
    CMerrodinDlg(ML2Seq* seq, bool loop, bool playlist, const std::string& file, int joystickPort);
    ~CMerrodinDlg() override;

    void SelectPrevious();
    void SelectNext();
    void RefreshSequenceList() { RefreshPlaylist(); }
    // Turns the tracked heads of the tracking service towards a source: 0, or the negative
    // number of the step that failed.
    int Reorient(int source);

    void OnOpen() { PlayerDialog::OnOpen(); }
    void OnCloseSequence() { PlayerDialog::OnCloseSequence(false); }
    void OnCloseAll() { PlayerDialog::OnCloseSequence(true); }
    void OnReset();
    void PollButtons(int buttons) override;

protected:
    bool OnInitDialog() override;
    std::string EntryText(const SequenceRef& ref) override;
    vkui::DialogTemplate AboutBoxTemplate() const override;
    vkui::FileDialogSpec OpenSpec() const override;
    void StartFiles() override;
};
