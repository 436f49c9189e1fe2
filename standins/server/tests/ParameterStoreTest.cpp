// The parameter store's bounds: a value above the value bound, or one that would take the
// store past its total, is refused and changes nothing; replacing a value gives its room back.
#include <SceneState.h>

#include <gtest/gtest.h>

using vkstandin::ParameterValue;
using vkstandin::SceneState;

TEST(ParameterStore, ValuesAndTheTotalAreBounded) {
    SceneState s;
    s.SetParameterLimits(1000, 4000);
    const std::vector<int32_t> at{1, 2};
    ParameterValue big{std::string(1001, 'x'), {}, {}};
    EXPECT_FALSE(s.SetParameter({at, 1, 1}, big));
    EXPECT_FALSE(s.GetParameter({at, 1, 1}, nullptr));
    EXPECT_EQ(s.ParameterBytes(), 0u);

    ParameterValue full{std::string(1000, 'x'), {}, {}};
    int stored = 0;
    for (int k = 0; k < 10; ++k) stored += s.SetParameter({at, 1, k}, full) ? 1 : 0;
    EXPECT_EQ(stored, 3); // 1000 bytes each plus the entry's own
    EXPECT_LE(s.ParameterBytes(), 4000u);
    EXPECT_FALSE(s.SetCommandText(at, 1, std::string(900, 't')));
    EXPECT_EQ(s.CreateNamed(at, std::string(900, 'n')), 0);

    // a smaller value in place of a stored one frees room for others
    EXPECT_TRUE(s.SetParameter({at, 1, 0}, ParameterValue{"small", {}, {}}));
    EXPECT_TRUE(s.SetCommandText(at, 1, std::string(900, 't')));
    ParameterValue v;
    ASSERT_TRUE(s.GetParameter({at, 1, 1}, &v));
    EXPECT_EQ(v.text.size(), 1000u);
}
