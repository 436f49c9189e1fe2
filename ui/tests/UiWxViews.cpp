// A frame with the views and bars of the dialog layer, for the toolkit backend's tests driven by
// real X input: a list view that takes several rows, switched between its four view styles.
#include "Dialog.h"
#include "PopupMenu.h"
#include "Program.h"

#include <cstdio>

using namespace vkui;

namespace {

// Runs one modal window that reports what a user or script does to it, as lines on standard output
// and text in the status bar. main parses the options and gives RunUi a body that opens the
// dialog. The constructor builds the window from a template and registers handlers by command or
// control id; OnInitDialog later fills the list and the tree. Opening or folding the tree's folder
// sets a flag, and the whole tree is rebuilt from that flag.
enum : int {
    IdList = 10,
    IdTree = 11,
    // The four view commands must stay consecutive and in the order of the styles array in the
    // Views constructor, which registers them as CmdIcon + i.
    CmdIcon = 100,
    CmdSmall,
    CmdList,
    CmdReport,
    CmdArrange,
    CmdLock = 200,
    CmdMark,
    CmdOpen = 300,
    CmdByName,
    CmdBySize,
    CmdRemove,
    // Equals 16, the number that scripts choose and that the "sys 16" line shows.
    CmdAbout = 0x10,
};

// A square of one colour with a dark frame, magenta outside a circle.
Picture icon(int size, unsigned char r, unsigned char g, unsigned char b) {
    // Three bytes per pixel, row by row from the top: size 16 takes 768 bytes.
    Picture p{size, size, std::vector<unsigned char>(size_t(size * size * 3))};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Doubled offsets keep the centre exact between two pixels when size is even: for size
            // 16, x = 0 gives -15 and x = 15 gives 15.
            const int dx = 2 * x - size + 1, dy = 2 * y - size + 1;
            // For size 16 the corner gives 225 + 225 = 450, above 256, so it is outside; x = 0, y
            // = 7 gives 225 + 1 = 226, so it is inside.
            const bool in = dx * dx + dy * dy <= size * size;
            unsigned char* px = &p.rgb[size_t((y * size + x) * 3)];
            px[0] = in ? r : 255;
            px[1] = in ? g : 0;
            px[2] = in ? b : 255;
        }
    return p;
}

DialogTemplate frame() {
    DialogTemplate t;
    t.id = 1;
    t.caption = "Views sample";
    t.pixels = true;
    t.w = 420;
    t.h = 260;
    // The list ends at 300 and the tree starts at 304. The strip between them is bare background,
    // where a test right-clicks for the system menu.
    t.controls = {{IdList, Kind::ListView, "", 0, 0, 300, 260, MultiSelect},
                  {IdTree, Kind::Tree, "", 304, 0, 116, 260}};
    t.menu = {{0, "&View", 0},
              {CmdIcon, "Large Icons", 1, 0, "Shows the rows as large icons"},
              {CmdSmall, "Small Icons", 1, 0, "Shows the rows as small icons"},
              {CmdList, "List"},
              {CmdReport, "Details"},
              {0, ""},
              {CmdArrange, "Arrange"},
              {CmdMark, "&Mark\tCtrl+D", 1, 0, "Marks the window"}};
    return t;
}

class Views : public Dialog {
public:
    Views() : Dialog(frame()) {
        const ListStyle styles[] = {ListStyle::Icon, ListStyle::SmallIcon, ListStyle::List,
                                    ListStyle::Report};
        // Each handler copies its style into s, because the styles array is gone once the
        // constructor returns.
        for (int i = 0; i < 4; ++i)
            On(CmdIcon + i, Clicked, [this, s = styles[i]] { At(IdList).SetView(s); });
        On(CmdArrange, Clicked, [this] { At(IdList).Arrange(); });
        // The Icons tool has the same id as the Large Icons menu item, so the handler registered
        // above serves both.
        SetToolBar({{CmdLock, "Lock", 0, CheckItem, "Keeps the rows as they are"},
                    {0, ""},
                    {CmdIcon, "Icons", 1, 0, "Shows the rows as large icons"}},
                   {icon(16, 40, 90, 200), icon(16, 200, 60, 40)});
        SetStatusPanes({-1, 120});
        // Pane 0 holds this resting text, which an item's help replaces while it is highlighted.
        // Pane 1 takes the lock and mark messages.
        SetStatusText(0, "Ready");
        SetAccelerator(KeyCtrl | 'D', CmdMark);
        // The check state has already changed when the handler runs: the first click on Lock
        // reports "locked".
        On(CmdLock, Clicked,
           [this] { SetStatusText(1, ToolChecked(CmdLock) ? "locked" : "unlocked"); });
        // The folder fills itself when it opens and empties when it closes.
        On(IdTree, TreeItemExpanding, [this] {
            const bool open = CurrentNotify().subItem == TreeExpand;
            // Only item 0, the folder itself, can set the flag; a collapse clears it.
            folderOpen_ = open && CurrentNotify().item == 0;
            showTree();
        });
        On(CmdMark, Clicked, [this] {
            SetStatusText(1, "marked");
            std::printf("mark %d\n", ++marks_);
            // Output sent to a file is buffered in blocks; flushing lets a reader see the line
            // while the window is still open.
            std::fflush(stdout);
        });
        // A row's menu, with a submenu, a check mark, a disabled item and help texts.
        On(IdList, NmRClick, [this] {
            // Read before the menu opens, so the printed row stays the clicked one even if another
            // notification arrives meanwhile.
            const int row = CurrentNotify().item;
            // Holds the chosen item's id, or 0 after a cancel: cancelling on row 3 prints "popup 0
            // (row 3)". The level numbers build the submenu: the two level 2 items go under "Sort
            // &by", and "Remove" returns to level 1.
            const int chosen =
                TrackPopupMenu(this, {{CmdOpen, "&Open", 1, 0, "Opens the row"},
                                      {0, ""},
                                      {0, "Sort &by"},
                                      {CmdByName, "&Name", 2, CheckItem | Checked, "By name"},
                                      {CmdBySize, "&Size", 2, CheckItem, "Sorts by size"},
                                      {CmdRemove, "Remove", 1, Disabled}});
            std::printf("popup %d (row %d)\n", chosen, row);
            std::fflush(stdout);
        });
        // The system menu's entries pop up on the window's background.
        AddSysMenuItem(0, "");
        AddSysMenuItem(CmdAbout, "&About views...");
        OnSysCommand(CmdAbout, [] {
            std::printf("sys %d\n", int(CmdAbout));
            std::fflush(stdout);
        });
        On(IdList, NmClick, [this] {
            std::string rows;
            // Each number brings its own leading space, so rows 0 and 2 print as "chosen 0 2".
            for (int r : At(IdList).SelectedItems()) rows += " " + std::to_string(r);
            std::printf("chosen%s (clicked %d)\n", rows.c_str(), CurrentNotify().item);
            std::fflush(stdout);
        });
    }

private:
    void showTree() {
        Control& tree = At(IdTree);
        // Must be read before Clear drops the items. Only the folder's selection is restored; a
        // selected child is not.
        const bool chosen = tree.Selection() == 0; // the folder stays chosen
        tree.Clear();
        const int root = tree.AddTreeItem(-1, "Waves");
        tree.SetTreeItemImages(root, 0, 1);
        // Keeps the expand button on a folded folder, which has no child items at that time.
        // Without it there would be nothing to open.
        tree.SetHasChildren(root, true);
        tree.SetExpanded(root, folderOpen_);
        if (chosen) tree.SetSelection(root);
        // A folded folder stays empty; the next expand notification sets the flag and comes back
        // here to add the children.
        if (!folderOpen_) return;
        for (const char* name : {"Music", "Voices"})
            tree.SetTreeItemImages(tree.AddTreeItem(root, name), 1, 1);
    }
    int marks_ = 0;
    bool folderOpen_ = false;

protected:
    bool OnInitDialog() override {
        Control& list = At(IdList);
        // Two pictures in each size, so the image index i % 2 set below is valid in both large and
        // small icon views.
        list.SetImageList(ImageSize::Large, {icon(32, 40, 90, 200), icon(32, 200, 60, 40)});
        list.SetImageList(ImageSize::Small, {icon(16, 40, 90, 200), icon(16, 200, 60, 40)});
        list.AddColumn({"Name", 160, 0});
        list.AddColumn({"Size", 80, 2});
        At(IdTree).SetImageList(ImageSize::Small, {icon(16, 40, 90, 200), icon(16, 200, 60, 40)});
        showTree();
        const char* names[] = {"alpha.wav", "beta.wav", "gamma.wav", "delta.wav", "epsilon.wav"};
        for (int i = 0; i < 5; ++i) {
            list.AddItem(names[i]);
            // Sizes run from 1000 to 5000; row 2, "gamma.wav", gets "3000".
            list.SetItemText(i, 1, std::to_string(1000 * (i + 1)));
            list.SetItemImage(i, i % 2);
        }
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    UiOptions options;
    std::string error;
    if (!ParseUiOptions(args, options, error)) return 2;
    return RunUi(options, "ui_wx_views", [] {
        Views views;
        const int r = views.DoModal();
        std::printf("result %d\n", r);
        return 0;
    });
}
