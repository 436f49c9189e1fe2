/*
 * Runs a slider with its labels, the decibel conversion and the text entry dialog on the model
 * backend. The slider tests build a fresh Page, set a range, then compare the trackbar's position
 * with the label and the value read back. The dialog test queues a callback that plays the user,
 * then opens the dialog and looks at the text that is left.
 */
#include "SliderBuddyCtrl.h"
#include "CEditDialog.h"
#include "ModelBackend.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vkui;

namespace {

enum { IdcSlider = 10, IdcValue = 11, IdcMin = 12, IdcMax = 13, IdcExtra = 14 };

// A page with one slider, its three labels and a control enabled with it.
struct Page {
    // Declared first, the driver is there before the dialog is made and is destroyed after it.
    UiDriver ui;
    Dialog page{DialogTemplate{0,
                               "Page",
                               200,
                               100,
                               "MS Sans Serif",
                               8,
                               {{IdcSlider, Kind::Trackbar, "", 5, 5, 100, 15, 0},
                                {IdcValue, Kind::Static, "", 110, 5, 30, 8, 0},
                                {IdcMin, Kind::Static, "", 5, 22, 20, 8, 0},
                                {IdcMax, Kind::Static, "", 85, 22, 20, 8, 0},
                                {IdcExtra, Kind::Button, "Reset", 150, 5, 40, 14, 0}},
                               false,
                               {}}};
    SliderBuddyCtrl slider;
    // The dialog is created before Bind looks up its controls. A constructor cannot use
    // ASSERT_TRUE, which returns from the function, hence EXPECT_TRUE.
    Page() {
        page.Create();
        EXPECT_TRUE(slider.Bind(&page, IdcSlider, IdcValue, IdcMin, IdcMax));
    }
    int Pos() { return page.At(IdcSlider).Pos(); }
    std::string Label() { return page.ItemText(IdcValue); }
    // Moves the trackbar behind the slider's back, so GetValue has to work from the thumb's
    // position.
    void Move(int pos) { page.At(IdcSlider).SetPos(pos); }
};

} // namespace

// On the linear scale 0..2 in 20 steps, one step is 0.1: 0.5 stands at 5 and position 7 is 0.7. On
// the logarithmic scale 1..1000 in 3 steps, one step is a factor of 10: 100 stands at 2 and
// position 1 is 10. The range labels differ too: a linear scale shows its end values, a
// logarithmic one shows 0 and the number of steps.
TEST(SliderBuddyCtrl, PositionsAndValuesOnBothScales) {
    const struct {
        bool log;
        float lo, hi;
        int steps;
        float initial;
        unsigned precision;
        int pos;           // where the initial value puts the thumb
        const char* label; // what the value label then shows
        int probe;         // a position, and its value
        float value;
        const char* minLabel;
        const char* maxLabel;
    } cases[] = {
        {false, 0, 2, 20, 0.5f, 2, 5, "0.50", 7, 0.7f, "0.00", "2.00"},
        {false, 0, 1, 10, 3, 1, 10, "1.0", 3, 0.3f, "0.0", "1.0"}, // clamped before it is shown
        {false, 10, 0, 10, 10, 0, 0, "10", 10, 0, "10", "0"},      // the scale runs backwards
        {false, -5, 5, 10, -2.4f, 1, 3, "-2.4", 6, 1, "-5.0", "5.0"},
        {true, 0.1f, 10, 100, 1, 2, 50, "1.00", 50, 1, "0.00", "100.00"},
        {true, 0, 10, 100, 0.1f, 2, 0, "0.10", 100, 10, "0.00", "100.00"}, // 0 stands for 0.1
        {true, -0.1f, -10, 100, 1, 2, 50, "1.00", 0, 0.1f, "0.00", "100.00"},
        {true, 1, 1000, 3, 100, 0, 2, "100", 1, 10, "0", "3"},
    };
    // A new page for each row keeps the range and precision of one case out of the next.
    for (const auto& c : cases) {
        Page p;
        const bool set =
            c.log ? p.slider.SetLogRange(c.lo, c.hi, c.steps, 5, c.initial, c.precision)
                  : p.slider.SetLinearRange(c.lo, c.hi, c.steps, 5, c.initial, c.precision);
        ASSERT_TRUE(set) << c.lo << ".." << c.hi;
        EXPECT_EQ(p.page.At(IdcSlider).Max(), c.steps);
        // The thumb takes whole steps while the label keeps the value: -2.4 on -5..5 in 10 steps
        // lies at 2.6, so the thumb goes to 3 and the label still reads "-2.4".
        EXPECT_EQ(p.Pos(), c.pos) << c.lo << ".." << c.hi << " " << c.initial;
        EXPECT_EQ(p.Label(), c.label) << c.lo << ".." << c.hi;
        p.Move(c.probe);
        EXPECT_NEAR(p.slider.GetValue(), c.value, 1e-5) << c.lo << ".." << c.hi << " @" << c.probe;
        ASSERT_TRUE(p.slider.UpdateRangeLabels(&p.page));
        EXPECT_EQ(p.page.ItemText(IdcMin), c.minLabel);
        EXPECT_EQ(p.page.ItemText(IdcMax), c.maxLabel);
    }
}

TEST(SliderBuddyCtrl, RefusedRangesLeaveTheSliderAsItWas) {
    Page p;
    ASSERT_TRUE(p.slider.SetLinearRange(0, 2, 20, 1, 0.5f, 2));
    // The rows have equal ends, no steps and no ticks, in that order.
    const struct {
        float lo, hi;
        int steps, ticks;
    } refused[] = {{1, 1, 10, 1}, {0, 1, 0, 1}, {0, 1, 10, 0}};
    // The refused calls pass the value 0 and precision 3, unlike the accepted 0.5 and 2, so a
    // range taken over in part would show in the checks below.
    for (const auto& r : refused) {
        EXPECT_FALSE(p.slider.SetLinearRange(r.lo, r.hi, r.steps, r.ticks, 0, 3));
        EXPECT_FALSE(p.slider.SetLogRange(r.lo, r.hi, r.steps, r.ticks, 0, 3));
    }
    EXPECT_FALSE(p.slider.Logarithmic());
    EXPECT_EQ(p.slider.Precision(), 2);
    EXPECT_EQ(p.page.At(IdcSlider).Max(), 20);
    EXPECT_EQ(p.Pos(), 5);
    EXPECT_FLOAT_EQ(p.slider.GetValue(), 0.5f);
    // A precision above 9 keeps the one before.
    ASSERT_TRUE(p.slider.SetLinearRange(0, 2, 20, 1, 0.5f, 12));
    EXPECT_EQ(p.slider.Precision(), 2);
}

TEST(SliderBuddyCtrl, LabelsShowNoNegativeZeroAndValuesWithoutAPlaceStayOnTheScale) {
    Page p;
    ASSERT_TRUE(p.slider.SetLinearRange(-1, 1, 20, 1, 0, 3));
    // The value rounds to zero at three decimals, where plain formatting would keep the sign and
    // give "-0.000".
    ASSERT_TRUE(p.slider.SetValue(-0.0000001f));
    EXPECT_EQ(p.Label(), "0.000");
    // The thumb and the label part here: 0.5 on -1..1 in steps of 0.1 is position 15, while the
    // label shows the integer passed in.
    ASSERT_TRUE(p.slider.SetValueShowInt(0.5f, 42));
    EXPECT_EQ(p.Label(), "42");
    EXPECT_EQ(p.Pos(), 15);
    // 1.25 is exact in binary and lies halfway between 1.2 and 1.3; the tie goes to the even
    // digit.
    ASSERT_TRUE(p.slider.FormatLabel(&p.page.At(IdcMin), 1.25f, 1));
    EXPECT_EQ(p.page.ItemText(IdcMin), "1.2");
    EXPECT_FALSE(p.slider.FormatLabel(nullptr, 1));
    EXPECT_FALSE(p.slider.UpdateRangeLabels(&p.page, -2));
    EXPECT_FALSE(p.slider.UpdateRangeLabels(nullptr));
    // Far outside the range, and no number at all: the trackbar keeps the thumb on its scale.
    p.slider.SetPosition(1e30f);
    EXPECT_EQ(p.Pos(), 20);
    p.slider.SetPosition(-1e30f);
    EXPECT_EQ(p.Pos(), 0);
    ASSERT_TRUE(p.slider.SetLogRange(0.1f, 10, 100, 1, 1, 2));
    p.slider.SetPosition(-3); // no logarithm
    EXPECT_EQ(p.Pos(), 0);
}

TEST(SliderBuddyCtrl, EnableGreysTheTrackbarItsLabelsAndTheExtraControlsAtOnce) {
    Page p;
    // Only the button needs naming here; the labels are known from Bind.
    p.slider.SetExtraControls(&p.page, {IdcExtra});
    ASSERT_TRUE(p.slider.Enable(false));
    for (int id : {IdcSlider, IdcValue, IdcMin, IdcMax, IdcExtra})
        EXPECT_FALSE(p.page.At(id).Enabled()) << id;
    ASSERT_TRUE(p.slider.Enable(true));
    for (int id : {IdcSlider, IdcValue, IdcMin, IdcMax, IdcExtra})
        EXPECT_TRUE(p.page.At(id).Enabled()) << id;
}

TEST(SliderBuddyCtrl, AnUnboundSliderRefusesEverything) {
    Page p;
    SliderBuddyCtrl s;
    EXPECT_FALSE(s.Bind(&p.page, 99, IdcValue));       // no trackbar
    EXPECT_FALSE(s.Bind(&p.page, IdcValue, IdcValue)); // a label is not a trackbar
    EXPECT_FALSE(s.Bind(&p.page, IdcSlider, 99));      // no value label
    // A second object that never saw a Bind, so the refusals below do not depend on the failed
    // attempts above.
    SliderBuddyCtrl none;
    EXPECT_FALSE(none.SetLinearRange(0, 1, 10, 1, 0, 0));
    EXPECT_FALSE(none.SetValue(1));
    EXPECT_FALSE(none.Enable(true));
    EXPECT_EQ(none.GetValue(), 0);
}

// The factor is 10 to the power of level / 20: -6 gives 10^-0.3, about 0.501187.
TEST(DecibelsToGain, LevelsToFactors) {
    const float cases[][2] = {{0, 1}, {20, 10}, {-20, 0.1f}, {-6, 0.501187f}};
    for (const auto& c : cases) EXPECT_NEAR(DecibelsToGain(c[0]), c[1], 1e-5) << c[0];
}

TEST(CEditDialog, OkTakesTheTypedTextCancelAndEscapeKeepTheGivenOne) {
    UiDriver ui;
    CEditDialog edit;
    edit.SetCaption("Source name");
    edit.SetText("Source 1");
    std::string caption, shown;
    // Queued before DoModal, which returns only once the dialog is closed; the callback therefore
    // has to end with a click or key that closes it.
    ui.OnNextModal([&](Dialog& d) {
        caption = d.Caption();
        shown = d.ItemText(CEditDialog::IdcText);
        d.UserType(CEditDialog::IdcText, "Drums left");
        d.UserClick(IdCancel);
    });
    EXPECT_EQ(edit.DoModal(), IdCancel);
    EXPECT_EQ(caption, "Source name");
    EXPECT_EQ(shown, "Source 1");
    // The typed text is dropped on Cancel, so the same object can be opened again with the text it
    // was given.
    EXPECT_EQ(edit.GetText(), "Source 1");

    ui.OnNextModal([&](Dialog& d) {
        d.UserType(CEditDialog::IdcText, "Drums left");
        d.UserKey(KeyEscape);
    });
    EXPECT_EQ(edit.DoModal(), IdCancel);
    EXPECT_EQ(edit.GetText(), "Source 1");

    // Enter is OK; an empty text is a text like any other.
    for (const char* typed : {"Drums left", ""}) {
        // Capturing typed by reference is fine, as DoModal runs the callback within the same pass
        // of the loop.
        ui.OnNextModal([&](Dialog& d) {
            d.UserType(CEditDialog::IdcText, typed);
            d.UserKey(KeyEnter);
        });
        EXPECT_EQ(edit.DoModal(), IdOk);
        EXPECT_EQ(edit.GetText(), typed);
    }
}
