// The spinner on the model backend: stepping, wrapping, limits, typing, the edit field's keys,
// the wheel and the accelerating repeat of a held arrow button on the driver's clock.
#include "CSpinnerCtrl.h"
#include "Dialog.h"
#include "ModelBackend.h"
#include "Painter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace editor;

namespace {

// The arguments of Setup that vary between rows; the table test passes fixed values for the
// others.
struct SetupArgs {
    int mode, precision;
    double value, minimum, maximum, step;
    bool wrap;
};

// One row: set up a spinner, run act on it, then compare the outcome. A row that leaves shown null
// skips the check of the text.
struct Case {
    const char* name;
    SetupArgs setup;
    std::function<void(CSpinnerCtrl&)> act;
    double value;
    int limit;    // -1 lower, 1 upper, 0 none
    int commands; // commands posted to the owner
    const char* shown = nullptr;
};

void type(CSpinnerCtrl& s, const char* text) {
    for (const char* p = text; *p; ++p) s.OnChar(*p);
}

// Return is taken on its release, while Escape and the arrows go through OnKeyDown.
void enter(CSpinnerCtrl& s) {
    s.OnKeyUp(VkReturn);
}

// Wrapping treats the maximum as the minimum: 350 + 10 gives 0, not 360. Mode 4 multiplies: 2 *
// 1.1 is 2.2, and 2.2 * 0.9 is 1.98. The field's up arrow steps from the value and drops the typed
// 7, so 5 becomes 6. Escape puts back the text "3.14", and the value follows it, losing the
// further decimals of 3.14159. A wheel turn of -240 is two notches of three steps by 2: five steps
// reach -10, and the sixth marks the limit and still sends a command.
const Case kCases[] = {
    {"up to the maximum marks no limit",
     {1, 0, 9, 0, 10, 1, false},
     [](CSpinnerCtrl& s) { s.Increment(1); },
     10,
     0,
     1},
    {"a further up marks the upper limit",
     {1, 0, 9, 0, 10, 1, false},
     [](CSpinnerCtrl& s) { s.Increment(1), s.Increment(1); },
     10,
     1,
     2},
    {"wrap upwards from 350",
     {1, 0, 350, 0, 360, 10, true},
     [](CSpinnerCtrl& s) { s.Increment(1); },
     0,
     0,
     1},
    {"wrap downwards from 0",
     {1, 0, 0, 0, 360, 10, true},
     [](CSpinnerCtrl& s) { s.Decrement(1); },
     350,
     0,
     1},
    {"stepping down to zero leaves no residue",
     {2, 2, 0.03, -1, 1, 0.01, false},
     // 0.03 - 0.01 leaves 0.00999...: the next step lands on exactly 0
     [](CSpinnerCtrl& s) { s.Decrement(1), s.Decrement(1); },
     0.0,
     0,
     2,
     "0.00"},
    {"mode 4 steps by a factor",
     {4, 2, 2, 0, 100, 0.1, false},
     [](CSpinnerCtrl& s) { s.Increment(1); },
     2.2,
     0,
     1},
    {"mode 4 down from 2.2",
     {4, 2, 2.2, 0, 100, 0.1, false},
     [](CSpinnerCtrl& s) { s.Decrement(1); },
     1.98,
     0,
     1},
    {"typing rounds in mode 2",
     {2, 2, 0, 0, 100, 1, false},
     [](CSpinnerCtrl& s) { type(s, "12.347"), enter(s); },
     12.35,
     0,
     1,
     "12.35"},
    {"typing keeps every decimal in mode 1",
     {1, 2, 0, 0, 100, 1, false},
     [](CSpinnerCtrl& s) { type(s, "12.347"), enter(s); },
     12.347,
     0,
     1,
     "12.35"},
    {"a typed value beyond the range is clamped",
     {1, 0, 5, 0, 100, 1, false},
     [](CSpinnerCtrl& s) { type(s, "500"), enter(s); },
     100,
     1,
     1},
    {"a typed value is clamped, never wrapped",
     {1, 0, 5, 0, 100, 1, true},
     [](CSpinnerCtrl& s) { type(s, "500"), enter(s); },
     100,
     0,
     1},
    {"a letter in a numeric field changes nothing",
     {1, 0, 5, 0, 100, 1, false},
     [](CSpinnerCtrl& s) { type(s, "x"), enter(s); },
     5,
     0,
     0},
    {"escape restores the text it opened with",
     {2, 2, 3.14159, 0, 100, 1, false},
     [](CSpinnerCtrl& s) { type(s, "42"), s.OnKeyDown(VkEscape); },
     3.14,
     0,
     1},
    {"the edit field's up arrow steps",
     {1, 0, 5, 0, 100, 1, false},
     [](CSpinnerCtrl& s) { type(s, "7"), s.OnKeyDown(VkUp), enter(s); },
     6,
     0,
     1},
    {"letters in mode 3 become the minimum to z",
     {3, 0, 60, 5, 50, 1, false},
     [](CSpinnerCtrl& s) { s.Increment(1); },
     98,
     0,
     1,
     "b"},
    {"a typed letter in mode 3 is its own code",
     {3, 0, 97, 97, 122, 1, false},
     [](CSpinnerCtrl& s) { type(s, "q"), enter(s); },
     'q',
     0,
     1,
     "q"},
    {"a wheel notch steps the lines of the setting",
     {0, 0, 0, -10, 10, 1, false},
     [](CSpinnerCtrl& s) { s.OnMouseWheel(120); },
     3,
     0,
     3},
    {"a wheel notch down",
     {0, 0, 0, -10, 10, 2, false},
     [](CSpinnerCtrl& s) { s.OnMouseWheel(-240); },
     -10,
     -1,
     6},
};

} // namespace

TEST(Spinner, CasesFromTheTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The 3 is the number of steps per wheel notch, which the wheel rows count on.
        CSpinnerCtrl s(3);
        int commands = 0;
        // Hooked up before Setup, so a command sent by Setup itself would be counted and fail the
        // row.
        s.notify = [&](CSpinnerCtrl&) { ++commands; };
        const SetupArgs& u = c.setup;
        ASSERT_TRUE(s.Setup(u.mode, u.precision, u.value, 0, u.minimum, u.maximum, u.step, false,
                            "", 12, u.wrap));
        c.act(s);
        // Each action has to leave the edit field closed, whether it was opened or not.
        EXPECT_FALSE(s.Editing());
        EXPECT_NEAR(s.Value(), c.value, 1e-9);
        // The tolerance above would let a tiny residue pass, so zero is compared exactly.
        if (c.value == 0) {
            EXPECT_EQ(s.Value(), 0.0); // exactly, no residue
        }
        EXPECT_EQ(s.Limit(), c.limit);
        EXPECT_EQ(commands, c.commands);
        if (c.shown) {
            EXPECT_EQ(s.FormatValue(true), c.shown);
        }
    }
}

TEST(Spinner, SetupRefusesAnUnknownModeAndClampsTheRest) {
    CSpinnerCtrl s(3);
    ASSERT_TRUE(s.Setup(1, 1, 5, 0, 0, 10, 1, true, " m", 12, false));
    // The refused call passes 7 and no unit; the value 5 and the unit " m" must survive it.
    EXPECT_FALSE(s.Setup(5, 0, 7, 0, 0, 10, 1, false, "", 12, false));
    EXPECT_EQ(s.Value(), 5);
    EXPECT_EQ(s.FormatValue(true), "5.0 m");
    // Ends swapped, the step made positive and no wider than the range.
    ASSERT_TRUE(s.Setup(0, 3, 50, 99, 10, 0, -20, false, "", 12, false));
    // The step -20 becomes 20 and is then cut to the range's width of 10. The value 50 is clamped
    // to 10, which marks the upper limit, and the default 99 is clamped as well. Mode 0 drops the
    // precision of 3.
    EXPECT_EQ(s.Minimum(), 0);
    EXPECT_EQ(s.Maximum(), 10);
    EXPECT_EQ(s.Step(), 10);
    EXPECT_EQ(s.Precision(), 0);
    EXPECT_EQ(s.Value(), 10);
    EXPECT_EQ(s.Limit(), 1);
    EXPECT_EQ(s.Default(), 10);
    ASSERT_TRUE(s.Setup(3, 0, 60, 0, 5, 50, 1.7, false, "", 12, false));
    // Mode 3 replaces the range 5..50 by the codes of 'a' to 'z', raises 60 to 97 and turns the
    // step 1.7 into 1.
    EXPECT_EQ(s.Minimum(), 97);
    EXPECT_EQ(s.Maximum(), 122);
    EXPECT_EQ(s.Step(), 1);
    EXPECT_EQ(s.Value(), 97);
}

TEST(Spinner, TypingOpensTheFieldWithTheKeyAlone) {
    CSpinnerCtrl s(3);
    ASSERT_TRUE(s.Setup(1, 1, 5, 0, 0, 100, 1, true, " dB", 12, false));
    // The first key replaces the text instead of adding to it, and the saved text leaves out the
    // unit " dB".
    s.OnChar('7');
    ASSERT_TRUE(s.Editing());
    EXPECT_EQ(s.Edit()->Text(), "7");
    EXPECT_EQ(s.Edit()->SavedText(), "5.0");
    // Tab takes the typed value as Return does, and the exit key can still be read after the field
    // has closed.
    s.OnKeyUp(VkTab);
    EXPECT_FALSE(s.Editing());
    EXPECT_EQ(s.Edit()->ExitKey(), VkTab);
    EXPECT_EQ(s.Value(), 7);
    // A click in the text selects it all; a backspace opens on the text less its last digit.
    s.OnLButtonDown(5, 5);
    ASSERT_TRUE(s.Editing());
    EXPECT_TRUE(s.Edit()->AllSelected());
    s.OnKillFocus();
    s.OnLButtonUp();
    s.StartEdit(VkBack);
    // The value 7 is shown as "7.0" at one decimal; without its last character that leaves "7.".
    EXPECT_EQ(s.Edit()->Text(), "7.");
}

namespace {

// What the painter drew, by colour, inside a region.
class RecordingPainter : public vkui::Painter {
public:
    struct Stroke {
        int x0, y0, x1, y1;
        vkui::Rgb color;
    };
    void FillRect(int, int, int, int, vkui::Rgb) override {}
    void Line(int x0, int y0, int x1, int y1, vkui::Rgb color) override {
        strokes.push_back({x0, y0, x1, y1, color});
    }
    void Ellipse(int, int, int, int, vkui::Rgb, bool) override {}
    void Text(int, int, const std::string& t, vkui::Rgb color) override {
        texts.push_back(t);
        textColor = color;
    }
    // The colour of the arrow's triangle: its widest row is five pixels across.
    int ArrowColour(int x0, int y0, int x1, int y1) const {
        // Returns the first horizontal stroke whose ends are 4 apart and lie in the region,
        // borders included, with its colour packed as 0xRRGGBB.
        for (const Stroke& s : strokes)
            if (s.y0 == s.y1 && s.x1 - s.x0 == 4 && s.x0 >= x0 && s.x1 <= x1 && s.y0 >= y0 &&
                s.y0 <= y1)
                return s.color.r << 16 | s.color.g << 8 | s.color.b;
        // No such stroke was drawn; -1 differs from all the colours the tests compare with.
        return -1;
    }
    std::vector<Stroke> strokes;
    std::vector<std::string> texts;
    vkui::Rgb textColor;
};

} // namespace

TEST(Spinner, TheArrowAtItsEndIsGreyAndPressedIsBlue) {
    CSpinnerCtrl s(3);
    ASSERT_TRUE(s.Setup(1, 0, 9, 0, 0, 10, 1, false, "", 12, false));
    s.SetClientSize(60, 20);
    // Each call returns a new painter, so strokes of an earlier paint cannot be mistaken for the
    // current ones.
    auto paint = [&] {
        RecordingPainter p;
        s.Paint(p, 60, 20);
        return p;
    };
    // In a client area of 60 by 20 the arrows take the columns from 48 on, up in the upper half
    // and down in the lower.
    EXPECT_EQ(paint().ArrowColour(48, 0, 60, 9), 0x000000);
    s.OnLButtonDown(55, 3); // up: 10, no limit yet
    EXPECT_EQ(paint().ArrowColour(48, 0, 60, 9), 0x0000FF);
    s.OnLButtonUp();
    s.OnLButtonDown(55, 3); // up again: the upper limit
    s.OnLButtonUp();
    // The first press only went from 9 to 10; it takes a step that finds no room to mark the
    // limit.
    EXPECT_EQ(s.Limit(), 1);
    RecordingPainter p = paint();
    EXPECT_EQ(p.ArrowColour(48, 0, 60, 9), 0x646464);
    EXPECT_EQ(p.ArrowColour(48, 10, 60, 20), 0x000000);
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_EQ(p.texts[0], "10");
    // The down arrow was black a moment ago, so its grey now comes from disabling alone.
    s.EnableWindow(false);
    EXPECT_EQ(paint().ArrowColour(48, 10, 60, 20), 0x646464);
}

// A held arrow button on a dialog: the repeat timer is the dialog's, on the driver's clock.
TEST(Spinner, AHeldArrowRepeatsFasterAndFaster) {
    vkui::UiDriver ui;
    vkui::DialogTemplate t;
    t.w = 100;
    t.h = 40;
    t.controls = {{1006, vkui::Kind::Custom, "", 4, 4, 40, 12, 0}};
    vkui::Dialog d(t);
    CSpinnerCtrl s(3);
    ASSERT_TRUE(s.SubclassDlgItem(1006, &d));
    // The dialog receives the timer ticks and has to pass them on, or the held button would step
    // only once.
    d.OnTimer([&](int id) { CSpinnerCtrl::RouteTimer(d, id); });
    std::vector<int64_t> steps;
    // The command's lparam carries a pointer to its sender; the handler notes the driver's time of
    // each step.
    d.OnMessage(kWmCommand, [&](intptr_t wparam, intptr_t lparam) -> intptr_t {
        EXPECT_EQ(wparam, 1006);
        EXPECT_STREQ(reinterpret_cast<CommandSource*>(lparam)->ClassName(), "SPINNERCTRL");
        steps.push_back(ui.Loop().NowMs());
        return 0;
    });
    ASSERT_TRUE(d.Create());
    ASSERT_TRUE(s.Setup(0, 0, 0, 0, 0, 1000, 1, false, "", 12, false));
    EXPECT_EQ(d.ItemText(1006), "0");
    s.OnLButtonDown(59, 2);
    // The clock moves one millisecond at a time, so each step is stamped with the millisecond it
    // was due.
    for (int ms = 0; ms < 880; ms += 1) ui.Advance(1);
    // The press steps at once, then the gaps are 450, 225, 113, 57 and 29 ms, each half the one
    // before, rounded up. The loop stops at 880, before a seventh step.
    EXPECT_EQ(steps, (std::vector<int64_t>{0, 450, 675, 788, 845, 874}));
    s.OnLButtonUp();
    // Half a second is longer than any of the gaps, so a timer still running after the release
    // would add a step.
    ui.Advance(500);
    EXPECT_EQ(steps.size(), 6u);
    EXPECT_EQ(s.Value(), 6);
    EXPECT_EQ(d.ItemText(1006), "6");
}
