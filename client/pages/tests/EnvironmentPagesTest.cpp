// The environment pages on the real engine, in each unit the distances convert through.
#include "EnvironmentPages.h"
#include "AttributeIds.h"
#include "PagesFixture.h"

using namespace pagestest;
using namespace pages;

namespace {

// Opens the three pages in a fixed order; the index in each accessor is the position in OpenAll,
// so the two must change together.
class EnvironmentPages : public PagesTest {
protected:
    void OpenAll() {
        Open(std::make_unique<CEnvFeatPropagationModel>(dialog.get(), engine.get()),
             std::make_unique<CEnvFeatConditions>(dialog.get(), engine.get()),
             std::make_unique<CEnvFeatMediumDef>(dialog.get(), engine.get()));
    }
    CEnvFeatPropagationModel& Propagation() { return Page<CEnvFeatPropagationModel>(0); }
    CEnvFeatConditions& Conditions() { return Page<CEnvFeatConditions>(1); }
    CEnvFeatMediumDef& Medium() { return Page<CEnvFeatMediumDef>(2); }
};

} // namespace

// Distances: inches shown for inches and feet, centimetres otherwise; the engine gets its own
// unit.
TEST_F(EnvironmentPages, DistancesInEachUnit) {
    // Position 50 stands for 500 cm, which the engine gets as 500 under units 3 and as 5 under
    // units 4. Position 400 stands for 120 inches: units 0 stores 120, and units 1 stores 120 x
    // 0.083333 = 9.99996.
    const struct {
        int units;
        int slider, pos, attr;
        float engineValue;
        const char* caption;
    } rows[] = {
        {3, 1174, 50, vkattr::AbsorptionDistance, 500, "Absorption Distance (cm)"},
        {4, 1174, 50, vkattr::AbsorptionDistance, 5, "Absorption Distance (cm)"},
        {2, 1338, 10, vkattr::ZeroTimeDelayDistance, 1000, "Absorption Distance (cm)"},
        {1, 1338, 400, vkattr::ZeroTimeDelayDistance, 9.99996f, "Absorption Distance (inch)"},
        {0, 1174, 400, vkattr::AbsorptionDistance, 120, "Absorption Distance (inch)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.units);
        // The engine is still running from the previous row and has to stop before StartWith can
        // start it with other units.
        if (dialog->Started()) ASSERT_TRUE(ui.Click(editor::IdcInitialize)); // stops
        StartWith(1, r.units);
        // Set before the pages open, because the slider 1174 is disabled while the absorption
        // filter is off.
        SetInt(0, vkattr::AbsorptionFilterEnable, 1);
        OpenAll();
        EXPECT_EQ(Propagation().ItemText(1282), r.caption);
        ASSERT_TRUE(Propagation().UserSelect(r.slider, r.pos));
        // The tolerance is relative, 0.005 for a value of 500, as the rows range from 5 to 1000.
        EXPECT_NEAR(EngineFloat(0, r.attr), r.engineValue, r.engineValue * 1e-5);
        // And back: the engine's value shows where the slider was put.
        Propagation().Slider(r.slider).SetPosition(0);
        // The position was just set to 0, so r.pos can return only if the refresh converts the
        // engine's value back.
        Propagation().RefreshFromEngine();
        EXPECT_EQ(Propagation().At(r.slider).Pos(), r.pos);
        Close();
    }
}

TEST_F(EnvironmentPages, SwitchesAndRollOff) {
    StartWith(1, 3);
    OpenAll();
    SetInt(0, vkattr::AbsorptionFilterEnable, 1);
    // The attribute was written straight to the engine, so the open page has to be told to read
    // it.
    Propagation().RefreshFromEngine();
    EXPECT_TRUE(Propagation().At(1174).Enabled());
    ASSERT_TRUE(Propagation().UserClick(1351));
    EXPECT_EQ(EngineInt(0, vkattr::AbsorptionFilterEnable), 0);
    EXPECT_FALSE(Propagation().At(1174).Enabled());
    // The starting state is read and not assumed; the click must give its opposite.
    const int ground = EngineInt(0, vkattr::GroundReflectionEnable);
    ASSERT_TRUE(Propagation().UserClick(1350));
    EXPECT_EQ(EngineInt(0, vkattr::GroundReflectionEnable), ground ? 0 : 1);
    // Position 30 must arrive as 1.2, which is 30 x 0.04; 1268 is the label of the upper end.
    ASSERT_TRUE(Propagation().UserSelect(1179, 30));
    EXPECT_FLOAT_EQ(EngineFloat(0, vkattr::SpreadingRollOff), 1.2f);
    EXPECT_EQ(Propagation().ItemText(1268), "4.0");
}

TEST_F(EnvironmentPages, ConditionsAndManualSpeedOfSound) {
    StartWith(1, 4);
    OpenAll();
    SliderBuddyCtrl& speed = Conditions().Slider(1180);
    // 70 positions for an upper end of 700 make 10 per position, so position 30 below means 300.
    EXPECT_EQ(Conditions().At(1180).Max(), 70);
    EXPECT_EQ(Conditions().ItemText(1270), "700");

    // Cleared first, so that the click is sure to turn the manual speed on.
    SetInt(0, vkattr::ManualSOSEnable, 0);
    Conditions().RefreshFromEngine();
    ASSERT_TRUE(Conditions().UserClick(1386));
    EXPECT_EQ(EngineInt(0, vkattr::ManualSOSEnable), 1);
    // A manual speed takes the place of the atmospheric values, so their sliders are disabled
    // while it is on.
    for (int id : {1176, 1177, 1178}) EXPECT_FALSE(Conditions().At(id).Enabled()) << id;
    EXPECT_TRUE(Conditions().At(1180).Enabled());
    ASSERT_TRUE(Conditions().UserSelect(1180, 30));
    EXPECT_FLOAT_EQ(EngineFloat(0, vkattr::SpeedOfSound), 300);
    EXPECT_FLOAT_EQ(speed.GetValue(), 300);

    // The positions map to values as 45 - 20 = 25, 55 = 55 and 15 x 0.1 = 1.5.
    const struct {
        int slider, pos, attr;
        float value;
    } rows[] = {{1176, 45, vkattr::Temperature, 25},
                {1177, 55, vkattr::Humidity, 55},
                {1178, 15, vkattr::Pressure, 1.5f}};
    ASSERT_TRUE(Conditions().UserClick(1386)); // atmospheric sliders usable again
    for (const auto& r : rows) {
        ASSERT_TRUE(Conditions().UserSelect(r.slider, r.pos)) << r.slider;
        EXPECT_NEAR(EngineFloat(0, r.attr), r.value, 1e-4) << r.slider;
    }
    // Within the tolerance of the slider, the engine's value leaves it alone.
    SetFloat(0, vkattr::Temperature, 25.004f);
    Conditions().RefreshFromEngine();
    // The engine holds 25.004, which this comparison would reject, so the slider must have kept
    // its 25.
    EXPECT_FLOAT_EQ(Conditions().Slider(1176).GetValue(), 25);
    // Far outside the tolerance, so this time the slider has to follow the engine.
    SetFloat(0, vkattr::Temperature, -10);
    Conditions().RefreshFromEngine();
    EXPECT_FLOAT_EQ(Conditions().Slider(1176).GetValue(), -10);
}

TEST_F(EnvironmentPages, MediumCoefficientAndAnEmptyMaterialList) {
    StartWith(1, 3);
    OpenAll();
    // The material list has no entries here, so selecting entry 0 must fail.
    EXPECT_EQ(Medium().At(1181).Count(), 0);
    EXPECT_FALSE(Medium().UserSelect(1181, 0));
    ASSERT_TRUE(Medium().UserSelect(1175, 49)); // 0.01 + 49 x 0.01
    EXPECT_NEAR(EngineFloat(0, vkattr::AbsorptionCoefficient), 0.5f, 1e-5);
    // 0.2 lies on a slider step, 0.01 + 19 x 0.01, so it comes back without rounding to a
    // neighbour.
    SetFloat(0, vkattr::AbsorptionCoefficient, 0.2f);
    Medium().RefreshFromEngine();
    EXPECT_NEAR(Medium().Coefficient().GetValue(), 0.2f, 1e-5);
}
