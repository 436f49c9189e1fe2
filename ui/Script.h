// Scripts that drive windows: one action a line (click ID, type ID TEXT, select ID N, rclick
// ID N, key K, popup N, menu ID, sys ID, wait MS, wait-for ID REGEX [MS], answer-box BUTTON,
// dump, dump-menu, shot FILE.png, close); blank lines and lines starting with # are skipped.
// popup opens drop-down N of the menu bar; dump-menu prints the menu as the backend shows it;
// dump-shown ID prints a control as the backend shows it (see Backend::Shown); wait-sel ID N
// [MS] waits until the control's selection is N (a user's click arriving); wait-window REGEX
// waits (up to 30 s) until the active window's caption matches.
// wait-for on the id of a menu item (not a control) looks in the item's line of dump-menu.
// wait-for looks in the control's text and in its rows (cells joined by ';'). select-rows ID
// R,R,... chooses rows of a multiple-selection list view; dump-widget ID prints a list view,
// tree, tool or the status bar as the backend shows it (ShownText) and wait-shown ID REGEX [MS]
// waits until that matches; tool ID
// clicks a tool bar button, highlight ID a menu item (its help goes to the status bar), expand
// ID N and collapse ID N a tree's item, spin ID DELTA an up-down's arrows; dump-shown 0 [REGEX]
// prints the window's frame (enabled, topmost, icon), of the top-level window whose caption
// matches when REGEX is given. In a multi-document frame (MdiFrame) dump-docs prints
// its documents as the backend shows them (Backend::ShownDocuments), activate N chooses document
// N as the user does, wait-doc N [MS] waits until document N is the active one, wait-docs REGEX
// [MS] until what dump-docs would print matches, and actions on a control id reach the active
// document window. Pop-up menus: dump-popup prints the open pop-up menu as
// the backend shows it (as dump-menu does, submenus indented below "submenu TEXT", an open one
// marked " open" and the item under the highlight " highlighted"), popup-choose ID chooses an
// item of it, popup-cancel closes it, wait-popup REGEX waits until that print matches; each
// waits (up to 10 s) for a pop-up to open. wait-menu REGEX waits until dump-menu's print of the
// active window's menu matches (the same marks show an open submenu and the highlight). Actions act
// on the active window. The loop steps the script between messages, also inside modal loops and
// pop-up menus.
// File dialogs: choose PATH[;PATH...] waits for the file dialog shown (the toolkit's chooser,
// else the layer's window with the name field), chooses the paths in it (save: the one name)
// and confirms; choose-cancel cancels it; dump-chooser prints what it shows ("chooser TITLE",
// "action open|save", then the chooser's folder, filters "filter NAME PATTERNS [selected]",
// "name NAME", "file PATH" and "list X Y W H rows N" lines, or the name field's "name TEXT";
// "end"); wait-chooser REGEX waits (up to 30 s) until that text matches, then prints it.
// dump-layout prints "layout of ID", the faults of the active window's layout and of its shown
// pages as the backend has placed them, one a line (Backend::ShownLayout), and "end".
#pragma once

#include "Template.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vkui {

class Control;
class Dialog;
class UiLoop;

struct ScriptAction {
    std::string verb;
    std::vector<std::string> args;
    int line = 0;
};

// False with error set ("line N: ...") for an unknown action or missing arguments.
bool ParseScript(const std::string& text, std::vector<ScriptAction>& actions, std::string& error);

// The control state of a window as text, one line a control and one a list row, then its
// menu.
std::string DumpWindow(const Dialog& dialog);
// A menu as text: "popup TEXT" for a drop-down, "ID bar TEXT" for a command on the bar,
// "ID menu TEXT" for an item and "separator", with " disabled" and " checked".
std::string DumpMenu(const std::vector<MenuSpec>& menu);

// A control's state as a line of text: for a list view "listview view=STYLE selected=R,R
// images=L/S", for a tree "tree expanded=I,I selected=I"; other kinds give their kind name.
// ShownText also names the status bar (IdStatusBar: "statusbar TEXT|TEXT") and tools ("tool
// checked=0|1 enabled=0|1").
std::string DescribeControl(const Control& control);
// The same, read from what the backend shows (the toolkit's widget), else from the model.
std::string ShownText(UiLoop& loop, Dialog& dialog, int id);

class ScriptRunner {
public:
    ScriptRunner(std::vector<ScriptAction> actions, std::ostream& out, std::ostream& err);
    void Step(UiLoop& loop);
    bool Done() const { return next_ >= actions_.size() && current_ < 0; }
    bool Failed() const { return failed_; }

    static constexpr int kDefaultWaitForMs = 10000;

private:
    // True when the action is finished; false to retry it on the next step.
    bool run(UiLoop& loop, const ScriptAction& action);
    // choose, choose-cancel, dump-chooser and wait-chooser.
    bool runChooser(UiLoop& loop, const ScriptAction& action);
    void fail(const ScriptAction& action, const std::string& message);

    std::vector<ScriptAction> actions_;
    std::ostream& out_;
    std::ostream& err_;
    size_t next_ = 0;
    int current_ = -1; // the action that is retrying
    int64_t resumeAt_ = 0;
    int64_t deadline_ = -1;
    bool failed_ = false;
    bool chooserAnswered_ = false; // until the toolkit's chooser has returned to its caller
};

} // namespace vkui
