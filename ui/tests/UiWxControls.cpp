// The toolkit backend's controls and window states for its tests: an up-down with its buddy
// field, an upright slider, a drawing with filled polygons, the keyboard focus given by the
// program, a list box taller than a row with a top row of the program's, and a tool window that
// stays on top, shows an icon and is locked and unlocked from the main window.
#include "Dialog.h"
#include "Painter.h"
#include "Pictures.h"
#include "Program.h"

#include <cstdio>
#include <functional>
#include <string>

using namespace vkui;

namespace {

enum : int {
    IdcCount = 10,
    IdcCountSpin = 11,
    IdcLevel = 12,
    IdcDrawing = 13,
    IdcName = 14,
    IdcLock = 15,
    IdcFocusCount = 17,
    IdcNote = 18,
    IdcPress = 21,
    IdcRows = 22,
};

// A triangle and a diamond on white: the triangle pure red, the diamond an outline only.
class Shapes : public CustomControl {
public:
    void Paint(Painter& p, int w, int h) override {
        p.FillRect(0, 0, w, h, {255, 255, 255});
        p.Polygon({{2, h - 2}, {w / 2, 2}, {w - 2, h - 2}}, {255, 0, 0}, true);
        p.Polygon(
            {{w / 2, h / 2}, {w / 2 + 6, h / 2 + 6}, {w / 2, h / 2 + 12}, {w / 2 - 6, h / 2 + 6}},
            {0, 0, 255}, false);
    }
};

// A 16 x 16 picture: a green square with a transparent border.
Picture icon() {
    std::vector<std::string> rows(16, std::string(16, '.'));
    for (int y = 2; y < 14; ++y) rows[size_t(y)].replace(2, 12, 12, 'g');
    return PictureFromRows(rows, {{'g', {0, 160, 0}}});
}

class Tool : public Dialog {
public:
    Tool()
        : Dialog({0,
                  "Tool",
                  80,
                  40,
                  "MS Sans Serif",
                  8,
                  {{IdcPress, Kind::Button, "Press", 0, 0, 80, 40, Fill}},
                  false,
                  {}}) {
        On(IdcPress, Clicked, [this] {
            std::printf("pressed %d\n", ++presses_);
            if (pressed) pressed(presses_);
        });
    }
    std::function<void(int)> pressed;

protected:
    bool OnInitDialog() override {
        SetIcon(icon());
        SetTopmost(true);
        MoveWindow(700, 0);
        return true;
    }

private:
    int presses_ = 0;
};

class Main : public Dialog {
public:
    explicit Main(Tool& tool)
        : Dialog({0,
                  "Controls sample",
                  220,
                  130,
                  "MS Sans Serif",
                  8,
                  {{IdcCount, Kind::Edit, "", 5, 5, 30, 12, Digits},
                   {IdcCountSpin, Kind::UpDown, "", 36, 5, 12, 14, Buddy},
                   {IdcLevel, Kind::Trackbar, "", 90, 5, 20, 100, Vertical},
                   {IdcDrawing, Kind::Custom, "", 120, 5, 60, 50, 0},
                   {IdcName, Kind::Edit, "", 5, 30, 50, 12, 0},
                   {IdcLock, Kind::Button, "Lock", 120, 70, 50, 14, 0},
                   {IdcFocusCount, Kind::Button, "Focus", 120, 90, 50, 14, 0},
                   {IdcNote, Kind::Static, "", 5, 110, 90, 8, 0},
                   {IdcRows, Kind::ListBox, "", 5, 48, 60, 40, Notify}},
                  false,
                  {}}),
          tool_(tool) {
        On(IdcCountSpin, Scroll, [this] { std::printf("spin %d\n", At(IdcCountSpin).Pos()); });
        On(IdcLevel, Scroll, [this] { std::printf("level %d\n", At(IdcLevel).Pos()); });
        On(IdcLock, Clicked, [this] {
            tool_.EnableWindow(!tool_.IsWindowEnabled());
            std::printf("tool enabled %d\n", int(tool_.IsWindowEnabled()));
            SetItemText(IdcNote, tool_.IsWindowEnabled() ? "unlocked" : "locked");
        });
        On(IdcFocusCount, Clicked, [this] {
            GotoDlgCtrl(IdcCount);
            SetItemText(IdcNote, "focus given");
        });
        tool_.pressed = [this](int n) { SetItemText(IdcNote, "pressed " + std::to_string(n)); };
    }
    ~Main() override { tool_.pressed = nullptr; }

protected:
    bool OnInitDialog() override {
        At(IdcCountSpin).SetRange(1, 9);
        At(IdcCountSpin).SetPos(5);
        SetItemText(IdcCount, "5");
        At(IdcLevel).SetRange(0, 100);
        At(IdcLevel).SetPos(50);
        At(IdcDrawing).SetCustom(&shapes_);
        SetIcon(icon());
        // Twenty rows, a few shown: the program asks for row 5 on top and chooses row 6.
        Control& rows = At(IdcRows);
        for (int i = 0; i < 20; ++i) rows.AddItem("row " + std::to_string(i), i);
        rows.SetSelection(6);
        rows.SetTopIndex(5);
        SetFocus(IdcName);
        return true;
    }

private:
    Tool& tool_;
    Shapes shapes_;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    UiOptions options;
    std::string error;
    if (!ParseUiOptions(args, options, error)) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return RunUi(options, "ui_wx_controls", [] {
        Tool tool;
        tool.Create();
        Main main(tool);
        const int r = main.DoModal();
        std::printf("result %d\n", r);
        tool.DestroyWindow();
        return 0;
    });
}
