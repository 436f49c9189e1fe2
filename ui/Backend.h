// What shows the windows: the model backend (nothing on screen, for unit tests) or a toolkit.
#pragma once

#include <string>
#include <vector>

namespace vkui {

class Dialog;
struct FileDialogSpec;
struct MenuSpec;

class Backend {
public:
    virtual ~Backend() = default;
    // The window was created (and initialised); show it.
    virtual void Open(Dialog& dialog) = 0;
    // The window goes away.
    virtual void Close(Dialog& dialog) = 0;
    // Bring the window's widgets in step with its controls.
    virtual void Sync(Dialog& dialog) = 0;
    // Run the window modally until it ends.
    virtual void RunModal(Dialog& dialog) = 0;
    // Another thread posted a message: make the loop look soon.
    virtual void Wake() {}
    // Write a picture of the window; false when that is not possible.
    virtual bool Shot(Dialog& dialog, const std::string& path) = 0;
    // Move a top-level window (pixels).
    virtual void Move(Dialog& /*dialog*/, int /*x*/, int /*y*/) {}
    // The outer size of a top-level window, pixels.
    virtual void Resize(Dialog& /*dialog*/, int /*w*/, int /*h*/) {}
    // The window's place and size on the screen (pixels); false when it has none.
    virtual bool ScreenRect(Dialog& /*dialog*/, int& /*x*/, int& /*y*/, int& /*w*/, int& /*h*/) {
        return false;
    }
    // The screen area a maximised window takes (pixels); false when there is no screen.
    virtual bool WorkArea(int& /*x*/, int& /*y*/, int& /*w*/, int& /*h*/) { return false; }
    // Pixels per dialog unit of an open window; false when it has none.
    virtual bool UnitSize(Dialog& /*dialog*/, double& /*bx*/, double& /*by*/) { return false; }
    // A control as the toolkit shows it: a first line "shown ID KIND sel=N at X Y W H
    // tip="TEXT"" (its screen rectangle and the tip the toolkit holds for it), then " pos=N" for
    // a slider or up-down, " focus=1" when it has the keyboard focus and " disabled", then a line
    // "ID.I X Y W H" with the screen rectangle of each row or tab shown (" highlighted" after a
    // highlighted tab). Id 0 is the window
    // itself: "shown window enabled=0|1 topmost=0|1 icon=WxH|none at X Y W H", then " hidden" when
    // it is. False when the backend shows no widgets.
    virtual bool Shown(Dialog& /*dialog*/, int /*id*/, std::string& /*text*/) { return false; }
    // The faults of the window's layout (and of its shown pages and documents) as the toolkit
    // has placed its controls, a line each (see WxLayout.h); false when the backend places
    // none.
    virtual bool ShownLayout(Dialog& /*dialog*/, std::string& /*faults*/) { return false; }
    // The window's menu as the toolkit shows it; false when the backend shows none of its own.
    virtual bool ShownMenu(Dialog& /*dialog*/, std::vector<MenuSpec>& /*menu*/) { return false; }
    // From now on the dialog hears of every move of its top-level window (Dialog::UserMoved).
    virtual void WatchMoves(Dialog& /*dialog*/) {}
    // Another top-level window (of another toolkit or program) found by its title, ignoring
    // case; 0 when there is none.
    virtual unsigned long FindTopWindow(const std::string& /*title*/) { return 0; }
    // Moves such a window to (x, y) pixels, keeping its size; false when it cannot be done.
    virtual bool MoveTopWindow(unsigned long /*window*/, int /*x*/, int /*y*/) { return false; }
    // A document window of a multi-document frame (MdiFrame) becomes the one shown.
    virtual void ActivateChild(Dialog& /*frame*/, Dialog& /*child*/) {}
    // The document windows of a multi-document frame as the toolkit shows them, a line each:
    // "doc I "CAPTION" at X Y W H" (the screen rectangle of its tab) with " shown" on the one
    // shown, then a line "active "CAPTION"" naming the toolkit's active document window; false
    // when the backend shows none.
    virtual bool ShownDocuments(Dialog& /*frame*/, std::string& /*text*/) { return false; }
    // Control id as the toolkit's widget shows it, in the words of DescribeControl; false when
    // the backend shows no widget of its own for it.
    virtual bool ShownControl(Dialog& /*dialog*/, int /*id*/, std::string& /*text*/) {
        return false;
    }
    // Runs the toolkit's own file chooser modally over the owner's window: IdOk with
    // spec.fileName and spec.paths set, IdCancel, or -1 when the backend has no chooser.
    virtual int ChooseFile(Dialog* /*owner*/, FileDialogSpec& /*spec*/) { return -1; }
    // A toolkit's chooser is shown (until it has returned to its caller).
    virtual bool ChooserOpen() const { return false; }
    // Answers the shown chooser: true once the paths are chosen in it and it was confirmed
    // (none: cancelled); false while it is not ready yet (call again), with error set when it
    // cannot be done.
    virtual bool AnswerChooser(const std::vector<std::string>& /*paths*/, bool /*ok*/,
                               std::string& error) {
        error = "no file chooser";
        return false;
    }
    // What the shown chooser shows (see Script.h, dump-chooser); false when none is shown.
    virtual bool ShownChooser(std::string& /*text*/) { return false; }
    // Shows a pop-up menu (see PopupMenu.h) at the pointer and waits until it closes; the
    // command chosen, 0 for none.
    virtual int TrackPopup(Dialog& /*owner*/, const std::vector<MenuSpec>& /*items*/) { return 0; }
    // The pop-up menu open now, as the toolkit shows it; false when none is.
    virtual bool ShownPopup(std::vector<MenuSpec>& /*items*/) { return false; }
    // Answers the open pop-up menu as the user would: chooses command id, or cancels it (0).
    // False when no pop-up is open or id is no item the user can choose there.
    virtual bool AnswerPopup(int /*id*/) { return false; }
    // A pop-up menu closed and has not yet returned to its caller.
    virtual bool PopupEnding() { return false; }
};

} // namespace vkui
