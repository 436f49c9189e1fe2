/*
 * Keeps the state of a dialog control without any toolkit: text, flags, items, columns, selection,
 * range and pictures. Changes that affect what is shown raise version_, so code that remembers the
 * last number can tell when its copy is stale. Many setters compare first and leave version_ alone
 * when nothing changes, while others count every call. Items, tree items included, live in one
 * vector and are addressed by position, so inserting and deleting also has to move the selection.
 * Calls with an item index outside the vector change nothing and return false, -1 or an empty
 * value, apart from those that clamp it or clear the selection.
 */
#include "Control.h"

#include <algorithm>

namespace vkui {

// The names are indexed by the enum value, so their order must follow that of Kind, and a new kind
// needs a name at the same place.
const char* KindName(Kind kind) {
    static const char* const names[] = {"static", "button",   "check",    "radio",    "group",
                                        "edit",   "combo",    "listbox",  "trackbar", "tab",
                                        "tree",   "listview", "progress", "custom",   "updown"};
    return names[int(kind)];
}

// The style bits are negative, Disabled and Hidden, so a control with neither starts enabled and
// visible.
Control::Control(const ControlSpec& spec)
    : spec_(spec), text_(spec.kind == Kind::Edit && spec.text.empty() ? "" : spec.text),
      enabled_(!(spec.style & Disabled)), visible_(!(spec.style & Hidden)) {}

void Control::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    ++version_;
}

void Control::SetCheck(int state) {
    // Clamped before the comparison: 5 becomes 2, and setting 5 again is then no change.
    state = std::clamp(state, 0, 2);
    if (state == check_) return;
    check_ = state;
    ++version_;
}

void Control::Enable(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    ++version_;
}

void Control::Show(bool on) {
    if (on == visible_) return;
    visible_ = on;
    ++version_;
}

int Control::AddItem(const std::string& text, intptr_t data) {
    return InsertItem(int(items_.size()), text, data);
}

// The index is clamped, so -4 inserts at the front and one past the end appends; the place used is
// returned. The selection stays on its item: with sel_ 2, inserting at 1 makes it 3. No selection
// (-1) lies below every index and stays.
int Control::InsertItem(int index, const std::string& text, intptr_t data) {
    index = std::clamp(index, 0, int(items_.size()));
    items_.insert(items_.begin() + index, Item{text, data, -1, {}});
    if (sel_ >= index) ++sel_;
    ++version_;
    return index;
}

bool Control::DeleteItem(int index) {
    if (index < 0 || index >= int(items_.size())) return false;
    items_.erase(items_.begin() + index);
    // Deleting the selected item clears the selection instead of passing it to a neighbour. An
    // item above the deleted one moves down by one, and sel_ with it.
    if (sel_ == index)
        sel_ = -1;
    else if (sel_ > index)
        --sel_;
    ++version_;
    return true;
}

void Control::Clear() {
    items_.clear();
    sel_ = -1;
    top_ = 0;
    ++version_;
}

bool Control::SetItemData(int index, intptr_t data) {
    if (index < 0 || index >= int(items_.size())) return false;
    if (items_[size_t(index)].data != data) {
        items_[size_t(index)].data = data;
        ++version_;
    }
    return true;
}

// An item that stores -1 reads the same as a missing one.
intptr_t Control::ItemData(int index) const {
    return index >= 0 && index < int(items_.size()) ? items_[index].data : -1;
}

// Column 0 is the item's own text and column n is cells[n - 1]. Rows may have fewer cells than
// there are columns; the missing ones read as empty.
std::string Control::ItemText(int index, int column) const {
    if (index < 0 || index >= int(items_.size())) return {};
    if (column == 0) return items_[index].text;
    const auto& cells = items_[index].cells;
    return column - 1 < int(cells.size()) ? cells[column - 1] : std::string();
}

bool Control::SetItemCheck(int index, int state) {
    if (index < 0 || index >= int(items_.size())) return false;
    items_[index].check = state;
    ++version_;
    return true;
}

// Leaves version_ as it is, unlike the other item setters.
bool Control::SetItemTip(int index, const std::string& tip) {
    if (index < 0 || index >= int(items_.size())) return false;
    items_[index].tip = tip;
    return true;
}

bool Control::SetItemHighlight(int index, bool on) {
    if (index < 0 || index >= int(items_.size())) return false;
    if (items_[index].highlighted != on) {
        items_[index].highlighted = on;
        ++version_;
    }
    return true;
}

bool Control::ItemHighlighted(int index) const {
    return index >= 0 && index < int(items_.size()) && items_[index].highlighted;
}

bool Control::SetItemText(int index, int column, const std::string& text) {
    if (index < 0 || index >= int(items_.size()) || column < 0) return false;
    Item& item = items_[index];
    if (column == 0) {
        item.text = text;
    } else {
        // Grows the row just far enough: column 3 on a row without cells makes three, with the two
        // before it empty.
        if (int(item.cells.size()) < column) item.cells.resize(column);
        item.cells[column - 1] = text;
    }
    ++version_;
    return true;
}

// An index outside the list means no selection. In an editable combo the text follows the chosen
// item even when the index is unchanged, since the text may have been edited since; clearing the
// selection leaves the text.
void Control::SetSelection(int index) {
    if (index < -1 || index >= int(items_.size())) index = -1;
    if (index >= 0 && spec_.kind == Kind::Combo && (spec_.style & Editable) &&
        text_ != items_[size_t(index)].text) {
        text_ = items_[size_t(index)].text;
        ++version_;
    }
    // Done before the early return below, because several rows can be selected while sel_ holds
    // the first. With rows 1 and 3 selected, choosing 1 must still clear 3.
    if (spec_.kind == Kind::ListView)
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].selected != (int(i) == index)) {
                items_[i].selected = int(i) == index;
                ++version_;
            }
    if (index == sel_) return;
    sel_ = index;
    ++version_;
}

void Control::SetTopIndex(int index) {
    // The inner max keeps the upper limit at 0 for an empty list, as clamp needs limits in order.
    top_ = std::clamp(index, 0, std::max(0, int(items_.size()) - 1));
    ++version_;
}

// A parent must already exist: with two items, parent 2 is out of range and becomes -1. New items
// go at the end, so a parent comes before its children.
int Control::AddTreeItem(int parent, const std::string& text, intptr_t data) {
    items_.push_back(Item{text, data, parent < int(items_.size()) ? parent : -1, {}});
    ++version_;
    return int(items_.size()) - 1;
}

void Control::AddColumn(const Column& column) {
    columns_.push_back(column);
    ++version_;
}

void Control::ClearColumns() {
    columns_.clear();
    ++version_;
}

void Control::SetPos(int pos) {
    pos = std::clamp(pos, min_, std::max(min_, max_));
    if (pos == pos_) return;
    pos_ = pos;
    ++version_;
}

// A maximum below the minimum is raised to it, then the position is pulled inside: 80 in a new
// range of 0 to 50 becomes 50.
void Control::SetRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    pos_ = std::clamp(pos_, min_, max_);
    ++version_;
}

void Control::SetCustom(CustomControl* custom) {
    custom_ = custom;
    ++version_;
}

const char* ListStyleName(ListStyle style) {
    static const char* const names[] = {"icon", "report", "smallicon", "list"};
    // Clamped, so a value outside the enum gives the nearest name rather than reading past the
    // table.
    return names[std::clamp(int(style), 0, 3)];
}

bool Control::ItemSelected(int index) const {
    return index >= 0 && index < int(items_.size()) && items_[size_t(index)].selected;
}

bool Control::SetItemSelected(int index, bool on) {
    if (index < 0 || index >= int(items_.size())) return false;
    if (items_[size_t(index)].selected == on) return true;
    items_[size_t(index)].selected = on;
    // sel_ is worked out again as the lowest selected row: with 1 and 3 selected, deselecting 1
    // moves it to 3.
    const std::vector<int> chosen = SelectedItems();
    sel_ = chosen.empty() ? -1 : chosen.front();
    ++version_;
    return true;
}

std::vector<int> Control::SelectedItems() const {
    std::vector<int> out;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].selected) out.push_back(int(i));
    return out;
}

bool Control::SetItemImage(int index, int image) {
    if (index < 0 || index >= int(items_.size())) return false;
    if (items_[size_t(index)].image != image) {
        items_[size_t(index)].image = image;
        ++version_;
    }
    return true;
}

void Control::SetView(ListStyle style) {
    if (style == view_) return;
    view_ = style;
    ++version_;
}

// A counter rather than a flag, so two requests in a row remain distinct.
void Control::Arrange() {
    ++arranged_;
    ++version_;
}

// A picture needs three bytes per pixel: 2 by 2 takes 12. One that does not fit becomes an empty
// picture instead of being removed, so the image numbers held by items still point to the right
// ones. The sizes are widened before multiplying to avoid int overflow.
void Control::SetImageList(ImageSize size, std::vector<Picture> images) {
    for (Picture& p : images)
        if (p.width <= 0 || p.height <= 0 || p.rgb.size() != size_t(p.width) * size_t(p.height) * 3)
            p = Picture{};
    images_[int(size)] = std::move(images);
    ++version_;
}

bool Control::SetTreeItemImages(int index, int image, int selectedImage) {
    if (index < 0 || index >= int(items_.size())) return false;
    items_[size_t(index)].image = image;
    items_[size_t(index)].selectedImage = selectedImage;
    ++version_;
    return true;
}

bool Control::SetExpanded(int index, bool on) {
    if (index < 0 || index >= int(items_.size())) return false;
    if (items_[size_t(index)].expanded != on) {
        items_[size_t(index)].expanded = on;
        ++version_;
    }
    return true;
}

bool Control::Expanded(int index) const {
    return index >= 0 && index < int(items_.size()) && items_[size_t(index)].expanded;
}

// Kept as a flag of its own, not derived from the items, so a tree item can be marked as having
// children before any are added.
bool Control::SetHasChildren(int index, bool on) {
    if (index < 0 || index >= int(items_.size())) return false;
    if (items_[size_t(index)].hasChildren != on) {
        items_[size_t(index)].hasChildren = on;
        ++version_;
    }
    return true;
}

} // namespace vkui
