/*
 * Checks the factors that the unit codes 0 to 4 give to and from metres and feet, and what an
 * unknown code leaves behind.
 */
#include "CUnitConversion.h"

#include <gtest/gtest.h>

TEST(CUnitConversion, FactorsOfEveryUnit) {
    const struct {
        int units;
        float perMetre, metres, perFoot, feet;
        bool usesFeet;
    } cases[] = {
        {0, 39.370079f, 0.0254f, 12, 0.083333f, true}, {1, 3.2808399f, 0.3048f, 1, 1, true},
        {2, 1000, 0.001f, 304.8f, 0.00328084f, false}, {3, 100, 0.01f, 30.48f, 0.0328084f, false},
        {4, 1, 1, 0.3048f, 3.2808399f, false},
    };
    for (const auto& c : cases) {
        CUnitConversion u(c.units);
        EXPECT_EQ(u.Units(), c.units);
        EXPECT_FLOAT_EQ(u.UnitsPerMetre(), c.perMetre) << c.units;
        EXPECT_FLOAT_EQ(u.MetresPerUnit(), c.metres) << c.units;
        EXPECT_FLOAT_EQ(u.UnitsPerFoot(), c.perFoot) << c.units;
        EXPECT_FLOAT_EQ(u.FeetPerUnit(), c.feet) << c.units;
        EXPECT_EQ(u.UsesFeet(), c.usesFeet) << c.units;
        // A length there and back again.
        EXPECT_NEAR(2.5f * u.UnitsPerMetre() * u.MetresPerUnit(), 2.5f, 1e-5) << c.units;
        // The tolerance is wider here because 0.083333 is rounded: 2.5 * 12 * 0.083333 gives
        // 2.49999.
        EXPECT_NEAR(2.5f * u.UnitsPerFoot() * u.FeetPerUnit(), 2.5f, 1e-4) << c.units;
    }
    // An unknown code changes the stored units only.
    CUnitConversion u(2);
    // An unknown code keeps the factors of code 2 set before it; an object built with one has none
    // to keep and gives 0.
    u.SetUnits(9);
    EXPECT_EQ(u.Units(), 9);
    EXPECT_FLOAT_EQ(u.UnitsPerMetre(), 1000);
    CUnitConversion none(-1);
    EXPECT_EQ(none.Units(), -1);
    EXPECT_EQ(none.UnitsPerMetre(), 0);
}
