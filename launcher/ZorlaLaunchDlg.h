// The launcher's main window: a one-row dialog that plays sequences and play lists through the
// sequencer, shows the position, the play state and the head tracker's state, and mirrors its
// state on the LED display.
#pragma once

#include "Dialog.h"
#include "LaunchOptions.h"
#include "MerrodinCommon.h"

#include <memory>
#include <string>

class JoyStick;
class RecentFiles;
class QsaVaneUni;
class SharedStateLedDisplay;

class CZorlaLaunchDlg : public vkui::Dialog, public MerrodinCommon {
public:
    // led: the display to mirror the state on (null: none).
    CZorlaLaunchDlg(QsaVaneUni* server, ML2Seq* seq, const LaunchOptions& options,
                    std::unique_ptr<SharedStateLedDisplay> led);
    ~CZorlaLaunchDlg() override;

    bool LoadFile(const std::string& path);
    void SelectSequence(int n);
    void OnRestart();
    void OnPlayPause();
    void OnToggle3D();
    void StatusTick();
    // Timer 2: reads the joystick and acts on its buttons.
    void PollJoystick();
    // Acts on the buttons newly down against the previous poll's, then keeps them.
    void PollButtons(int buttons);
    void ClearLeds();

    // The recent-file list: shown in the File menu, each entry opens its file, and every
    // file that loads goes first (null: none).
    void SetRecentFiles(RecentFiles* recent);
    // A recent-file entry chosen from the menu: loads it; false when there is none.
    bool OpenRecentFile(int index);

protected:
    bool OnInitDialog() override;

private:
    void OnOpen();
    void OnCloseSequence(bool all);
    // Menu: update handlers and the recent-file entries.
    void UpdateMenus();
    void ShowRecentFiles();
    RecentFiles* recent_ = nullptr;
    void Led(unsigned bit, bool on);
    int Global3D();

    QsaVaneUni* server_;
    std::string workspace_;
    bool exitAfterPlay_;
    std::unique_ptr<SharedStateLedDisplay> led_;
    std::unique_ptr<JoyStick> joystick_;
    void PlayEntry(int n);
};
