#include "CCustomButton.h"
#include "ModelBackend.h"
#include "RasterPainter.h"

#include <gtest/gtest.h>

using namespace vkui;
namespace colors = buttoncolors;

namespace {

constexpr int kId = 1001, kW = 40, kH = 40;
constexpr Rgb kRed{200, 0, 0}, kGreen{0, 160, 0}, kBlue{0, 0, 200};

// A strip of three 8 x 8 icons: a red, a green and a blue square, each with a border of button
// face that is transparent.
Bitmap Strip() {
    std::vector<std::string> rows(8, std::string(24, '.'));
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) rows[y][x] = 'r', rows[y][8 + x] = 'g', rows[y][16 + x] = 'b';
    return Bitmap::FromRows(rows, {{'r', kRed}, {'g', kGreen}, {'b', kBlue}});
}

struct Owner {
    UiDriver ui;
    Dialog dialog{DialogTemplate{0,
                                 "Owner",
                                 100,
                                 60,
                                 "MS Sans Serif",
                                 8,
                                 {{kId, Kind::Custom, "", 5, 5, 27, 27, 0}},
                                 false,
                                 {}}};
    std::vector<int> clicks; // the check state at each command the owner received
    Owner() {
        dialog.Create();
        dialog.On(kId, Clicked, [this] { clicks.push_back(button.GetCheck()); });
    }
    void Attach(unsigned style) {
        ASSERT_TRUE(button.Attach(dialog, kId, style));
        button.SetClientSize(kW, kH);
    }
    void Press(int x = 20, int y = 20) { button.Mouse(x, y, 1, true); }
    void Release(int x = 20, int y = 20) { button.Mouse(x, y, 1, false); }
    RasterPainter Paint() {
        RasterPainter p(kW, kH);
        dialog.At(kId).Custom()->Paint(p, kW, kH);
        return p;
    }
    CCustomIconButton button;
};

} // namespace

TEST(CCustomButton, ClicksCycleTheCheckByStyleAndNotifyOncePerClick) {
    const struct {
        unsigned style;
        std::vector<int> checks; // after each of four clicks
    } cases[] = {
        {CCustomButton::AutoCheckBox, {1, 0, 1, 0}},    {CCustomButton::CheckBox, {1, 0, 1, 0}},
        {CCustomButton::AutoThreeState, {1, 3, 0, 1}},  {CCustomButton::ThreeState, {1, 3, 0, 1}},
        {CCustomButton::AutoRadioButton, {1, 1, 1, 1}}, {CCustomButton::RadioButton, {0, 0, 0, 0}},
        {CCustomButton::PushButton, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Owner o;
        o.Attach(c.style);
        for (int i = 0; i < 4; ++i) {
            o.Press();
            o.Release();
        }
        EXPECT_EQ(o.clicks, c.checks) << "style " << c.style;
        EXPECT_EQ(o.button.GetState() & CCustomButton::FocusBit, CCustomButton::FocusBit);
        EXPECT_FALSE(o.button.Tracking());
    }
}

TEST(CCustomButton, ReleasingOutsideSendsNothingAndLeavesTheButtonRaised) {
    Owner o;
    o.Attach(CCustomButton::AutoCheckBox);
    ASSERT_TRUE(o.button.SetBitmap(Strip(), 1, 8, 8));
    o.Press();
    EXPECT_EQ(o.button.GetState() & CCustomButton::Pushed, CCustomButton::Pushed);
    EXPECT_TRUE(o.Paint().Is(8, 8, colors::kShadow)); // sunken: the frame's top-left is dark
    o.button.MouseMove(50, 20);
    EXPECT_EQ(o.button.GetState() & CCustomButton::Pushed, 0);
    o.button.MouseMove(20, 20); // back inside: pushed again
    EXPECT_EQ(o.button.GetState() & CCustomButton::Pushed, CCustomButton::Pushed);
    o.button.MouseMove(-1, 20);
    o.Release(-1, 20);
    EXPECT_TRUE(o.clicks.empty());
    EXPECT_EQ(o.button.GetCheck(), 0);
    EXPECT_FALSE(o.button.Tracking());
    EXPECT_TRUE(o.Paint().Is(8, 8, colors::kHighlight)); // raised
    // A disabled button takes no press.
    o.dialog.EnableItem(kId, false);
    o.Press();
    o.Release();
    EXPECT_TRUE(o.clicks.empty());
}

TEST(CCustomButton, ButtonMessagesSetTheStateWord) {
    Owner o;
    o.Attach(CCustomButton::AutoThreeState);
    o.button.SetCheck(2);
    EXPECT_EQ(o.button.GetState(), CCustomButton::Indeterminate);
    o.button.SetCheck(1);
    EXPECT_EQ(o.button.GetCheck(), 3);
    o.button.SetCheck(0); // the indeterminate bit stays
    EXPECT_EQ(o.button.GetCheck(), 2);
    o.Press();
    o.button.SetState(CCustomButton::Checked); // ends the press
    EXPECT_FALSE(o.button.Tracking());
    EXPECT_EQ(o.button.GetState(), CCustomButton::Checked);
    o.Release();
    EXPECT_TRUE(o.clicks.empty());
    o.button.Click(); // from code, like a user's click
    EXPECT_EQ(o.clicks, std::vector<int>{3});
    // Losing the focus ends a press.
    o.Press();
    o.button.Focus(false);
    EXPECT_FALSE(o.button.Tracking());
    EXPECT_EQ(o.button.GetState() & (CCustomButton::Pushed | CCustomButton::FocusBit), 0);
}

TEST(CCustomButton, APlainButtonLeavesTheControlToTheDialog) {
    UiDriver ui;
    Dialog d(DialogTemplate{0,
                            "Owner",
                            100,
                            60,
                            "MS Sans Serif",
                            8,
                            {{kId, Kind::CheckBox, "Loop", 5, 5, 40, 10, 0}},
                            false,
                            {}});
    d.Create();
    int clicks = 0;
    d.On(kId, Clicked, [&] { ++clicks; });
    CCustomButton plain;
    ASSERT_TRUE(plain.Attach(d, kId, CCustomButton::AutoCheckBox));
    EXPECT_EQ(d.At(kId).Custom(), nullptr);
    EXPECT_FALSE(plain.Mouse(5, 5, 1, true));
    plain.Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(plain.GetCheck(), 1);
    plain.SetCheck(0);
    EXPECT_EQ(d.IsChecked(kId), 0);
    EXPECT_FALSE(plain.Attach(d, 99));
}

TEST(CCustomIconButton, BitmapStripKeepsTheChosenImageOnly) {
    const struct {
        int image;
        bool one;
        int count;
        Rgb centre; // what the middle of the icon shows
    } cases[] = {{2, true, 1, kGreen},
                 {1, true, 1, kRed},
                 {5, false, 3, colors::kMenu},
                 {0, false, 3, colors::kMenu}};
    for (const auto& c : cases) {
        Owner o;
        o.Attach(CCustomButton::AutoCheckBox);
        EXPECT_EQ(o.button.SetBitmap(Strip(), c.image, 8, 8), c.one) << c.image;
        EXPECT_EQ(o.button.ImageCount(), c.count);
        const RasterPainter p = o.Paint();
        EXPECT_TRUE(p.Is(20, 20, c.centre)) << c.image;
        if (!c.one) {
            EXPECT_TRUE(p.Is(8, 8, colors::kMenu)) << "no frame either";
        }
    }
    Owner o;
    o.Attach(CCustomButton::AutoCheckBox);
    EXPECT_FALSE(o.button.SetBitmap(Strip(), 1, 0, 8));
    EXPECT_FALSE(o.button.SetBitmap(Strip(), 1, 30, 8)); // wider than the strip
    EXPECT_EQ(o.button.ImageCount(), 0);
}

TEST(CCustomIconButton, DrawingStates) {
    // The icon is 8 x 8 at 16..24 in a 40 x 40 button: the frame at 8..32, the checked field
    // at 13..27, the focus dots at 11..29.
    Owner o;
    o.Attach(CCustomButton::AutoCheckBox);
    ASSERT_TRUE(o.button.SetBitmap(Strip(), 3, 8, 8));
    RasterPainter p = o.Paint();
    EXPECT_TRUE(p.Is(0, 0, colors::kMenu));
    EXPECT_TRUE(p.Is(8, 8, colors::kHighlight)); // raised
    EXPECT_TRUE(p.Is(31, 31, colors::kShadow));
    EXPECT_TRUE(p.Is(20, 20, kBlue));
    EXPECT_TRUE(p.Is(16, 16, colors::kMenu)); // the icon's border is transparent
    EXPECT_TRUE(p.Is(14, 14, colors::kMenu)); // not checked: no field
    EXPECT_TRUE(p.Is(11, 11, colors::kMenu)); // no focus

    o.button.SetCheck(1);
    o.button.Focus(true);
    p = o.Paint();
    EXPECT_TRUE(p.Is(14, 14, colors::kHighlight)); // the checked field
    EXPECT_TRUE(p.Is(13, 13, colors::kShadow));    // with its sunken edge
    EXPECT_TRUE(p.Is(16, 16, colors::kHighlight)); // seen through the icon's border
    EXPECT_TRUE(p.Is(20, 20, kBlue));
    EXPECT_TRUE(p.Is(11, 11, colors::kFocus));
    EXPECT_TRUE(p.Is(12, 11, colors::kMenu)); // dotted

    // Disabled: the icon greyed, no checked field; enabling it marks it for a repaint at once.
    const unsigned before = o.dialog.At(kId).Version();
    o.button.OnEnable(false);
    EXPECT_GT(o.dialog.At(kId).Version(), before);
    p = o.Paint();
    EXPECT_TRUE(p.Is(20, 20, colors::kShadow));
    EXPECT_TRUE(p.Is(23, 23, colors::kHighlight)); // the emboss, one pixel down and right
    EXPECT_TRUE(p.Is(14, 14, colors::kMenu));
    const unsigned disabled = o.dialog.At(kId).Version();
    o.button.OnEnable(true);
    EXPECT_GT(o.dialog.At(kId).Version(), disabled);
    EXPECT_TRUE(o.Paint().Is(20, 20, kBlue));
}
