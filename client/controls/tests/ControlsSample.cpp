// A window with the scene editor's controls on the toolkit: an icon toggle, a slider with its
// labels, and a button that opens the text entry dialog. Each command it gets is printed.
#include "CCustomButton.h"
#include "CEditDialog.h"
#include "Program.h"
#include "SliderBuddyCtrl.h"

#include <cstdio>

using namespace vkui;

namespace {

// The ids count up from 1001, so IdcValue is 1003, IdcMax 1005 and IdcState 1006. The window test
// uses these numbers: add new ids at the end.
enum { IdcToggle = 1001, IdcSlider, IdcValue, IdcMin, IdcMax, IdcState, IdcName };

// A speaker: a dark box with a cone.
Bitmap Speaker() {
    // The grid is 16 by 16, the icon size that OnInitDialog passes to SetBitmap; the dots have no
    // colour in the table.
    return Bitmap::FromRows(
        {"................", "..........##....", ".........#o#....", "........#oo#....",
         "..#####.#oo#....", "..#ooo##ooo#..#.", "..#ooo#oooo#.#..", "..#ooo#oooo#.#..",
         "..#ooo#oooo#.#..", "..#ooo#oooo#.#..", "..#ooo##ooo#..#.", "..#####.#oo#....",
         "........#oo#....", ".........#o#....", "..........##....", "................"},
        {{'#', {0, 0, 0}}, {'o', {30, 90, 200}}});
}

// The constructor registers the command handlers, and OnInitDialog ties the member controls to the
// dialog's items. The handlers capture this, so the object must stay where it is.
class SampleDialog : public Dialog {
public:
    SampleDialog()
        : Dialog({0,
                  "Controls sample",
                  160,
                  90,
                  "MS Sans Serif",
                  8,
                  {{IdcToggle, Kind::Custom, "", 10, 10, 40, 40, 0},
                   {IdcSlider, Kind::Trackbar, "", 60, 8, 90, 20, 0},
                   {IdcValue, Kind::Static, "", 100, 28, 30, 8, 0},
                   {IdcMin, Kind::Static, "", 60, 28, 30, 8, 0},
                   {IdcMax, Kind::Static, "", 130, 28, 25, 8, 0},
                   {IdcState, Kind::Static, "", 10, 55, 60, 8, 0},
                   {IdcName, Kind::Button, "Name...", 60, 45, 50, 14, 0},
                   {IdOk, Kind::Button, "OK", 100, 70, 50, 14, DefaultButton}},
                  false,
                  {}}) {
        // The check has already changed when the command arrives, so GetCheck gives the new state.
        On(IdcToggle, Clicked, [this] {
            std::printf("clicked %d check=%d\n", IdcToggle, toggle_.GetCheck());
            std::fflush(stdout);
            SetItemText(IdcState, toggle_.GetCheck() ? "on" : "off");
        });
        // Writing the value back brings the value label in line with the moved thumb.
        On(IdcSlider, Scroll, [this] { slider_.SetValue(slider_.GetValue()); });
        // Any result other than IdOk leaves name_ as it was.
        On(IdcName, Clicked, [this] {
            CEditDialog edit(this);
            edit.SetCaption("Name");
            edit.SetText(name_);
            if (edit.DoModal() == IdOk) name_ = edit.GetText();
            std::printf("name %s\n", name_.c_str());
        });
    }

protected:
    bool OnInitDialog() override {
        toggle_.Attach(*this, IdcToggle, CCustomButton::AutoCheckBox);
        toggle_.SetBitmap(Speaker(), 1, 16, 16);
        slider_.Bind(this, IdcSlider, IdcValue, IdcMin, IdcMax);
        // Two decades over 100 steps make 50 steps each, so the initial 1 stands at position 50.
        // Bind comes first, as an unbound slider refuses a range.
        slider_.SetLogRange(0.1f, 10, 100, 10, 1, 2);
        slider_.UpdateRangeLabels(this, 0);
        return true;
    }

private:
    CCustomIconButton toggle_;
    SliderBuddyCtrl slider_;
    std::string name_ = "Source 1";
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    UiOptions options;
    std::string error;
    // Bad options end the program with 2 before any window opens.
    if (!ParseUiOptions(args, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return RunUi(options, "controls_sample", [] {
        SampleDialog d;
        std::printf("result %d\n", d.DoModal());
        return 0;
    });
}
