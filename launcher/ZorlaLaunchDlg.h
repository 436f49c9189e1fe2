// The launcher's main window: a one-row dialog that plays sequences and play lists through the
// sequencer, shows the position, the play state and the head tracker's state, and mirrors its
// state on the LED display.
#pragma once

#include "SequenceCache.h"

#include "ChildProcesses.h"
#include "LaunchOptions.h"
#include "PlayerDialog.h"

#include <functional>
#include <memory>
#include <string>

class OglApp;
namespace editor {
class CMixlaneDlg;
}
class QsaVaneUni;
class SharedStateLedDisplay;

class CZorlaLaunchDlg : public PlayerDialog {
public:
    // led: the display to mirror the state on (null: none).
    CZorlaLaunchDlg(QsaVaneUni* server, ML2Seq* seq, const LaunchOptions& options,
                    std::unique_ptr<SharedStateLedDisplay> led);
    ~CZorlaLaunchDlg() override;

    void PollButtons(int buttons) override;
    void ClearLeds();
    // Aims the tracker of a source at the point one metre in front of the listener through the
    // tracking service: 0, or the negative number of the step that failed.
    int AlignSourceTracker(int source);
    // Closes the tracking service's open servers and starts the manager on the workspace file;
    // false when the file is missing, or the manager did not start.
    bool LaunchWorkspace();
    // Bits 0-2: the sources 1 to 3 aligned from the joystick.
    int AlignmentFlags() const { return alignFlags_; }
    const ChildProcesses& Managers() const { return managers_; }

    // With /R: the server recording of the sequence the dialog loaded first, prepared as
    // LoadFile loads it (PrepareRecording, false with the reason shown) and, once the dialog is
    // over, checked in the server's store and released (FinishRecording, false with the reason).
    bool PrepareRecording();
    bool FinishRecording(std::string* why);

    // Command 336: opens the 3-D view of the engine's scene unless one is open.
    void OnViewer();
    OglApp* Viewer() const { return viewer_.get(); }
    // The scene editor goes directly below this window at its left edge, the view beside the
    // editor, each keeping its size; after the window opens and on every move of it.
    void ArrangeWindows();

    // The waits between lamp changes while the lamps blink.
    std::function<void(int ms)> sleep;

    static constexpr const char* kManagerProgram = "ZetManager";
    // The scene editor's window, created hidden with this window and shown by command 337.
    editor::CMixlaneDlg* SceneEditor() const { return sceneEditor_.get(); }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    vkui::DialogTemplate AboutBoxTemplate() const override;
    void StartFiles() override;
    bool OpenOther(const std::string& path) override;
    // With /R the first file loaded is the one recorded.
    bool AfterLoad() override { return PrepareRecording(); }
    bool ThreeDShown() override;
    void OnStatus(const Status& status) override;
    void AfterTimer(int id) override;

private:
    void Led(unsigned bit, bool on);
    // Lamp steps: '1' on, '0' off, '.' a blink's wait.
    void Blink(unsigned bit, const char* steps);

    QsaVaneUni* server_;
    std::string workspace_;
    bool exitAfterPlay_;
    std::string recordFile_;
    bool debugRecording_;
    SequenceRef recorded_; // the sequence whose server recording was prepared
    std::unique_ptr<SharedStateLedDisplay> led_;
    int alignFlags_ = 0;
    std::unique_ptr<OglApp> viewer_;
    // The view's top-level window, looked up by its title once the view runs (0: not yet).
    unsigned long viewerWindow_ = 0;
    void FindViewerWindow();
    ChildProcesses managers_;
    void PlayEntry(int n);
    std::unique_ptr<editor::CMixlaneDlg> sceneEditor_;
};
