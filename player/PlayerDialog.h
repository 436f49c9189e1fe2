// The dialog both sequence players are: the play list, play/pause, restart, the 3-D switch, the
// position, the tracker and play state, the File and Sequence menus, the keys (Enter and R
// restart, space and P play or pause, A the 3-D switch, 1 to 9 a play-list entry; Escape does
// not close) and the joystick, over MerrodinCommon's player logic. A program adds its own
// commands and says what differs through the hooks.
#pragma once

#include "Dialog.h"
#include "MerrodinCommon.h"
#include "PlayerTemplates.h"
#include "Prompter.h"

#include <string>

class PlayerDialog : public vkui::Dialog, public MerrodinCommon {
public:
    // What the program names: its caption, the About box's text and the title of the box that
    // refuses a data file.
    struct Texts {
        const char* caption;
        const char* aboutText;
        const char* dataTitle;
    };

    PlayerDialog(vkui::DialogTemplate tmpl, const player::PlayerIds& ids, const Texts& texts,
                 ML2Seq* seq, bool loop, bool playlist, const std::string& file, int joystickPort);
    ~PlayerDialog() override;

    // Loads a sequence, a play list or a sequence the sequencer finds by its path; a data file
    // is refused. Every file that loads goes first in the recent list.
    bool LoadFile(const std::string& path) override;
    void SelectSequence(int index);
    void OnToggle3D();
    // Timer 1: position, tracker, buttons, 3-D switch, play state and list.
    void StatusTick() override;

protected:
    static constexpr int kTimerStatus = 1;
    static constexpr int kTimerJoystick = 2;

    // What the status refresh showed, for a program that shows it elsewhere as well.
    struct Status {
        int state;          // the sequencer's play state
        bool tracked;       // the listener has a tracker sensor
        bool trackerActive; // and its station is active
        bool threeD;        // the 3-D switch as shown
    };

    bool OnInitDialog() override;
    void OnOpen();
    void OnCloseSequence(bool all);

    // The hooks. The About box; the Open dialog; the files the window loads as it opens (the
    // options' file, played); a file of no known kind (the sequencer selects it by name); the
    // load went well and may still fail; the 3-D switch as the status shows it (the engine's
    // global switch); the status as shown, under the engine lock.
    virtual vkui::DialogTemplate AboutBoxTemplate() const = 0;
    virtual vkui::FileDialogSpec OpenSpec() const;
    virtual void StartFiles();
    virtual bool OpenOther(const std::string& path);
    virtual bool AfterLoad() { return true; }
    virtual bool ThreeDShown() { return Global3D() != 0; }
    virtual void OnStatus(const Status&) {}
    // Every timer event, after the status refresh and the joystick poll have had theirs.
    virtual void AfterTimer(int /*id*/) {}

    const player::PlayerIds ids_;
    const Texts texts_;
};
