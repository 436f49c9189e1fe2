// Two windows for the layout check's test: a clean one, whose controls cover each other only
// where they are meant to (a group and what it frames, a tab control and its contents and page,
// an up-down and its buddy, a control hidden behind another), then a faulty one, with a clipped
// label, a clipped button, two buttons over each other, a label past the window's edge and a
// page over a button.
#include "Dialog.h"
#include "Program.h"

#include <cstdio>
#include <utility>

using namespace vkui;

namespace {

DialogTemplate cleanWindow() {
    return {1,
            "Clean layout",
            200,
            120,
            "MS Sans Serif",
            8,
            {{10, Kind::Group, "Options", 5, 5, 90, 40, 0},
             {11, Kind::CheckBox, "Loud", 12, 17, 60, 10, 0},
             {12, Kind::Edit, "", 12, 29, 30, 12, 0},
             {13, Kind::UpDown, "", 40, 29, 10, 12, Buddy},
             {14, Kind::Tab, "", 100, 5, 95, 60, 0},
             {15, Kind::Static, "On a tab", 108, 30, 60, 8, 0},
             {16, Kind::Button, "Hidden", 5, 50, 50, 14, Hidden},
             {17, Kind::Button, "Shown", 5, 50, 50, 14, 0},
             {18, Kind::Radio, "", 5, 70, 10, 10, GroupStart},
             {19, Kind::Radio, "", 15, 70, 10, 10, GroupStart},
             {30, Kind::Combo, "", 5, 85, 90, 60, 0},
             {IdOk, Kind::Button, "OK", 145, 100, 50, 14, DefaultButton}},
            false,
            {}};
}

DialogTemplate faultyWindow() {
    return {2,
            "Faulty layout",
            150,
            80,
            "MS Sans Serif",
            8,
            {{20, Kind::Static, "A label much longer than its room", 5, 5, 40, 8, 0},
             {21, Kind::Button, "First", 5, 20, 50, 14, 0},
             {22, Kind::Button, "Second", 30, 25, 50, 14, 0},
             {23, Kind::Button, "Far too long a caption", 5, 45, 30, 14, 0},
             {24, Kind::Static, "Past the edge", 120, 65, 60, 8, 0},
             {30, Kind::Combo, "", 5, 62, 40, 60, 0},
             {IdOk, Kind::Button, "OK", 95, 45, 50, 14, DefaultButton}},
            false,
            {}};
}

DialogTemplate page() {
    return {
        3,     "Page", 70, 16, "MS Sans Serif", 8, {{30, Kind::Static, "Paged", 2, 2, 40, 8, 0}},
        false, {}};
}

// A window with a page at (x, y).
class Paged : public Dialog {
public:
    Paged(DialogTemplate t, int x, int y) : Dialog(std::move(t)), page_(page()), x_(x), y_(y) {
        page_.SetParent(this);
    }

protected:
    bool OnInitDialog() override {
        // the clean window's drop-down shows a short choice, the faulty one's a long one
        Control& choices = At(30);
        choices.AddItem("Short");
        choices.AddItem("A choice far longer than its box");
        choices.SetSelection(Template().id == 1 ? 0 : 1);
        return page_.CreateChild(x_, y_);
    }

private:
    Dialog page_;
    int x_, y_;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    UiOptions options;
    std::string error;
    if (!ParseUiOptions(args, options, error)) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return RunUi(options, "ui_wx_layout", [] {
        Paged clean(cleanWindow(), 108, 42);
        std::printf("clean %d\n", clean.DoModal());
        Paged faulty(faultyWindow(), 90, 40);
        std::printf("faulty %d\n", faulty.DoModal());
        return 0;
    });
}
