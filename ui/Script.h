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
// matches when REGEX is given. Actions act
// on the active window. The loop steps the script between messages, also inside modal loops.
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
    void fail(const ScriptAction& action, const std::string& message);

    std::vector<ScriptAction> actions_;
    std::ostream& out_;
    std::ostream& err_;
    size_t next_ = 0;
    int current_ = -1; // the action that is retrying
    int64_t resumeAt_ = 0;
    int64_t deadline_ = -1;
    bool failed_ = false;
};

} // namespace vkui
