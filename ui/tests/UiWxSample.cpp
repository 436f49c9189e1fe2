// A window of every kind the dialog layer has, for the toolkit backend's own test: a property
// sheet whose first page holds a tree, a list view, a progress bar and a custom control, and
// whose second page (created when first shown) holds an edit, a combo box and a button that
// shows a file dialog (the chosen paths, joined by ';', go into the edit).
#include "Painter.h"
#include "Program.h"
#include "Prompter.h"
#include "PropertySheet.h"

#include <cstdio>

using namespace vkui;

namespace {

// Runs a two-page property sheet under the script-driven UI runner and prints lines that a test
// compares. Each page hands its template to the base class and fills its controls by id in
// OnInitDialog. The second page also registers handlers in its constructor; they update its change
// counter and the edit's text, and OnApply prints both. main parses the options and gives RunUi a
// body that shows the sheet modally and prints its result.
class Target : public CustomControl {
public:
    void Paint(Painter& p, int w, int h) override {
        p.FillRect(0, 0, w, h, {240, 240, 255});
        p.Ellipse(w / 4, h / 4, w / 2, h / 2, {200, 30, 30}, true);
        p.Line(0, h / 2, w, h / 2, {0, 0, 0});
        p.Text(2, 2, std::to_string(clicks), {0, 0, 128});
    }
    bool Mouse(int, int, int button, bool down) override {
        // Only a press of button 1 counts. A press of another button still returns true, and a
        // release returns false.
        if (button == 1 && down) ++clicks;
        return down;
    }
    int clicks = 0;
};

class FirstPage : public PropertyPage {
public:
    FirstPage()
        : PropertyPage({0,
                        "Views",
                        200,
                        120,
                        "MS Sans Serif",
                        8,
                        {{10, Kind::Tree, "", 5, 5, 90, 60, 0},
                         {11, Kind::ListView, "", 100, 5, 95, 60, 0},
                         {12, Kind::Progress, "", 5, 70, 90, 10, 0},
                         {13, Kind::Custom, "", 100, 70, 60, 45, 0},
                         {14, Kind::Static, "Views page", 5, 85, 90, 8, 0}},
                        false,
                        {}}) {}

protected:
    bool OnInitDialog() override {
        Control& tree = At(10);
        const int root = tree.AddTreeItem(-1, "Server");
        // AddTreeItem returns the new item's index, which serves as the parent here; -1 above made
        // "Server" a top-level item.
        tree.AddTreeItem(root, "Waves");
        tree.AddTreeItem(root, "Head maps");
        Control& list = At(11);
        list.AddColumn({"Name", 70, 0});
        list.AddColumn({"Size", 50, 2});
        list.AddItem("a.wav");
        // Row 0, column 1: AddItem gave only the first column's text, so the row reads "a.wav",
        // "1024".
        list.SetItemText(0, 1, "1024");
        At(12).SetRange(0, 100);
        At(12).SetPos(60);
        // The control gets a pointer, so the target is a member and lives as long as the page.
        At(13).SetCustom(&target_);
        return true;
    }

private:
    Target target_;
};

class SecondPage : public PropertyPage {
public:
    SecondPage()
        : PropertyPage({0,
                        "Edit",
                        150,
                        60,
                        "MS Sans Serif",
                        8,
                        {{20, Kind::Edit, "", 5, 5, 80, 12, 0},
                         {21, Kind::Combo, "", 5, 22, 80, 60, 0},
                         {22, Kind::Button, "Browse...", 90, 5, 55, 14, 0}},
                        false,
                        {}}) {
        // Counts notifications, not characters: the test types "hello" in one script step and
        // expects a count of 1.
        On(20, EditChange, [this] { ++changes; });
        On(22, Clicked, [this] {
            FileDialogSpec spec;
            spec.title = "Pick files";
            spec.filter = "Text files (*.txt)|*.txt|All files (*.*)|*.*||";
            spec.multiple = true;
            spec.mustExist = true;
            std::string chosen;
            // Paths "/d/b.txt" and "/d/c.dat" become "/d/b.txt;/d/c.dat". After a cancel, chosen
            // stays empty and the edit shows "cancelled".
            if (FileDialog(this, spec))
                for (const std::string& p : spec.paths) chosen += (chosen.empty() ? "" : ";") + p;
            SetItemText(20, chosen.empty() ? "cancelled" : chosen);
        });
    }
    int changes = 0;

protected:
    bool OnInitDialog() override {
        At(21).AddItem("one");
        At(21).AddItem("two");
        // Starts on "two" (index 1), so a script that selects index 0 makes a visible change.
        At(21).SetSelection(1);
        return true;
    }
    void OnApply() override { std::printf("applied %s %d\n", ItemText(20).c_str(), changes); }
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    UiOptions options;
    std::string error;
    if (!ParseUiOptions(args, options, error)) return 2;
    return RunUi(options, "ui_wx_sample", [] {
        FirstPage first;
        SecondPage second;
        // The sheet takes pointers to the pages. They are declared before it and so are destroyed
        // after it.
        PropertySheet sheet("Sample sheet", {&first, &second});
        const int r = sheet.DoModal();
        std::printf("result %d\n", r);
        // The exit code is 0 whatever button closed the sheet; the result can be read only from
        // the printed line.
        return 0;
    });
}
