// The source sheet's pages over a real engine: each control reaching its attribute of the
// current source, the engine's values shown on refresh, and what the pages refuse.
#include "SourcePages.h"
#include "AttributeIds.h"
#include "EditorFixture.h"

#include <cmath>

using namespace editortest;
using namespace sheets;

namespace {

class SourcePagesTest : public EditorTest {
protected:
    // Starts two sources and selects source 1, which leaves source 0 untouched as a comparison.
    // The selection is made before the sheet opens.
    void SetUp() override {
        EditorTest::SetUp();
        Start(2);
        dialog->SelectSource(1);
        ASSERT_TRUE(dialog->UserClick(IdcSrcAdvanced));
        sheet = dialog->Sheet(SheetKind::Source);
        ASSERT_NE(sheet, nullptr);
    }
    // Shows the page of the class and returns it.
    template <class Page> Page& Show() {
        // Finds the page by its type, so tests do not depend on tab positions, and makes it active
        // before handing it out.
        for (int i = 0; i < sheet->PageCount(); ++i)
            if (auto* p = dynamic_cast<Page*>(sheet->Page(i))) {
                EXPECT_TRUE(sheet->SetActivePage(i));
                return *p;
            }
        // Throws because the function must return a reference, and the fatal gtest assertions work
        // only in functions that return void.
        throw std::runtime_error("no such page");
    }
    // Changes the engine behind the page's back, under the engine's lock, so that a test can see
    // whether a refresh picks the value up. The index 1 must match the source selected in SetUp.
    void SetEngine(int attr, float v) {
        CritSecLock lock(engine->GetLock());
        engine->SetFloat(1, attr, v);
    }
    void SetEngineInt(int attr, int v) {
        CritSecLock lock(engine->GetLock());
        engine->SetInt(1, attr, v);
    }
    // Borrowed from the dialog and valid only while the sheet is open, since a closed sheet is
    // destroyed together with its pages.
    CPmblPropertySheet* sheet = nullptr;
};

TEST_F(SourcePagesTest, TheSheetHoldsThePagesInTabOrder) {
    const char* captions[] = {"Gain Model",      "Orbit Axis", "Doppler Processing", "Time Delay",
                              "Filter Priority", "Reflection", "Head Link"};
    ASSERT_GE(sheet->PageCount(), 7);
    // Advances only for pages that are compared. Source Model is skipped wherever it stands, so
    // only the relative order of the others is fixed.
    int t = 0;
    for (int i = 0; i < sheet->PageCount(); ++i) {
        if (sheet->Page(i)->Template().caption == "Source Model") continue;
        EXPECT_EQ(sheet->Page(i)->Template().caption, captions[t++]);
    }
}

TEST_F(SourcePagesTest, ControlsReachTheCurrentSourcesAttributes) {
    struct FloatRow {
        int attr;
        float want;
    };
    auto& gain = Show<AdvSrcFeatPageGainModel>();
    EXPECT_EQ(gain.ItemText(IdcZeroDbMax), "1000.0"); // 10 m in centimetres
    // Values go in as slider positions, not as attribute values: position 75 gives a rolloff of
    // 2.00, while position 500 gives a distance of 500.
    ASSERT_TRUE(gain.UserSelect(IdcRolloff, 75));
    ASSERT_TRUE(gain.UserSelect(IdcZeroDb, 500));
    EXPECT_FLOAT_EQ(EngineFloat(1, vkattr::SrcSpreadingRollOff), 2.0f);
    EXPECT_FLOAT_EQ(EngineFloat(1, vkattr::ZerodBDist), 500.0f);
    EXPECT_EQ(gain.ItemText(IdcRolloffLabel), "2.00");
    EXPECT_FLOAT_EQ(EngineFloat(0, vkattr::SrcSpreadingRollOff), 1.0f) << "only the current source";

    // Panning needs the bypass and manual mode.
    EXPECT_FALSE(gain.UserSelect(IdcPan, 0));
    // The box is the inverse of the attribute: checking the bypass writes Spatialize 0, and
    // clearing it writes 1.
    ASSERT_TRUE(gain.UserClick(IdcBypass));
    EXPECT_EQ(EngineInt(1, vkattr::Spatialize), 0);
    ASSERT_TRUE(gain.UserClick(IdcManual));
    EXPECT_EQ(EngineInt(1, vkattr::SrcLocalizationMode), 2);
    // Position 300 is the centre and 5 steps make 1 dB. Position 200 gives (300 - 200) / 5 = 20 dB
    // toward the left, so the right gain drops to -20 and the left stays at 0. Position 350 gives
    // -10, which lowers the left. The ends, at 60 dB either way, write -200 to the far side
    // instead of -60.
    struct Pan {
        int pos;
        float left, right;
    } pans[] = {{0, 0, -200}, {600, -200, 0}, {300, 0, 0}, {200, 0, -20}, {350, -10, 0}};
    for (const Pan& p : pans) {
        ASSERT_TRUE(gain.UserSelect(IdcPan, p.pos));
        EXPECT_NEAR(EngineFloat(1, vkattr::PanGainLeft), p.left, 1e-3) << p.pos;
        EXPECT_NEAR(EngineFloat(1, vkattr::PanGainRight), p.right, 1e-3) << p.pos;
    }
    ASSERT_TRUE(gain.UserClick(IdcMono));
    EXPECT_EQ(EngineInt(1, vkattr::SrcLocalizationMode), 0);
    EXPECT_FALSE(gain.At(IdcPan).Enabled());
    // Clearing the bypass locks the mode buttons again, so the page is back at the first link of
    // its chain.
    ASSERT_TRUE(gain.UserClick(IdcBypass));
    EXPECT_EQ(EngineInt(1, vkattr::Spatialize), 1);
    EXPECT_FALSE(gain.At(IdcMono).Enabled());

    auto& orbit = Show<AdvSrcFeatPageOrbitAxis>();
    ASSERT_TRUE(orbit.UserSelect(IdcOrbitTilt, 135));
    ASSERT_TRUE(orbit.UserSelect(IdcOrbitTwist, 0));
    ASSERT_TRUE(orbit.UserSelect(IdcOrbitSkew, 30));
    // Tilt and twist run in opposite directions: tilt position 135 gives 135 - 90 = 45 degrees,
    // while twist position 0 gives 90 - 0 = 90. Skew position 30 gives 0.5.
    for (FloatRow r : {FloatRow{vkattr::OrbitTiltDeg, 45},
                       {vkattr::OrbitTwistDeg, 90},
                       {vkattr::OrbitSkew, 0.5f}})
        EXPECT_NEAR(EngineFloat(1, r.attr), r.want, 1e-4) << r.attr;

    auto& doppler = Show<AdvSrcFeatPageDopplerProc>();
    EXPECT_EQ(doppler.At(IdcInterpolator).Count(), 16);
    EXPECT_EQ(doppler.At(IdcInterpolator).ItemText(15), "Lagrange dt2 63");
    // The starting state is read instead of assumed. The loop then clicks twice, to the other
    // state and back, so both directions are tested whatever the engine began with.
    const int enabled = EngineInt(1, vkattr::SrcDopplerEnable);
    EXPECT_EQ(doppler.IsChecked(IdcDoppler), enabled);
    for (int want : {1 - enabled, enabled}) {
        ASSERT_TRUE(doppler.UserClick(IdcDoppler));
        EXPECT_EQ(EngineInt(1, vkattr::SrcDopplerEnable), want);
    }
    // The factor slider takes input only while Doppler is on, so it is switched on here if the
    // loop ended with it off.
    if (!enabled) {
        ASSERT_TRUE(doppler.UserClick(IdcDoppler));
    }
    ASSERT_TRUE(doppler.At(IdcDopplerFactor).Enabled());
    // Slider steps are tenths, so position 25 writes 2.5.
    ASSERT_TRUE(doppler.UserSelect(IdcDopplerFactor, 25));
    EXPECT_NEAR(EngineFloat(1, vkattr::SrcDopplerFactor), 2.5f, 1e-4);
    // The list index itself is the stored value, so the order of the 16 entries must match the
    // engine's numbering.
    ASSERT_TRUE(doppler.UserSelect(IdcInterpolator, 3));
    EXPECT_EQ(EngineInt(1, vkattr::InterpolatorSelection), 3);

    auto& delay = Show<AdvSrcFeatPageTimeDelay>();
    ASSERT_TRUE(delay.UserClick(IdcDelayAbsolute));
    EXPECT_EQ(EngineInt(1, vkattr::TimeDelay), 2);

    auto& reflection = Show<AdvSrcFeatPageReflection>();
    ASSERT_TRUE(reflection.UserSelect(IdcReflection, 100));
    EXPECT_NEAR(EngineFloat(1, vkattr::SrcGroundReflectionGain), 100.0f, 0.01f);
    EXPECT_EQ(reflection.ItemText(IdcReflectionMax), "100.0");

    auto& link = Show<AdvSrcFeatPageHeadLink>();
    // On is stored as 0 and off as -1, so the attribute cannot be read as an ordinary true or
    // false.
    ASSERT_TRUE(link.UserClick(IdcHeadLinkOn));
    EXPECT_EQ(EngineInt(1, vkattr::HeadLink), 0);
    ASSERT_TRUE(link.UserClick(IdcHeadLinkOff));
    EXPECT_EQ(EngineInt(1, vkattr::HeadLink), -1);

    // The filter priority is shown, not edited.
    auto& priority = Show<AdvSrcFeatPageFltPri>();
    EXPECT_FALSE(priority.UserSelect(IdcFilterPriority, 1));
    EXPECT_FALSE(priority.At(3559).Enabled());
}

TEST_F(SourcePagesTest, RefreshShowsTheEnginesValues) {
    auto& gain = Show<AdvSrcFeatPageGainModel>();
    // The bypass and, below, manual mode are set first because the later check that the pan slider
    // is enabled needs both.
    SetEngineInt(vkattr::Spatialize, 0);
    // The reverse of the pan mapping: an attenuated left gain shows as negative and an attenuated
    // right gain as positive. Values beyond the slider's range stop at its ends, so -100 on the
    // left shows -60 and -200 on the right shows 60.
    struct PanRow {
        float left, right, shown;
    } rows[] = {{-10, 0, -10}, {0, -25, 25}, {-100, 0, -60}, {0, -200, 60}};
    SetEngineInt(vkattr::SrcLocalizationMode, 2);
    for (const PanRow& r : rows) {
        // Both gains are written for every row, so nothing is left over from the row before.
        SetEngine(vkattr::PanGainLeft, r.left);
        SetEngine(vkattr::PanGainRight, r.right);
        gain.RefreshFromEngine();
        EXPECT_NEAR(gain.Pan().GetValue(), r.shown, 1e-3) << r.left << " " << r.right;
    }
    EXPECT_TRUE(gain.IsChecked(IdcBypass));
    EXPECT_TRUE(gain.IsChecked(IdcManual));
    EXPECT_TRUE(gain.At(IdcPan).Enabled());
    SetEngineInt(vkattr::SrcLocalizationMode, 5);
    gain.RefreshFromEngine();
    EXPECT_TRUE(gain.IsChecked(IdcStereo));
    EXPECT_FALSE(gain.IsChecked(IdcManual));
    EXPECT_FALSE(gain.At(IdcPan).Enabled());
    SetEngineInt(vkattr::Spatialize, 1);
    gain.RefreshFromEngine();
    EXPECT_FALSE(gain.IsChecked(IdcBypass));
    EXPECT_FALSE(gain.At(IdcStereo).Enabled());

    auto& delay = Show<AdvSrcFeatPageTimeDelay>();
    // The hint about the zero delay distance belongs to the caption only while Corrected is the
    // engine's method; going back to 2 must remove it.
    SetEngineInt(vkattr::TimeDelay, 3);
    delay.RefreshFromEngine();
    EXPECT_TRUE(delay.IsChecked(IdcDelayCorrected));
    EXPECT_EQ(delay.ItemText(IdcDelayCorrected),
              "Corrected [Zero time delay dist. set in Env. Features]");
    SetEngineInt(vkattr::TimeDelay, 2);
    delay.RefreshFromEngine();
    EXPECT_TRUE(delay.IsChecked(IdcDelayAbsolute));
    EXPECT_FALSE(delay.IsChecked(IdcDelayCorrected));
    EXPECT_EQ(delay.ItemText(IdcDelayCorrected), "Corrected");

    // The Doppler list is left alone while it is dropped down.
    auto& doppler = Show<AdvSrcFeatPageDopplerProc>();
    SetEngineInt(vkattr::InterpolatorSelection, 7);
    SetEngineInt(vkattr::SrcDopplerEnable, 0);
    doppler.At(IdcInterpolator).SetDroppedDown(true);
    const int before = doppler.At(IdcInterpolator).Selection();
    doppler.RefreshFromEngine();
    // The list keeps its old entry although the engine already holds 7, so a refresh cannot move
    // the selection under a user who is choosing. The rest of the page still updates, as the
    // disabled factor slider shows.
    EXPECT_EQ(doppler.At(IdcInterpolator).Selection(), before);
    EXPECT_FALSE(doppler.At(IdcDopplerFactor).Enabled());
    doppler.At(IdcInterpolator).SetDroppedDown(false);
    doppler.RefreshFromEngine();
    EXPECT_EQ(doppler.At(IdcInterpolator).Selection(), 7);

    auto& priority = Show<AdvSrcFeatPageFltPri>();
    SetEngineInt(vkattr::FilteringPriority, 2);
    priority.RefreshFromEngine();
    EXPECT_FLOAT_EQ(priority.Priority().GetValue(), 2.0f);

    auto& orbit = Show<AdvSrcFeatPageOrbitAxis>();
    SetEngine(vkattr::OrbitTiltDeg, -30);
    // No direct refresh call here: advancing by one period for each phase completes a whole cycle,
    // so the source sheet's turn comes up whichever phase the timer was in.
    ui.Advance(CMixlaneDlg::kRefreshPeriodMs * CMixlaneDlg::kPhases); // the main window's cycle
    EXPECT_NEAR(orbit.Slider(IdcOrbitTilt).GetValue(), -30, 1e-3);
}

TEST_F(SourcePagesTest, HeadLinkShowsAtTheNextRefreshAndAnyOtherValueIsOff) {
    // Set before the page is first shown, so the unchecked buttons below come from the page
    // waiting for a refresh and not from the engine's value.
    SetEngineInt(vkattr::HeadLink, 0);
    auto& link = Show<AdvSrcFeatPageHeadLink>();
    EXPECT_FALSE(link.IsChecked(IdcHeadLinkOn));
    EXPECT_FALSE(link.IsChecked(IdcHeadLinkOff));
    ui.Advance(CMixlaneDlg::kRefreshPeriodMs * CMixlaneDlg::kPhases);
    EXPECT_TRUE(link.IsChecked(IdcHeadLinkOn));
    // Neither 0 nor -1: only 0 counts as on, and everything else falls to off, so one button is
    // checked after a refresh.
    SetEngineInt(vkattr::HeadLink, 5);
    link.RefreshFromEngine();
    EXPECT_TRUE(link.IsChecked(IdcHeadLinkOff));
    EXPECT_FALSE(link.IsChecked(IdcHeadLinkOn));
    EXPECT_EQ(link.ToolTipText(IdcHeadLinkOn),
              "Link position of selected source to move with head position");
    EXPECT_TRUE(link.ToolTipsActive());
}

} // namespace
