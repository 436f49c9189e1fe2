/*
 * Keeps a frame's documents, menu bar and caption in step as documents open, close, are activated
 * or change name. Opening, choosing and closing lead to activate, which records the order of use
 * and, on a real change, runs refresh before OnChildActivated, so an override finds the bar
 * already updated. The lists hold plain pointers, so a closing document has to leave them through
 * childClosed.
 */
#include "MdiFrame.h"

#include "Backend.h"
#include "UiLoop.h"

#include <algorithm>

namespace vkui {

namespace {

// Order counts but style does not: menus whose items differ just in enabled or checked state are
// taken as the same.
bool sameMenu(const std::vector<MenuSpec>& a, const std::vector<MenuSpec>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const MenuSpec& x, const MenuSpec& y) {
                          return x.id == y.id && x.depth == y.depth && x.text == y.text;
                      });
}

} // namespace

MdiFrame::MdiFrame(DialogTemplate tmpl)
    : Dialog(std::move(tmpl)), base_(Template().menu), title_(Template().caption) {}

MdiFrame::~MdiFrame() {
    // Documents that outlive the frame no longer report to it.
    for (Dialog* child : children_) child->mdiFrame_ = nullptr;
}

void MdiFrame::SetWindowMenu(int first, int last, std::string none) {
    windowFirst_ = first;
    windowLast_ = last;
    noDocument_ = std::move(none);
    OnRange(first, last, Clicked, [this](int id) { UserActivateChild(id - windowFirst_); });
    refresh();
}

bool MdiFrame::OpenChild(Dialog& child) {
    if (!IsOpen() || child.IsOpen()) return false;
    child.SetParent(this);
    // Linked and listed before open, so code that runs while the window is created already sees a
    // document of this frame.
    child.mdiFrame_ = this;
    child.child_ = true;
    children_.push_back(&child);
    if (!child.open(false)) {
        children_.erase(std::remove(children_.begin(), children_.end(), &child), children_.end());
        child.mdiFrame_ = nullptr;
        child.child_ = false;
        return false;
    }
    activate(&child, true);
    return true;
}

int MdiFrame::ActiveIndex() const {
    const auto at = std::find(children_.begin(), children_.end(), active_);
    return at == children_.end() ? -1 : int(at - children_.begin());
}

bool MdiFrame::ActivateChild(Dialog& child) {
    if (child.mdiFrame_ != this) return false;
    activate(&child, true);
    return true;
}

bool MdiFrame::UserActivateChild(int index) {
    if (index < 0 || index >= int(children_.size())) return false;
    return UserActivateChild(*children_[size_t(index)]);
}

bool MdiFrame::UserActivateChild(Dialog& child) {
    if (!IsOpen() || child.mdiFrame_ != this) return false;
    activate(&child, true);
    dispatchDone();
    return true;
}

bool MdiFrame::UserActivateNext(bool forward) {
    const int n = int(children_.size());
    if (n < 2) return false;
    // Going back is n - 1 steps forward: among three, from 0, (0 + 2) % 3 gives 2. No active
    // document counts as index 0.
    const int at = std::max(ActiveIndex(), 0);
    return UserActivateChild((at + (forward ? 1 : n - 1)) % n);
}

void MdiFrame::SetTitle(const std::string& title) {
    title_ = title;
    refresh();
}

// Closes the last opened first. The loop relies on DestroyWindow leading to childClosed, which
// shortens children_; without that it would not end.
void MdiFrame::OnDestroy() {
    while (!children_.empty()) children_.back()->DestroyWindow();
}

void MdiFrame::activate(Dialog* child, bool tellBackend) {
    // Taken before active_ is overwritten. Reactivating the current document can still reach the
    // backend, but skips refresh and OnChildActivated.
    const bool changed = child != active_;
    active_ = child;
    if (child) {
        recent_.erase(std::remove(recent_.begin(), recent_.end(), child), recent_.end());
        recent_.push_back(child);
        if (tellBackend && IsOpen()) Loop()->GetBackend().ActivateChild(*this, *child);
    }
    if (!changed) return;
    refresh();
    if (IsOpen()) OnChildActivated(child);
}

void MdiFrame::childClosed(Dialog& child) {
    children_.erase(std::remove(children_.begin(), children_.end(), &child), children_.end());
    recent_.erase(std::remove(recent_.begin(), recent_.end(), &child), recent_.end());
    // The document activated before it takes its place.
    if (active_ == &child) activate(recent_.empty() ? nullptr : recent_.back(), true);
    // Needed when an inactive document closes: activate does not run then, yet the Window menu
    // must drop its item and renumber the rest.
    refresh();
}

void MdiFrame::childRenamed(Dialog&) {
    refresh();
}

void MdiFrame::refresh() {
    const std::vector<MenuSpec>& wanted =
        active_ && !active_->Template().menu.empty() ? active_->Template().menu : Template().menu;
    // Compared with base_ rather than Menu(), because Menu() also carries the Window items put in
    // below.
    if (!sameMenu(wanted, base_)) {
        base_ = wanted;
        SetMenu(base_);
    }
    if (windowFirst_ != 0) {
        std::vector<MenuSpec> items;
        // Ids 100 to 108 leave room for 9 documents; a tenth stays open but gets no item.
        const size_t most = size_t(windowLast_ - windowFirst_) + 1;
        for (size_t i = 0; i < children_.size() && i < most; ++i)
            items.push_back(
                {windowFirst_ + int(i), "&" + std::to_string(i + 1) + " " + children_[i]->Caption(),
                 1, unsigned(CheckItem) | (children_[i] == active_ ? unsigned(Checked) : 0u)});
        if (items.empty()) items.push_back({windowFirst_, noDocument_, 1, Disabled});
        std::vector<MenuSpec> shown;
        for (const MenuSpec& m : Menu())
            if (m.depth == 1 && m.id >= windowFirst_ && m.id <= windowLast_) shown.push_back(m);
        const bool same =
            std::equal(items.begin(), items.end(), shown.begin(), shown.end(),
                       [](const MenuSpec& a, const MenuSpec& b) {
                           return a.id == b.id && a.text == b.text && a.style == b.style;
                       });
        if (!same) ReplaceMenuItems(windowFirst_, windowLast_, items);
    }
    const std::string caption = active_ ? title_ + " - [" + active_->Caption() + "]" : title_;
    if (caption != Caption()) SetCaption(caption);
}

} // namespace vkui
