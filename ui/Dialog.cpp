/*
 * Keeps a dialog's controls, menu, bars and window state, and turns user actions into calls of the
 * owner's handlers. Setters store the state first and, where the backend is told directly, do so
 * only while the dialog is open, so a dialog can be prepared before it is shown. A User* action
 * checks that the input is allowed, updates the control, runs the handler (mostly through Route)
 * and then lets the loop do its work after a dispatch. Opening attaches to the current UiLoop,
 * fills the controls and runs the initialisation before the backend opens the window; closing
 * undoes this.
 */
#include "Dialog.h"

#include "Backend.h"
#include "DataExchange.h"
#include "MdiFrame.h"
#include "PopupMenu.h"
#include "UiLoop.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace vkui {

// Turns a key name into a key code, ignoring case, and gives -1 for a name it does not know.
int KeyFromName(const std::string& name) {
    if (name.size() > 5 && strncasecmp(name.c_str(), "ctrl+", 5) == 0) {
        const int key = KeyFromName(name.substr(5));
        // -1 has all its bits set, so it must be caught before KeyCtrl is merged in; "Ctrl+F5"
        // gives (KeyF1 + 4) | KeyCtrl.
        return key < 0 ? -1 : key | KeyCtrl;
    }
    std::string n;
    for (char c : name) n += char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "enter" || n == "return") return KeyEnter;
    if (n == "escape" || n == "esc") return KeyEscape;
    if (n == "tab") return KeyTab;
    if (n == "delete" || n == "del") return KeyDelete;
    if (n == "insert" || n == "ins") return KeyInsert;
    // A lone "f" is too short for this test and is taken as the letter below; "f13" matches
    // neither and ends as -1.
    if (n.size() >= 2 && n[0] == 'f' && std::isdigit(static_cast<unsigned char>(n[1]))) {
        int f = std::atoi(n.c_str() + 1);
        if (f >= 1 && f <= 12) return KeyF1 + f - 1;
    }
    if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0])))
        return std::toupper(static_cast<unsigned char>(n[0]));
    return -1;
}

// The menu and caption are copied from template_ because tmpl has already been moved from.
// controls_ owns the controls in template order, which the radio groups and the buddy lookup
// depend on; byId_ only points into it.
Dialog::Dialog(DialogTemplate tmpl, Dialog* parent)
    : template_(std::move(tmpl)), parent_(parent), menu_(template_.menu),
      caption_(template_.caption) {
    for (const ControlSpec& spec : template_.controls) {
        controls_.push_back(std::make_unique<Control>(spec));
        byId_.emplace(spec.id, controls_.back().get());
    }
}

Dialog::~Dialog() {
    if (open_) close();
}

// Opens the dialog once; it fails when already open or when the thread of control has no current
// loop. open_ is set before the initialisation runs, so OnInitDialog can already start timers.
bool Dialog::open(bool modal) {
    if (open_) return false;
    loop_ = UiLoop::Current();
    if (!loop_) return false;
    modal_ = modal;
    ended_ = false;
    result_ = 0;
    open_ = true;
    loop_->Attach(this);
    UpdateData(false);
    OnInitDialog();
    OnCreated();
    // Only close() clears open_. EndDialog during the initialisation passes this test and is
    // noticed later by DoModal through ended_.
    if (!open_) return false; // the initialisation ended it
    loop_->GetBackend().Open(*this);
    // A move handler set before opening could not be registered then, so it is registered now.
    if (moved_) loop_->GetBackend().WatchMoves(*this);
    loop_->AfterDispatch(this);
    return true;
}

// OnDestroy runs while open_ is still true, so it can still stop timers. open_ is cleared before
// the backend closes the window, which makes a nested close() return at once.
void Dialog::close() {
    if (!open_) return;
    OnDestroy();
    open_ = false;
    loop_->GetBackend().Close(*this);
    loop_->Detach(this);
    // The link to the frame is cut before the frame is told, and this object is not used after
    // childClosed.
    if (MdiFrame* frame = mdiFrame_) {
        mdiFrame_ = nullptr;
        child_ = false;
        frame->childClosed(*this);
    }
}

// Returns -1 when the dialog cannot be opened or was closed during its initialisation. If
// EndDialog was called there, the modal loop is skipped and its result is returned.
int Dialog::DoModal() {
    if (!open(true)) return -1;
    if (!ended_) loop_->GetBackend().RunModal(*this);
    // Copied before close(), whose OnDestroy could still change result_.
    const int result = result_;
    close();
    return result;
}

bool Dialog::Create() {
    return open(false);
}

// child_ has to be set before opening: it makes input depend on the parent window too and keeps
// SizeWindow from resizing through the backend.
bool Dialog::CreateChild(int x, int y) {
    child_ = true;
    childX_ = x;
    childY_ = y;
    return open(false);
}

void Dialog::DestroyWindow() {
    close();
}

// Only records the wish to end and the result. The window stays until the modal run returns and
// DoModal closes it.
void Dialog::EndDialog(int result) {
    ended_ = true;
    result_ = result;
}

void Dialog::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (open_) loop_->GetBackend().Sync(*this);
    if (open_ && mdiFrame_) mdiFrame_->childRenamed(*this);
}

void Dialog::ShowWindow(bool show) {
    visible_ = show;
    if (open_) loop_->GetBackend().Sync(*this);
}

void Dialog::SetFocus(int id) {
    if (!Item(id)) return;
    focus_ = id;
    // Counted even when the id is unchanged, so a repeated request for the same control can be
    // told from no request.
    ++focusVersion_;
    if (open_) loop_->GetBackend().Sync(*this);
}

// A picture whose size and byte count disagree becomes an empty one: 2 by 2 pixels need exactly 12
// bytes. The product is taken in size_t so that large sides do not overflow int.
void Dialog::SetIcon(Picture icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgb.size() != size_t(icon.width) * size_t(icon.height) * 3)
        icon = Picture();
    icon_ = std::move(icon);
    ++windowVersion_;
    if (open_) loop_->GetBackend().Sync(*this);
}

// Asking for the state already in force changes no version and causes no sync.
void Dialog::SetTopmost(bool on) {
    if (topmost_ == on) return;
    topmost_ = on;
    ++windowVersion_;
    if (open_) loop_->GetBackend().Sync(*this);
}

void Dialog::EnableWindow(bool on) {
    if (windowEnabled_ == on) return;
    windowEnabled_ = on;
    ++windowVersion_;
    if (open_) loop_->GetBackend().Sync(*this);
}

// The place is remembered even while the dialog is closed, for Placement to report.
void Dialog::MoveWindow(int x, int y) {
    placed_ = true;
    placeX_ = x;
    placeY_ = y;
    if (open_) loop_->GetBackend().Move(*this, x, y);
}

void Dialog::SizeWindow(int w, int h) {
    if (w <= 0 || h <= 0) return;
    sized_ = true;
    sizeW_ = w;
    sizeH_ = h;
    if (open_ && !child_) loop_->GetBackend().Resize(*this, w, h);
}

bool Dialog::WindowSize(int& w, int& h) const {
    if (!sized_) return false;
    w = sizeW_;
    h = sizeH_;
    return true;
}

// x and y are written even when the result is false; WindowSize, in contrast, leaves its arguments
// alone.
bool Dialog::Placement(int& x, int& y) const {
    x = placeX_;
    y = placeY_;
    return placed_;
}

// Id 0 marks entries without a command, such as the head of a popup, so it never matches. The
// pointer goes into menu_ and is invalid once SetMenu or ReplaceMenuItems has run.
const MenuSpec* Dialog::FindMenuItem(int id) const {
    if (id == 0) return nullptr;
    for (const MenuSpec& m : menu_)
        if (m.id == id) return &m;
    return nullptr;
}

namespace {
// Changes every entry with this id, and raises the version only for those whose bit really
// differs.
void setBit(std::vector<MenuSpec>& menu, int id, unsigned bit, bool on, unsigned& version) {
    if (id == 0) return;
    for (MenuSpec& m : menu) {
        if (m.id != id || bool(m.style & bit) == on) continue;
        m.style = on ? m.style | bit : m.style & ~bit;
        ++version;
    }
}
} // namespace

void Dialog::EnableMenuItem(int id, bool on) {
    // The stored bit means disabled, hence the inverted flag.
    setBit(menu_, id, Disabled, !on, menuVersion_);
}

void Dialog::CheckMenuItem(int id, bool on) {
    setBit(menu_, id, Checked, on, menuVersion_);
}

bool Dialog::MenuItemEnabled(int id) const {
    const MenuSpec* m = FindMenuItem(id);
    return m && !(m->style & Disabled);
}

bool Dialog::MenuItemChecked(int id) const {
    const MenuSpec* m = FindMenuItem(id);
    return m && (m->style & Checked);
}

// Swaps the depth 1 entries with ids from first to last for new ones, at the place of the first
// match. With ids 10, 20, 21, 30 and the range 20 to 21, the new items land between 10 and 30. An
// empty list just removes the run, after which a further call finds no place and returns false.
bool Dialog::ReplaceMenuItems(int first, int last, std::vector<MenuSpec> items) {
    auto inRun = [&](const MenuSpec& m) { return m.depth == 1 && m.id >= first && m.id <= last; };
    auto at = std::find_if(menu_.begin(), menu_.end(), inRun);
    if (first == 0 || at == menu_.end()) return false;
    const auto place = at - menu_.begin();
    // place stays valid because nothing before the first match is removed.
    menu_.erase(std::remove_if(menu_.begin(), menu_.end(), inRun), menu_.end());
    for (MenuSpec& m : items) m.depth = 1;
    menu_.insert(menu_.begin() + place, items.begin(), items.end());
    ++menuVersion_;
    if (open_) loop_->GetBackend().Sync(*this);
    return true;
}

void Dialog::SetMenu(std::vector<MenuSpec> menu) {
    menu_ = std::move(menu);
    ++menuVersion_;
    if (open_) loop_->GetBackend().Sync(*this);
}

Control* Dialog::Item(int id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

const Control* Dialog::Item(int id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

Control& Dialog::At(int id) {
    Control* c = Item(id);
    if (!c) throw std::out_of_range("no control " + std::to_string(id));
    return *c;
}

void Dialog::SetItemText(int id, const std::string& text) {
    Control* c = Item(id);
    if (!c) return;
    // Compared before the text is overwritten. A handler that writes the same text back causes no
    // further notification, so it does not loop.
    const bool changed = c->Text() != text;
    c->SetText(text);
    // An edit reports a text set from code as a change, as the edit control does.
    if (changed && c->GetKind() == Kind::Edit) Route(id, EditChange);
}

std::string Dialog::ItemText(int id) const {
    const Control* c = Item(id);
    return c ? c->Text() : std::string();
}

void Dialog::CheckButton(int id, int state) {
    if (Control* c = Item(id)) c->SetCheck(state);
}

int Dialog::IsChecked(int id) const {
    const Control* c = Item(id);
    return c ? c->Check() : 0;
}

// Works on a range of ids, not on template order or GroupStart as UserClick does; ids without a
// control are skipped.
void Dialog::CheckRadio(int first, int last, int id) {
    for (int i = first; i <= last; ++i)
        if (Control* c = Item(i)) c->SetCheck(i == id ? 1 : 0);
}

void Dialog::EnableItem(int id, bool on) {
    if (Control* c = Item(id)) c->Enable(on);
}

// A second handler for the same id and code replaces the first.
void Dialog::On(int id, int code, Handler handler) {
    handlers_[{id, code}] = std::move(handler);
}

void Dialog::OnRange(int first, int last, int code, std::function<void(int)> handler) {
    ranges_.push_back(Range{first, last, code, std::move(handler)});
}

void Dialog::OnMessage(unsigned msg, MessageHandler handler) {
    messages_[msg] = std::move(handler);
}

void Dialog::OnSysCommand(int id, Handler handler) {
    sysCommands_[id] = std::move(handler);
}

void Dialog::AddSysMenuItem(int id, const std::string& text) {
    sysMenu_.push_back(MenuSpec{id, text, 1});
}

// Looks for a handler of exactly this id and code, then for the first matching range in the order
// they were added. OK and Cancel clicks fall back to OnOK and OnCancel only when neither exists.
// The result tells whether something handled it.
bool Dialog::Route(int id, int code, int item, int subItem) {
    // Handlers can cause further notifications, for example through SetItemText, so the outer
    // one's details are put back afterwards.
    const NotifyInfo saved = notify_;
    notify_ = NotifyInfo{id, code, item, subItem};
    bool handled = false;
    auto it = handlers_.find({id, code});
    if (it != handlers_.end()) {
        Handler h = it->second; // the handler may replace itself
        h();
        handled = true;
    } else {
        for (const Range& r : ranges_) {
            if (id >= r.first && id <= r.last && code == r.code) {
                // Copied because the handler may add ranges and so move the vector's contents; the
                // loop ends without touching r again.
                auto h = r.handler;
                h(id);
                handled = true;
                break;
            }
        }
    }
    if (!handled && code == Clicked) {
        if (id == IdOk) {
            OnOK();
            handled = true;
        } else if (id == IdCancel) {
            OnCancel();
            handled = true;
        }
    }
    notify_ = saved;
    return handled;
}

// Runs the handler at once and returns its answer, or 0 when there is none; PostMessage goes
// through the loop instead.
intptr_t Dialog::SendMessage(unsigned msg, intptr_t wparam, intptr_t lparam) {
    auto it = messages_.find(msg);
    if (it == messages_.end()) return 0;
    MessageHandler h = it->second;
    return h(wparam, lparam);
}

void Dialog::PostMessage(unsigned msg, intptr_t wparam, intptr_t lparam) {
    // Before the first opening loop_ is not set, so the current loop is used; with no loop at all
    // the message is dropped.
    UiLoop* loop = loop_ ? loop_ : UiLoop::Current();
    if (loop) loop->Post(this, msg, wparam, lparam);
}

void Dialog::SetTimer(int id, int periodMs) {
    if (open_) loop_->SetTimer(this, id, periodMs);
}

bool Dialog::KillTimer(int id) {
    return open_ && loop_->KillTimer(this, id);
}

void Dialog::FireTimer(int id) {
    if (timerHandler_) {
        // The copy keeps the running handler alive if it sets another one.
        auto h = timerHandler_;
        h(id);
    }
}

void Dialog::dispatchDone() {
    // The handler just run may have closed the dialog, which is then already detached from the
    // loop.
    if (open_) loop_->AfterDispatch(this);
}

// Tells whether a control can take input: it must exist, be enabled and visible, and lie in
// enabled windows.
bool Dialog::usable(const Control* c) const {
    if (!c || !c->Enabled() || !c->Visible()) return false;
    // A page takes input only while the window it lies in does.
    for (const Dialog* d = this; d; d = d->child_ ? d->parent_ : nullptr)
        if (!d->windowEnabled_) return false;
    return true;
}

// The check state changes before the notification, so the handler reads the new one. Kinds that do
// not take clicks return false.
bool Dialog::UserClick(int id) {
    Control* c = Item(id);
    if (!usable(c) || !open_) return false;
    switch (c->GetKind()) {
    case Kind::CheckBox:
        // A three-state box goes 0, 1, 2 and back to 0; a plain one turns any nonzero state to 0.
        if (c->StyleBits() & ThreeState)
            c->SetCheck((c->Check() + 1) % 3);
        else
            c->SetCheck(c->Check() ? 0 : 1);
        break;
    case Kind::Radio: {
        // Unchecks the other radios of the group the control is in.
        size_t index = 0;
        while (controls_[index].get() != c) ++index;
        size_t first = index;
        // Walks back to the radio that starts the group. With radios A (GroupStart), B, C
        // (GroupStart), D, a click on B goes back to A, and the loop below stops at C.
        while (first > 0 && !(controls_[first]->StyleBits() & GroupStart) &&
               controls_[first - 1]->GetKind() == Kind::Radio)
            --first;
        for (size_t i = first; i < controls_.size() && controls_[i]->GetKind() == Kind::Radio;
             ++i) {
            if (i > first && (controls_[i]->StyleBits() & GroupStart)) break;
            controls_[i]->SetCheck(controls_[i].get() == c ? 1 : 0);
        }
        break;
    }
    case Kind::Button:
    case Kind::Static:
    case Kind::Custom:
        break;
    default:
        return false;
    }
    Route(id, Clicked);
    dispatchDone();
    return true;
}

bool Dialog::UserType(int id, const std::string& text) {
    Control* c = Item(id);
    if (usable(c) && c->GetKind() == Kind::Combo && (c->StyleBits() & Editable)) {
        // Typing in the field leaves no item chosen.
        c->SetSelection(-1);
        // Must follow SetSelection, which can itself change the text of an editable combo box.
        c->SetText(text);
        Route(id, ComboEditChange);
        dispatchDone();
        return true;
    }
    if (!usable(c) || c->GetKind() != Kind::Edit || (c->StyleBits() & ReadOnly)) return false;
    // One character that is not a digit rejects the whole text and leaves the control unchanged;
    // an empty text is accepted.
    if (c->StyleBits() & Digits)
        for (char ch : text)
            if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    c->SetText(text);
    Route(id, EditChange);
    dispatchDone();
    return true;
}

std::string Dialog::ToolTipFor(int id) const {
    const Control* c = Item(id);
    return c ? c->ToolTip() : std::string();
}

// For a trackbar index is the new position; for the other kinds it is an item and must exist. The
// selection is stored before the owner is told.
bool Dialog::UserSelect(int id, int index) {
    Control* c = Item(id);
    if (!usable(c)) return false;
    switch (c->GetKind()) {
    case Kind::Combo:
        if (index < 0 || index >= c->Count()) return false;
        c->SetSelection(index);
        Route(id, SelChange);
        Route(id, SelEndOk);
        break;
    case Kind::ListBox:
        if (index < 0 || index >= c->Count()) return false;
        c->SetSelection(index);
        if (c->StyleBits() & Notify) Route(id, SelChange);
        break;
    case Kind::Trackbar:
        c->SetPos(index);
        Route(id, Scroll);
        dispatchDone(); // the trackbar repaints while it is dragged
        Route(id, NmReleasedCapture);
        break;
    case Kind::Tab:
        if (index < 0 || index >= c->Count()) return false;
        c->SetSelection(index);
        Route(id, TabSelChange, index);
        break;
    case Kind::Tree:
        if (index < 0 || index >= c->Count()) return false;
        c->SetSelection(index);
        Route(id, TreeSelChanged, index);
        break;
    case Kind::ListView:
        // A list view also takes -1, a click on no row, which clears the selection.
        if (index < -1 || index >= c->Count()) return false;
        c->SetSelection(index);
        Route(id, NmClick, index);
        break;
    default:
        return false;
    }
    dispatchDone();
    return true;
}

// Steps an up-down by delta within its range. With a buddy showing "7", a range of 0 to 10 and a
// delta of 5, both end at 10. A buddy edit reports its changed text before the up-down reports
// Scroll.
bool Dialog::UserSpin(int id, int delta) {
    Control* c = Item(id);
    if (!usable(c) || c->GetKind() != Kind::UpDown || !open_) return false;
    int from = c->Pos();
    Control* buddy = nullptr;
    if (c->StyleBits() & Buddy) {
        // The control just before it in the template.
        for (size_t i = 1; i < controls_.size(); ++i)
            if (controls_[i].get() == c) buddy = controls_[i - 1].get();
        if (buddy) {
            char* end = nullptr;
            const long shown = std::strtol(buddy->Text().c_str(), &end, 10);
            // When no number could be read, end stays at the start of the text and the up-down's
            // own position is used.
            if (end != buddy->Text().c_str())
                from = int(std::clamp<long>(shown, c->Min(), c->Max()));
        }
    }
    // Added as long, so that where long is wider than int a position near the limit does not
    // overflow before it is clamped.
    const long to = std::clamp<long>(long(from) + delta, c->Min(), c->Max());
    c->SetPos(int(to));
    if (buddy && buddy->Text() != std::to_string(to)) {
        buddy->SetText(std::to_string(to));
        if (buddy->GetKind() == Kind::Edit) Route(buddy->Id(), EditChange);
    }
    Route(id, Scroll);
    dispatchDone();
    return true;
}

bool Dialog::UserCheckItem(int id, int index, bool on) {
    Control* c = Item(id);
    // A row whose check is negative has no check box to change.
    if (!usable(c) || c->GetKind() != Kind::ListView || index < 0 || index >= c->Count() ||
        c->Items()[index].check < 0)
        return false;
    c->SetItemCheck(index, on ? 1 : 0);
    Route(id, ItemChanged, index);
    dispatchDone();
    return true;
}

bool Dialog::UserRightClick(int id, int index) {
    Control* c = Item(id);
    if (!usable(c)) return false;
    // index is passed on unchecked, so a handler must test it before using it as a row.
    Route(id, NmRClick, index);
    dispatchDone();
    return true;
}

bool Dialog::UserDoubleClick(int id, int index) {
    Control* c = Item(id);
    if (!usable(c)) return false;
    Route(id, NmDblClick, index);
    dispatchDone();
    return true;
}

bool Dialog::UserColumnClick(int id, int column) {
    Control* c = Item(id);
    if (!usable(c) || c->GetKind() != Kind::ListView || column < 0 ||
        column >= int(c->Columns().size()))
        return false;
    // The column travels in subItem; item is -1 because no row is involved.
    Route(id, LvnColumnClick, -1, column);
    dispatchDone();
    return true;
}

// Accelerators come first, so one bound to Enter or Escape replaces the usual meaning of that key.
bool Dialog::UserKey(int key) {
    if (!open_ || !windowEnabled_) return false;
    auto acc = accelerators_.find(key);
    int command = 0;
    if (acc != accelerators_.end()) {
        command = acc->second;
    } else if (key == KeyEnter) {
        command = IdOk;
        // Starts from IdOk and takes the last control marked DefaultButton, if there is one.
        for (const auto& c : controls_)
            if (c->StyleBits() & DefaultButton) command = c->Id();
        const Control* c = Item(command);
        // A disabled or hidden default button blocks Enter, but with no such control the command
        // is still routed and can reach OnOK.
        if (c && !usable(c)) return false;
    } else if (key == KeyEscape) {
        command = IdCancel;
    } else {
        return false;
    }
    Route(command, Clicked);
    dispatchDone();
    return true;
}

// Runs the update handlers of one popup just before it shows. menu_ is a flat list in which depth
// 0 is a bar entry and the deeper rows after it are its contents. For File, Open, Edit, Copy at
// depths 0, 1, 0, 1, index 1 stops at Edit and updates Copy.
bool Dialog::UserMenuPopup(int index) {
    if (!open_ || !windowEnabled_ || index < 0) return false;
    int bar = -1;
    size_t row = 0;
    for (; row < menu_.size(); ++row)
        if (menu_[row].depth == 0 && ++bar == index) break;
    // A bar entry with an id of its own is a command, not a popup.
    if (row == menu_.size() || menu_[row].id != 0) return false;
    // The ids are gathered first because an update handler may replace the menu while it runs.
    std::vector<int> ids;
    for (size_t i = row + 1; i < menu_.size() && menu_[i].depth != 0; ++i)
        if (menu_[i].id != 0) ids.push_back(menu_[i].id);
    for (int id : ids) {
        auto it = menuUpdates_.find(id);
        if (it == menuUpdates_.end()) continue;
        Handler h = it->second;
        h();
    }
    dispatchDone();
    return true;
}

bool Dialog::UserMenu(int id) {
    if (!open_ || !windowEnabled_ || !FindMenuItem(id)) return false;
    int bar = -1;
    for (const MenuSpec& m : menu_) {
        if (m.depth == 0) ++bar;
        if (m.id == id) break;
    }
    // A command inside a popup is refreshed first, as if the popup had been opened, so the test
    // below sees its current state.
    if (FindMenuItem(id)->depth >= 1) UserMenuPopup(bar);
    if (!MenuCommandChoosable(menu_, id)) return false;
    Route(id, Clicked);
    dispatchDone();
    return true;
}

bool Dialog::UserDropDown(int id, bool open) {
    Control* c = Item(id);
    // A repeated report of the same state is ignored, so DropDown and CloseUp alternate.
    if (!open_ || !c || c->GetKind() != Kind::Combo || c->DroppedDown() == open) return false;
    // Only opening needs a usable control. A list that is open when its control gets disabled can
    // still close and send CloseUp.
    if (open && !usable(c)) return false;
    c->SetDroppedDown(open);
    Route(id, open ? DropDown : CloseUp);
    dispatchDone();
    return true;
}

bool Dialog::UserSysCommand(int id) {
    if (!open_ || !windowEnabled_) return false;
    auto it = sysCommands_.find(id);
    if (it == sysCommands_.end()) return false;
    Handler h = it->second;
    h();
    dispatchDone();
    return true;
}

// Closing the window counts as a click on Cancel; the dialog goes away only if the handler or
// OnCancel ends it.
void Dialog::UserClose() {
    if (!open_ || !windowEnabled_) return;
    Route(IdCancel, Clicked);
    dispatchDone();
}

// Pass false to fill the controls and true to read them. After a failed read some variables may
// already hold new values.
bool Dialog::UpdateData(bool save) {
    DataExchange dx(*this, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

void Dialog::OnMoved(Handler handler) {
    // The backend is asked to watch only when no handler was set before; later calls just swap the
    // handler.
    const bool first = !moved_;
    moved_ = std::move(handler);
    if (first && open_ && !child_) loop_->GetBackend().WatchMoves(*this);
}

// Records where the window already is, so the backend is not told to move it.
void Dialog::UserMoved(int x, int y) {
    placed_ = true;
    placeX_ = x;
    placeY_ = y;
    if (!open_ || !moved_) return;
    moved_();
    loop_->AfterDispatch(this);
}

// rows is the complete new selection: with {1, 3} in a list of five, rows 0, 2 and 4 are
// deselected.
bool Dialog::UserSelectItems(int id, const std::vector<int>& rows, int clicked) {
    Control* c = Item(id);
    if (!usable(c) || c->GetKind() != Kind::ListView || !(c->StyleBits() & MultiSelect) ||
        clicked < -1 || clicked >= c->Count())
        return false;
    // All rows are checked before the first one changes, so a bad index leaves the selection
    // intact.
    for (int r : rows)
        if (r < 0 || r >= c->Count()) return false;
    for (int i = 0; i < c->Count(); ++i)
        c->SetItemSelected(i, std::find(rows.begin(), rows.end(), i) != rows.end());
    Route(id, NmClick, clicked);
    dispatchDone();
    return true;
}

void Dialog::SetToolBar(std::vector<ToolSpec> tools, std::vector<Picture> images) {
    tools_ = std::move(tools);
    toolImages_ = std::move(images);
    // The tool bar and the status bar share this version.
    ++barsVersion_;
}

const ToolSpec* Dialog::FindTool(int id) const {
    if (id == 0) return nullptr;
    for (const ToolSpec& t : tools_)
        if (t.id == id) return &t;
    return nullptr;
}

void Dialog::CheckTool(int id, bool on) {
    for (ToolSpec& t : tools_)
        if (t.id == id && bool(t.style & Checked) != on) {
            // The test above found the bit different from the wanted state, so flipping it is
            // enough.
            t.style ^= Checked;
            ++barsVersion_;
        }
}

void Dialog::EnableTool(int id, bool on) {
    for (ToolSpec& t : tools_)
        if (t.id == id && bool(t.style & Disabled) == on) {
            t.style ^= Disabled;
            ++barsVersion_;
        }
}

bool Dialog::ToolChecked(int id) const {
    const ToolSpec* t = FindTool(id);
    return t && (t->style & Checked);
}

bool Dialog::UserTool(int id) {
    const ToolSpec* t = FindTool(id);
    if (!open_ || !windowEnabled_ || !t || (t->style & Disabled)) return false;
    // A check tool toggles before its command runs, so the handler can read the new state with
    // ToolChecked. t is not used after Route, since the handler may replace the tools.
    if (t->style & CheckItem) CheckTool(id, !(t->style & Checked));
    Route(id, Clicked);
    dispatchDone();
    return true;
}

void Dialog::SetStatusPanes(std::vector<int> widths) {
    statusPanes_ = std::move(widths);
    // Panes that remain keep their text, and added ones start empty.
    statusTexts_.resize(statusPanes_.size());
    ++barsVersion_;
}

void Dialog::SetStatusText(int pane, const std::string& text) {
    if (pane < 0 || pane >= int(statusTexts_.size()) || statusTexts_[size_t(pane)] == text) return;
    statusTexts_[size_t(pane)] = text;
    ++barsVersion_;
}

void Dialog::SetStatusIndicator(int pane, LockKey key) {
    statusIndicators_[pane] = key;
    ++barsVersion_;
}

std::string Dialog::StatusText(int pane) const {
    return pane >= 0 && pane < int(statusTexts_.size()) ? statusTexts_[size_t(pane)]
                                                        : std::string();
}

bool Dialog::UserMenuHighlight(int id) {
    const MenuSpec* m = FindMenuItem(id);
    if (!m || statusPanes_.empty()) return false;
    // Pane 0 shows the entry's help; an entry with no help text empties it.
    SetStatusText(0, m->help);
    dispatchDone();
    return true;
}

bool Dialog::UserExpand(int id, int index, bool expand) {
    Control* c = Item(id);
    if (!usable(c) || c->GetKind() != Kind::Tree || index < 0 || index >= c->Count()) return false;
    // Stored before the notification, so a handler asking Expanded gets the new state.
    c->SetExpanded(index, expand);
    Route(id, TreeItemExpanding, index, expand ? TreeExpand : TreeCollapse);
    dispatchDone();
    return true;
}

} // namespace vkui
