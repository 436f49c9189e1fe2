// The reverberation page on the real engine: the switch, the location bits, the decay spinners
// and the gains of each kind of object, scaled together.
#include "AttributeIds.h"
#include "PagesFixture.h"
#include "ReverbMainProp.h"

using namespace pagestest;
using namespace pages;

namespace {

class ReverbPage : public PagesTest {
protected:
    // The switch is written before the page is made, so the page opens on that state. The engine
    // must already be running where a test needs the other controls.
    void OpenReverb(bool enable) {
        SetInt(0, vkattr::ReverbEnable, enable ? 1 : 0);
        Open(std::make_unique<ReverbMainProp>(engine.get()));
    }
    // This hides the base's template of the same name, so the base has to be named in the call.
    // Index 0 is the one page that Open puts in the sheet.
    ReverbMainProp& Page() { return PagesTest::Page<ReverbMainProp>(0); }
};

} // namespace

TEST_F(ReverbPage, OffOrStoppedLeavesOnlyTheSwitch) {
    Open(std::make_unique<ReverbMainProp>(engine.get()));
    // The engine is not started: only the switch is usable.
    EXPECT_TRUE(Page().At(1437).Enabled());
    for (int id : {1438, 1452, 1464}) EXPECT_FALSE(Page().At(id).Enabled()) << id;
    EXPECT_FALSE(Page().Spinner(1434).IsEnabled());
    // The page made on the stopped engine goes before the start, so the next checks see a page
    // opened on a running engine.
    Close();

    Start(1);
    OpenReverb(false);
    EXPECT_TRUE(Page().At(1437).Enabled());
    for (int id : {1438, 1451, 1452, 1350, 1464}) EXPECT_FALSE(Page().At(id).Enabled()) << id;
    ASSERT_TRUE(Page().UserClick(1437));
    EXPECT_EQ(EngineInt(0, vkattr::ReverbEnable), 1);
    EXPECT_EQ(Page().IsChecked(1437), 1);
    EXPECT_TRUE(Page().At(1452).Enabled());
    EXPECT_TRUE(Page().Spinner(1436).IsEnabled());
}

TEST_F(ReverbPage, LocationBitsAndDecaySpinners) {
    Start(1);
    OpenReverb(true);
    // Both masks start at zero so that each click shows its own bit alone: 16 is bit 4 of the
    // input mask, 128 is bit 7 of the output mask.
    SetInt(0, vkattr::ReverbInputLocMask, 0);
    SetInt(0, vkattr::ReverbOutputLocMask, 0);
    ASSERT_TRUE(Page().UserClick(1441)); // input "Path Mid"
    EXPECT_EQ(EngineInt(0, vkattr::ReverbInputLocMask), 16);
    EXPECT_EQ(Page().IsChecked(1441), 1);
    ASSERT_TRUE(Page().UserClick(1451)); // output "Listener Post"
    EXPECT_EQ(EngineInt(0, vkattr::ReverbOutputLocMask), 128);
    // A second click takes the bit out again, 16 back to 0.
    ASSERT_TRUE(Page().UserClick(1441));
    EXPECT_EQ(EngineInt(0, vkattr::ReverbInputLocMask), 0);

    const struct {
        int spinner;
        const char* typed;
        int attr;
        float value;
    } rows[] = {{1434, "1.5", vkattr::ReverbT60High, 1.5f},
                {1435, "3.25", vkattr::ReverbT60Low, 3.25f},
                {1436, "2500", vkattr::ReverbTransFreq, 2500}};
    for (const auto& r : rows) {
        TypeIntoPage(Page(), r.spinner, r.typed);
        EXPECT_FLOAT_EQ(EngineFloat(0, r.attr), r.value) << r.spinner;
    }
    // The value changes behind the page's back, and the spinner has to take it over on the
    // refresh.
    SetFloat(0, vkattr::ReverbT60Low, 7);
    Page().RefreshFromEngine();
    EXPECT_DOUBLE_EQ(Page().Spinner(1435).Value(), 7);
}

TEST_F(ReverbPage, GainRowsScaleTogether) {
    Start(2);
    SetArray(0, vkattr::SrcReverbInputGains, {0.5f, 0.25f});
    SetArray(1, vkattr::SrcReverbInputGains, {0.1f});
    OpenReverb(true);
    // A row shows the largest gain among its objects: of 0.5, 0.25 and 0.1 that is 0.5, or
    // 20*log10(0.5) = -6.02 dB.
    EXPECT_NEAR(Page().Gain(0, 0).GetValue(), -6.0f, 0.05f);
    // Slider positions count decibels up from -70, so 70 is 0 dB, a gain of 1. The largest gain
    // goes from 0.5 to 1, and the same factor of 2 takes 0.25 to 0.5 and 0.1 to 0.2.
    ASSERT_TRUE(Page().UserSelect(1452, 70)); // 0 dB
    const std::vector<float> a = Array(0, vkattr::SrcReverbInputGains),
                             b = Array(1, vkattr::SrcReverbInputGains);
    // Scaling must keep the length of each source's array, two gains here and one for the other
    // source.
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(a[0], 1.0f, 1e-5);
    EXPECT_NEAR(a[1], 0.5f, 1e-5);
    EXPECT_NEAR(b[0], 0.2f, 1e-5);

    // Position 50 is 50 - 70 = -20 dB, and 10^(-20/20) = 0.1. Both sources end up with this same
    // value.
    ASSERT_TRUE(Page().UserSelect(1453, 50)); // dry mix -20 dB
    for (int s = 0; s < 2; ++s)
        EXPECT_NEAR(EngineFloat(s, vkattr::SrcReverbOutputWetDry), 0.1f, 1e-5);
    EXPECT_NEAR(Page().Gain(0, 2).GetValue(), -20, 0.05f);

    // A row of zeros has no ratio to keep: it stays zero and shows the floor of the scale.
    SetArray(0, vkattr::SrcReverbOutputGains, {0, 0});
    SetArray(1, vkattr::SrcReverbOutputGains, {0});
    // Position 60 would be -10 dB, yet no factor can raise a zero to it.
    ASSERT_TRUE(Page().UserSelect(1350, 60));
    EXPECT_EQ(Array(0, vkattr::SrcReverbOutputGains), (std::vector<float>{0, 0}));
    EXPECT_FLOAT_EQ(Page().Gain(0, 1).GetValue(), -70);

    // The path row: one path per source here.
    ASSERT_EQ(EngineInt(0, vkattr::NumPaths), 2);
    SetArray(0, vkattr::PathReverbInputGains, {0.2f});
    SetArray(1, vkattr::PathReverbInputGains, {0.4f, 0.1f});
    Page().RefreshFromEngine();
    // The largest gain over both paths is 0.4, and 20*log10(0.4) = -7.96 dB.
    EXPECT_NEAR(Page().Gain(1, 0).GetValue(), -8.0f, 0.05f);
    ASSERT_TRUE(Page().UserSelect(1457, 64)); // -6 dB
    // Position 64 is -6 dB, a gain of about 0.501. The factor 0.501 / 0.4 = 1.253 takes the other
    // path's 0.2 to about 0.251, still half of the largest.
    EXPECT_NEAR(Array(1, vkattr::PathReverbInputGains)[0], DecibelsToGain(-6), 1e-5);
    EXPECT_NEAR(Array(0, vkattr::PathReverbInputGains)[0], DecibelsToGain(-6) / 2, 1e-5);
}

int main(int argc, char** argv) {
    // This comes before any test, and a failure ends the program with 1 without running one.
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
