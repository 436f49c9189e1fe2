// Dialog templates as data: one row per control (id, kind, text, place and size in dialog
// units, style), the caption, the size and the font that fixes the dialog units.
#pragma once

#include <string>
#include <vector>

namespace vkui {

enum class Kind {
    Static,
    Button,
    CheckBox,
    Radio,
    Group,
    Edit,
    Combo, // drop-down list
    ListBox,
    Trackbar,
    Tab,
    Tree,
    ListView,
    Progress,
    Custom,
    UpDown, // a pair of arrows that step a position within a range
};

enum Style : unsigned {
    Disabled = 0x1,
    Hidden = 0x2,
    DefaultButton = 0x4,
    Notify = 0x8,      // a list box reports selection changes
    PushLike = 0x10,   // a check box drawn as a toggle button
    ThreeState = 0x20, // a check box with the indeterminate state
    AlignRight = 0x40,
    AlignCenter = 0x80,
    Sunken = 0x100,
    Digits = 0x200,     // an edit that takes digits only
    GroupStart = 0x400, // starts a new radio group
    Fill = 0x800,       // fills the window's client area
    ReadOnly = 0x1000,
    Checked = 0x2000,      // a menu item with its check mark
    CheckItem = 0x4000,    // a menu item that shows a check mark when checked
    Editable = 0x8000,     // a combo box with an edit field: its text is the field's
    MultiSelect = 0x10000, // a list view whose user may choose several rows
    Highlighted = 0x20000, // read back from a shown menu: the item under the highlight
    Buddy = 0x40000,       // an up-down whose buddy is the control before it: it shows the position
    Vertical = 0x80000,    // a trackbar standing upright, its minimum at the top
};

// Standard command ids.
enum : int { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

struct ControlSpec {
    int id = 0;
    Kind kind = Kind::Static;
    std::string text;
    int x = 0, y = 0, w = 0, h = 0;
    unsigned style = 0;
};

// A menu row: depth 0 is a drop-down of the bar (or, with an id, a command on the bar itself),
// depth 1 an item in the last drop-down; id 0 with depth 1 is a separator, or with a text the
// head of a submenu whose items are the rows below it of depth 2 (and so on). Style: Disabled,
// Checked, CheckItem.
struct MenuSpec {
    int id = 0;
    std::string text;
    int depth = 1;
    unsigned style = 0;
    std::string help; // shown in the status bar while the item is highlighted
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int w = 0, h = 0;
    std::string font = "MS Sans Serif";
    int pointSize = 8;
    std::vector<ControlSpec> controls;
    bool pixels = false; // sizes in pixels (a frame window) instead of dialog units
    std::vector<MenuSpec> menu;
};

const char* KindName(Kind kind);

} // namespace vkui
