// The retained state of one control. Setting state from code never notifies the owner; the
// Dialog's User* actions are what a user does, and they notify as the controls would.
#pragma once

#include "Template.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vkui {

class Painter;

// Notification codes, numbered as the controls number them.
enum Notify : int {
    Clicked = 0,
    SelChange = 1,       // combo box and list box
    DropDown = 7,        // combo box: its list opened
    CloseUp = 8,         // combo box: its list closed
    SelEndOk = 9,        // combo box
    ComboEditChange = 5, // an editable combo box's field was typed in
    EditChange = 0x300,
    Scroll = 0x114, // trackbar or up-down moved by the user
    NmClick = -2,
    NmDblClick = -3,
    NmRClick = -5,
    NmCustomDraw = -12,
    NmReleasedCapture = -16,
    LvnColumnClick = -108, // list view: a column's header was clicked (the column in subItem)
    TreeSelChanged = -402,
    TabSelChange = -551,
    ItemChanged = -101, // list view: a row's check box changed
    // tree: an item is about to expand or collapse (item; subItem TreeExpand or TreeCollapse)
    TreeItemExpanding = -454,
};
enum TreeAction : int { TreeCollapse = 1, TreeExpand = 2 };

// A control whose look and behaviour are the program's own: it paints through a Painter and
// gets the mouse; no toolkit in it.
class CustomControl {
public:
    virtual ~CustomControl() = default;
    virtual void Paint(Painter& painter, int width, int height) = 0;
    // A button press (button 1 left, 2 right) or release at a point; true when it needs a
    // repaint.
    virtual bool Mouse(int /*x*/, int /*y*/, int /*button*/, bool /*down*/) { return false; }
    // The pointer moved while the left button is held (also outside the control, which holds
    // the mouse from the press to the release); true when it needs a repaint.
    virtual bool MouseMove(int /*x*/, int /*y*/) { return false; }
    // The control gained or lost the keyboard focus; true when it needs a repaint.
    virtual bool Focus(bool /*gained*/) { return false; }
    // While it has the focus: a key went down or up (virtual-key code), a character was typed,
    // the wheel turned (120 a notch, positive away from the user). True when the control used
    // it (it is then repainted and goes no further); false lets the window handle it.
    virtual bool Key(int /*key*/, bool /*down*/, bool /*ctrl*/) { return false; }
    virtual bool Char(int /*ch*/, bool /*ctrl*/) { return false; }
    virtual bool Wheel(int /*delta*/) { return false; }
};

struct Item {
    std::string text;
    intptr_t data = 0;
    int parent = -1;                // tree: index of the parent item
    std::vector<std::string> cells; // list view: texts of the columns after the first
    int check = -1;                 // list view: the row's check box (-1 none)
    std::string tip;                // tab strip: the tab's tool tip
    int image = -1;                 // list view: the row's image in the control's image lists
    bool selected = false;          // list view: chosen (several may be, with MultiSelect)
    int selectedImage = -1;         // tree: the image while the item is selected
    bool expanded = false;          // tree: its children show
    bool hasChildren = false;       // tree: shows an expand button even with no children yet
    bool highlighted = false;       // tab strip: the tab is drawn highlighted
};

// A small picture of an image list: rows of RGB pixels, magenta (255, 0, 255) transparent.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // width * height * 3 bytes
};

// How a list view shows its rows (numbered as the list view's styles).
enum class ListStyle : int { Icon = 0, Report = 1, SmallIcon = 2, List = 3 };
const char* ListStyleName(ListStyle style);
// The image lists of a list view.
enum class ImageSize : int { Large = 0, Small = 1 };

struct Column {
    std::string heading;
    int width = 80;
    int align = 0; // 0 left, 1 centre, 2 right
};

class Control {
public:
    explicit Control(const ControlSpec& spec);

    const ControlSpec& Spec() const { return spec_; }
    int Id() const { return spec_.id; }
    Kind GetKind() const { return spec_.kind; }
    unsigned StyleBits() const { return spec_.style; }

    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    int Check() const { return check_; }
    void SetCheck(int state);
    bool Enabled() const { return enabled_; }
    void Enable(bool on);
    bool Visible() const { return visible_; }
    void Show(bool on);

    // Combo box, list box, tab strip, tree and list view rows.
    const std::vector<Item>& Items() const { return items_; }
    int Count() const { return int(items_.size()); }
    int AddItem(const std::string& text, intptr_t data = 0);
    int InsertItem(int index, const std::string& text, intptr_t data = 0);
    bool DeleteItem(int index);
    void Clear();
    intptr_t ItemData(int index) const;
    bool SetItemData(int index, intptr_t data);
    std::string ItemText(int index, int column = 0) const;
    bool SetItemText(int index, int column, const std::string& text);
    // List view: the row's check box (0 or 1; -1 removes it).
    bool SetItemCheck(int index, int state);
    // Tab strip: the tip shown while the pointer rests on a tab.
    bool SetItemTip(int index, const std::string& tip);
    // Tab strip: a tab drawn highlighted (marked, not chosen).
    bool SetItemHighlight(int index, bool on);
    bool ItemHighlighted(int index) const;
    int Selection() const { return sel_; }
    // -1: none. An editable combo box shows the chosen item's text in its field.
    void SetSelection(int index);
    // Combo box: its list is open (the backend says so).
    bool DroppedDown() const { return dropped_; }
    void SetDroppedDown(bool open) { dropped_ = open; }
    int TopIndex() const { return top_; }
    void SetTopIndex(int index);
    // Tree: a child of parent (-1 a root).
    int AddTreeItem(int parent, const std::string& text, intptr_t data = 0);

    // List view columns.
    const std::vector<Column>& Columns() const { return columns_; }
    void AddColumn(const Column& column);
    void ClearColumns();

    // Trackbar, up-down and progress bar.
    int Pos() const { return pos_; }
    void SetPos(int pos);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);

    // The tip shown while the pointer rests on the control (empty: none).
    const std::string& ToolTip() const { return tip_; }
    void SetToolTip(const std::string& tip) { tip_ = tip; }

    CustomControl* Custom() const { return custom_; }
    void SetCustom(CustomControl* custom);
    void Invalidate() { ++version_; }

    // Changes since the backend last looked.
    unsigned Version() const { return version_; }

    // List view: rows chosen together. Selection() is the first chosen row; SetSelection
    // chooses that one row alone.
    bool ItemSelected(int index) const;
    bool SetItemSelected(int index, bool on);
    std::vector<int> SelectedItems() const;
    bool SetItemImage(int index, int image);
    ListStyle View() const { return view_; }
    void SetView(ListStyle style);
    // Asks the list to line its icons up on the grid; the count of requests so far.
    void Arrange();
    unsigned Arranged() const { return arranged_; }
    void SetImageList(ImageSize size, std::vector<Picture> images);
    // Tree items: images (the small image list), expanded, an expand button before children.
    bool SetTreeItemImages(int index, int image, int selectedImage);
    bool SetExpanded(int index, bool on);
    bool Expanded(int index) const;
    bool SetHasChildren(int index, bool on);
    const std::vector<Picture>& Images(ImageSize size) const { return images_[int(size)]; }

private:
    ListStyle view_ = ListStyle::Report;
    unsigned arranged_ = 0;
    std::vector<Picture> images_[2];

    ControlSpec spec_;
    std::string text_;
    int check_ = 0;
    bool enabled_;
    bool visible_;
    std::vector<Item> items_;
    std::vector<Column> columns_;
    int sel_ = -1;
    int top_ = 0;
    bool dropped_ = false;
    int pos_ = 0, min_ = 0, max_ = 100;
    CustomControl* custom_ = nullptr;
    std::string tip_;
    unsigned version_ = 1;
};

} // namespace vkui
