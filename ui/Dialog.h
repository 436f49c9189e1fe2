// A dialog, page or frame window of the model: controls by resource id from a template,
// handlers routed by (id, notification) like a message map, timers, posted and sent messages,
// modal and modeless life, and the user's actions with the notifications they cause.
#pragma once

#include "Control.h"
#include "Template.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vkui {

class UiLoop;
class MdiFrame;

// What a notification carries besides its id and code.
struct NotifyInfo {
    int id = 0;
    int code = 0;
    int item = -1;    // list view row, tree item, tab
    int subItem = -1; // list view column
};

// Keys of the model (a subset of the virtual-key codes).
enum Key : int {
    KeyEnter = 0x0D,
    KeyEscape = 0x1B,
    KeyTab = 0x09,
    KeyInsert = 0x2D,
    KeyDelete = 0x2E,
    KeyF1 = 0x70,
    KeyCtrl = 0x10000, // added to a key held with Ctrl
};
// "Enter", "Escape", "Delete", "Insert", "F1", a letter, each with an optional "Ctrl+"; -1 if
// unknown.
int KeyFromName(const std::string& name);

// The id a script names the status bar by.
constexpr int IdStatusBar = 0xE801;

// A button of a window's tool bar: a command id (0 a separator), its tip and status help, its
// image in the tool bar's images, CheckItem for a check tool (Checked, Disabled: its state).
struct ToolSpec {
    int id = 0;
    std::string tip;
    int image = -1;
    unsigned style = 0;
    std::string help;
    int control = 0; // a control of the window shown on the bar in this place (id 0 none)
};

class Dialog {
public:
    explicit Dialog(DialogTemplate tmpl, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    const DialogTemplate& Template() const { return template_; }
    Dialog* Parent() const { return parent_; }
    void SetParent(Dialog* parent) { parent_ = parent; }
    UiLoop* Loop() const { return loop_; }

    // Modal: creates, runs until EndDialog and destroys; returns the result (-1 when it could
    // not be created).
    int DoModal();
    // Modeless: creates and shows; true on success.
    bool Create();
    // A child page inside its parent window at (x, y) dialog units of the parent.
    bool CreateChild(int x, int y);
    void DestroyWindow();
    bool IsOpen() const { return open_; }
    bool IsChild() const { return child_; }
    // A document window inside a multi-document frame (see MdiFrame); also a child.
    bool IsMdiChild() const { return mdiFrame_ != nullptr; }
    MdiFrame* Frame() const { return mdiFrame_; }
    bool IsModal() const { return modal_; }
    int ChildX() const { return childX_; }
    int ChildY() const { return childY_; }
    void EndDialog(int result);
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Visible() const { return visible_; }
    void ShowWindow(bool show);
    // Moves a top-level window (pixels); asked before the window is shown, it is where the
    // window first appears.
    void MoveWindow(int x, int y);
    bool Placement(int& x, int& y) const;
    // Gives a top-level window this outer size (pixels); WindowSize answers it, false until set.
    void SizeWindow(int w, int h);
    bool WindowSize(int& w, int& h) const;

    // The keyboard focus: the control that has it (0 when none is known). SetFocus moves it to
    // a control (as GotoDlgCtrl does); the backend reports where the user moved it.
    void SetFocus(int id);
    void GotoDlgCtrl(int id) { SetFocus(id); }
    int Focus() const { return focus_; }
    unsigned FocusVersion() const { return focusVersion_; }
    void UserFocused(int id) { focus_ = id; }
    // The picture the window system shows for a top-level window (empty: none).
    void SetIcon(Picture icon);
    const Picture& Icon() const { return icon_; }
    // A top-level window that stays above the windows that do not.
    void SetTopmost(bool on);
    bool Topmost() const { return topmost_; }
    // A disabled window takes no input: its controls, keys, menus and close box refuse the
    // user.
    void EnableWindow(bool on);
    bool IsWindowEnabled() const { return windowEnabled_; }
    // Changes of icon, stacking and enabled state since the backend last looked.
    unsigned WindowVersion() const { return windowVersion_; }

    // Controls.
    Control* Item(int id);
    const Control* Item(int id) const;
    Control& At(int id); // the control; throws std::out_of_range when there is none
    const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
    void SetItemText(int id, const std::string& text);
    std::string ItemText(int id) const;
    void CheckButton(int id, int state);
    int IsChecked(int id) const;
    void CheckRadio(int first, int last, int id);
    void EnableItem(int id, bool on);

    // Message map.
    using Handler = std::function<void()>;
    void On(int id, int code, Handler handler);
    void OnRange(int first, int last, int code, std::function<void(int id)> handler);
    void OnTimer(std::function<void(int id)> handler) { timerHandler_ = std::move(handler); }
    using MessageHandler = std::function<intptr_t(intptr_t wparam, intptr_t lparam)>;
    void OnMessage(unsigned msg, MessageHandler handler);
    void OnSysCommand(int id, Handler handler);
    // Adds an entry to the window's system menu.
    void AddSysMenuItem(int id, const std::string& text);
    const std::vector<MenuSpec>& SysMenu() const { return sysMenu_; }
    void SetAccelerator(int key, int command) { accelerators_[key] = command; }

    // The window's menu, from the template: the state of its items by command id, runs of
    // items replaced at run time, and update handlers that run when a drop-down opens.
    const std::vector<MenuSpec>& Menu() const { return menu_; }
    unsigned MenuVersion() const { return menuVersion_; }
    const MenuSpec* FindMenuItem(int id) const; // null when the menu has no item id
    void EnableMenuItem(int id, bool on);
    void CheckMenuItem(int id, bool on);
    bool MenuItemEnabled(int id) const; // false when there is no such item
    bool MenuItemChecked(int id) const;
    // Puts items (in a drop-down) in place of the items whose ids lie in first..last, where
    // the first of those stood; false when there was none.
    bool ReplaceMenuItems(int first, int last, std::vector<MenuSpec> items);
    // Puts a whole menu in place of the window's (its bar may change).
    void SetMenu(std::vector<MenuSpec> menu);
    void OnMenuUpdate(int id, Handler handler) { menuUpdates_[id] = std::move(handler); }

    // Delivers a notification to the handlers (what the control sends its parent).
    bool Route(int id, int code, int item = -1, int subItem = -1);
    const NotifyInfo& CurrentNotify() const { return notify_; }
    intptr_t SendMessage(unsigned msg, intptr_t wparam = 0, intptr_t lparam = 0);
    void PostMessage(unsigned msg, intptr_t wparam = 0, intptr_t lparam = 0);
    void SetTimer(int id, int periodMs);
    bool KillTimer(int id);
    void FireTimer(int id); // the loop calls this

    // The user's actions; false when the control is missing, hidden or disabled.
    bool UserClick(int id);
    bool UserType(int id, const std::string& text);
    bool UserSelect(int id, int index);
    // An up-down's arrows pressed: the position moves by delta within the range (from the
    // number its buddy shows, with the Buddy style, which then shows the new position).
    bool UserSpin(int id, int delta);
    bool UserRightClick(int id, int index);
    bool UserDoubleClick(int id, int index);
    // A list view's column header.
    bool UserColumnClick(int id, int column);
    // Ticks or clears a list view row's check box.
    bool UserCheckItem(int id, int index, bool on);
    bool UserKey(int key);
    // Opens drop-down index of the bar (counting every row of depth 0): the update handlers
    // of its items run. False when there is no such drop-down.
    bool UserMenuPopup(int index);
    // Chooses a menu item: its drop-down opens first; false when the item is missing or
    // disabled.
    bool UserMenu(int id);
    // Opens or closes a combo box's list.
    bool UserDropDown(int id, bool open);
    bool UserSysCommand(int id);
    void UserClose();
    // The user chose rows of a list view with the MultiSelect style (a ctrl- or shift-click):
    // those rows are chosen and the others not; clicked is the row hit (-1 for none).
    bool UserSelectItems(int id, const std::vector<int>& rows, int clicked);
    // The user expands or collapses a tree item: it is marked so, then the handlers of
    // TreeItemExpanding hear it (and may fill, empty or fold it back).
    bool UserExpand(int id, int index, bool expand);

    // Tool bar and status bar of a top-level window. A tool's click routes (id, Clicked), as a
    // menu command does; a check tool changes its state first.
    void SetToolBar(std::vector<ToolSpec> tools, std::vector<Picture> images);
    const std::vector<ToolSpec>& Tools() const { return tools_; }
    const std::vector<Picture>& ToolImages() const { return toolImages_; }
    const ToolSpec* FindTool(int id) const;
    void CheckTool(int id, bool on);
    void EnableTool(int id, bool on);
    bool ToolChecked(int id) const;
    bool UserTool(int id); // false when there is no such tool or it is disabled
    // Pane widths in pixels (-1 takes what is left); pane 0 shows menu and tool help.
    void SetStatusPanes(std::vector<int> widths);
    const std::vector<int>& StatusPanes() const { return statusPanes_; }
    void SetStatusText(int pane, const std::string& text);
    std::string StatusText(int pane) const;
    // A pane that shows a lock key's state ("CAP", "NUM", "SCRL" while it is on), as the toolkit
    // reads the keyboard; its own text is not shown.
    enum class LockKey { Caps, Num, Scroll };
    void SetStatusIndicator(int pane, LockKey key);
    const std::map<int, LockKey>& StatusIndicators() const { return statusIndicators_; }
    // The user highlights a menu item: its help shows in pane 0 (as the toolkit does).
    bool UserMenuHighlight(int id);
    const std::map<int, int>& Accelerators() const { return accelerators_; }
    // Changes to the bars since the backend last looked.
    unsigned BarsVersion() const { return barsVersion_; }

    // Tool tips, asked each time the pointer comes to rest on a control: whether the window
    // shows tips now, and the tip of control id (the control's own unless a window keeps its
    // tips elsewhere).
    virtual bool ToolTipsShown() const { return tipsShown_; }
    virtual std::string ToolTipFor(int id) const;
    void EnableToolTips(bool on) { tipsShown_ = on; }

    // Data exchange in the style of the dialog data exchange: save true reads the controls
    // into the variables, false writes the variables into the controls.
    bool UpdateData(bool save = true);

    // Runs after every move of the top-level window: by the user, the window system or
    // MoveWindow.
    void OnMoved(Handler handler);
    // The window now stands at (x, y) pixels (what the backend reports).
    void UserMoved(int x, int y);

protected:
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IdOk); }
    virtual void OnCancel() { EndDialog(IdCancel); }
    virtual void OnDestroy() {}
    virtual void DoDataExchange(class DataExchange&) {}
    // Called after the window was created and initialised, before the backend shows it.
    virtual void OnCreated() {}

private:
    friend class UiLoop;
    friend class MdiFrame;
    bool open(bool modal);
    void close();
    void dispatchDone();
    // The user may act on the control: it exists, is shown and enabled, in an enabled window.
    bool usable(const Control* c) const;

    DialogTemplate template_;
    Dialog* parent_;
    UiLoop* loop_ = nullptr;
    std::vector<std::unique_ptr<Control>> controls_;
    std::map<int, Control*> byId_;
    std::map<std::pair<int, int>, Handler> handlers_;
    struct Range {
        int first, last, code;
        std::function<void(int)> handler;
    };
    std::vector<Range> ranges_;
    std::map<unsigned, MessageHandler> messages_;
    std::map<int, Handler> sysCommands_;
    std::vector<MenuSpec> sysMenu_;
    std::map<int, int> accelerators_;
    std::vector<MenuSpec> menu_;
    unsigned menuVersion_ = 1;
    std::map<int, Handler> menuUpdates_;
    std::vector<ToolSpec> tools_;
    std::vector<Picture> toolImages_;
    std::vector<int> statusPanes_;
    std::vector<std::string> statusTexts_;
    std::map<int, LockKey> statusIndicators_;
    unsigned barsVersion_ = 1;
    bool placed_ = false;
    int placeX_ = 0, placeY_ = 0;
    bool sized_ = false;
    int sizeW_ = 0, sizeH_ = 0;
    std::function<void(int)> timerHandler_;
    NotifyInfo notify_;
    std::string caption_;
    bool open_ = false;
    bool child_ = false;
    MdiFrame* mdiFrame_ = nullptr;
    bool modal_ = false;
    int childX_ = 0, childY_ = 0;
    bool visible_ = true;
    bool tipsShown_ = true;
    bool ended_ = false;
    int result_ = 0;
    Handler moved_;
    int focus_ = 0;
    unsigned focusVersion_ = 0;
    Picture icon_;
    bool topmost_ = false;
    bool windowEnabled_ = true;
    unsigned windowVersion_ = 0;
};

} // namespace vkui
