// The wall list page: each control reaching its wall attribute, linked walls edited together,
// the links and the tabs, the refresh from the engine and the refused wall count.
#include "AttributeIds.h"
#include "WallPagesFixture.h"

using namespace walltest;

namespace {

// The typed edits pile up on wall 1 without a reset between rows, so the checks after the loop can
// tell whether one edit disturbed another. Each row is checked twice, in the engine and in the
// spinner that was typed into.
TEST_F(WallPages, ListControlsReachTheirWallAttributes) {
    Start(4, 2);
    ASSERT_TRUE(list->Ready());
    struct Case {
        int spinner;
        const char* typed;
        int component; // pose component of WallLocationDeg, or -1
        int attr;      // int attribute, when no pose component
        float value;
    };
    // A row with a component of 0 or more is looked up in the pose and its attr of 0 is never
    // read. A row with -1 is looked up by its int attribute.
    const Case cases[] = {
        {IdcWallX, "1.5", 0, 0, 1.5f},
        {IdcWallY, "-2", 1, 0, -2.0f},
        {IdcWallZ, "3.25", 2, 0, 3.25f},
        {IdcWallYaw, "30", 3, 0, 30.0f},
        {IdcWallPitch, "-45", 4, 0, -45.0f},
        {IdcWallRoll, "170", 5, 0, 170.0f},
        {IdcWallMaterial, "7", -1, vkattr::WallBkgMaterialID, 7},
        {IdcFilterType, "3", -1, vkattr::WallBkgFilterType, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spinner);
        TypeInto(list->Spinner(c.spinner), c.typed);
        if (c.component >= 0) {
            // The pose is read in degrees, so a typed 30 compares directly with a yaw of 30.
            const vctr6 p = Pose(0, vkattr::WallLocationDeg);
            const float got[6] = {p.x, p.y, p.z, p.yaw, p.pitch, p.roll};
            EXPECT_NEAR(got[c.component], c.value, 1e-3);
        } else {
            EXPECT_EQ(Int(0, c.attr), int(c.value));
        }
        EXPECT_NEAR(list->Spinner(c.spinner).Value(), c.value, 1e-3);
    }
    // Earlier components survive the later edits, and wall 2 was never touched.
    const vctr6 p = Pose(0, vkattr::WallLocationDeg);
    // X was typed first and five more pose edits followed. An edit that wrote its own component
    // and zeroed the rest would fail here.
    EXPECT_NEAR(p.x, 1.5, 1e-3);
    EXPECT_NEAR(p.yaw, 30, 1e-3);
    EXPECT_NEAR(Pose(1, vkattr::WallLocationDeg).x, 0, 1e-6);

    // The expected gain is taken from the slider object, not from a fixed number. The check
    // against 0 keeps the test from passing when slider and engine both stayed at 0.
    ASSERT_TRUE(list->UserSelect(IdcWallGain, 20));
    const float gain = list->Gain().GetValue();
    EXPECT_NEAR(Float(0, vkattr::WallAmplitude), gain, 1e-4);
    EXPECT_NE(gain, 0.0f);

    // The box shows audible, the opposite of WallMute: clearing it gives mute 1 and check 0. The
    // filter box below is not inverted, so there both go to 0.
    ASSERT_TRUE(list->UserClick(IdcWallEnable));
    EXPECT_EQ(Int(0, vkattr::WallMute), 1);
    EXPECT_EQ(list->IsChecked(IdcWallEnable), 0);
    ASSERT_TRUE(list->UserClick(IdcFilterEnable));
    EXPECT_EQ(Int(0, vkattr::WallFilterEnable), 0);
    EXPECT_EQ(list->IsChecked(IdcFilterEnable), 0);

    // The pose reaches the rendering server.
    EXPECT_NE(WaitJournal("\"reals\":[1.5,-2,3.25,").find("\"kind\":15"), std::string::npos);
}

// An edit goes to the current wall and to the highlighted ones. Wall 2 is current without being
// highlighted and still has to follow.
TEST_F(WallPages, LinkedWallsAreEditedTogetherEachToggledOnItsOwn) {
    Start(4, 3);
    SetInt(0, vkattr::WallMute, 1); // wall 1 starts muted, walls 2 and 3 audible
    ASSERT_TRUE(list->UserSelect(IdcWallTab, 1));
    ASSERT_TRUE(list->UserRightClick(IdcWallTab, 0));
    ASSERT_TRUE(list->UserRightClick(IdcWallTab, 2));
    ASSERT_TRUE(list->UserSelect(IdcWallTab, 1)); // the right clicks made tab 3 current
    EXPECT_TRUE(list->IsHighlighted(0) && !list->IsHighlighted(1) && list->IsHighlighted(2));

    TypeInto(list->Spinner(IdcWallZ), "2.5");
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(Pose(j, vkattr::WallLocationDeg).z, 2.5, 1e-4) << j;

    // The mutes start as 1, 0, 0 and must end as 0, 1, 1. Copying the current wall's new state to
    // the linked walls would give 1, 1, 1.
    ASSERT_TRUE(list->UserClick(IdcWallEnable));
    EXPECT_EQ(Int(0, vkattr::WallMute), 0);
    EXPECT_EQ(Int(1, vkattr::WallMute), 1);
    EXPECT_EQ(Int(2, vkattr::WallMute), 1);
}

TEST_F(WallPages, RightClickTogglesTheLinkAndSelectsWithoutRefresh) {
    Start(4, 2);
    // Wall 2 gets x = 4 while wall 1 stays at 0, so the X spinner tells which wall's values the
    // page is showing.
    SetPose(1, vctr6{4, 0, 0, 0, 0, 0}, vkattr::WallLocationDeg);
    ASSERT_TRUE(list->UserRightClick(IdcWallTab, 1));
    EXPECT_TRUE(list->IsHighlighted(1));
    EXPECT_EQ(list->At(IdcWallTab).Selection(), 1);
    EXPECT_NEAR(list->Spinner(IdcWallX).Value(), 0, 1e-6); // still wall 1's fields
    ASSERT_TRUE(list->UserRightClick(IdcWallTab, 1));
    EXPECT_FALSE(list->IsHighlighted(1));
    ASSERT_TRUE(list->UserRightClick(IdcWallTab, -1)); // off every tab: nothing
    EXPECT_EQ(list->At(IdcWallTab).Selection(), 1);
    // The selection was already on wall 2. This refresh is what brings its x of 4 into the
    // spinner.
    list->RefreshFromEngine();
    EXPECT_NEAR(list->Spinner(IdcWallX).Value(), 4, 1e-4);
}

// The link-all box has three states: 2 when some walls are linked, 1 for all and 0 for none. A
// click on the partial state links the rest, and the next click clears every link.
TEST_F(WallPages, LinkAllCyclesAndACountChangeDropsTheLinks) {
    Start(4, 4);
    ASSERT_TRUE(list->UserRightClick(IdcWallTab, 1));
    ASSERT_TRUE(list->UserRightClick(IdcWallTab, 2));
    list->RefreshFromEngine();
    EXPECT_EQ(list->IsChecked(IdcLinkAll), 2);
    ASSERT_TRUE(list->UserClick(IdcLinkAll));
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(list->IsHighlighted(j)) << j;
    EXPECT_EQ(list->IsChecked(IdcLinkAll), 1);
    ASSERT_TRUE(list->UserClick(IdcLinkAll));
    for (int j = 0; j < 4; ++j) EXPECT_FALSE(list->IsHighlighted(j)) << j;
    EXPECT_EQ(list->IsChecked(IdcLinkAll), 0);

    // All four walls are linked again first, so that the cleared highlights after the count change
    // prove that the links were dropped.
    ASSERT_TRUE(list->UserClick(IdcLinkAll));
    TypeInto(list->Spinner(IdcNumWalls), "5");
    EXPECT_EQ(Int(0, vkattr::NumWalls), 5);
    const vkui::Control& tabs = list->At(IdcWallTab);
    ASSERT_EQ(tabs.Count(), 5);
    // Tab labels count from 1 and indices from 0, so index 4 reads "Wall 5".
    EXPECT_EQ(tabs.ItemText(4), "Wall 5");
    for (int j = 0; j < 5; ++j) EXPECT_FALSE(list->IsHighlighted(j)) << j;
    EXPECT_EQ(list->IsChecked(IdcLinkAll), 0);
}

TEST_F(WallPages, BadWallCountIsNotWrittenAndNoWallsDisablesTheFields) {
    Start(4, 2);
    // The count spinner takes no negative number: the lowest count it gives is none.
    TypeInto(list->Spinner(IdcNumWalls), "-3");
    EXPECT_EQ(list->Spinner(IdcNumWalls).Value(), 0);
    EXPECT_EQ(Int(0, vkattr::NumWalls), 0);
    EXPECT_FALSE(list->Spinner(IdcWallX).IsEnabled());
    EXPECT_FALSE(list->At(IdcWallEnable).Enabled());
    // The count spinner has to stay usable with no walls, since it is how this page gets walls
    // back.
    EXPECT_TRUE(list->Spinner(IdcNumWalls).IsEnabled());
    EXPECT_EQ(list->At(IdcWallTab).Count(), 0);
}

TEST_F(WallPages, RefreshShowsTheCurrentWallAndStoppedEngineDisablesThePage) {
    Start(4, 2);
    // Six different values, so that two swapped components or a lost sign would show in the
    // spinners.
    SetPose(1, vctr6{1, 2, 3, 10, -20, 30}, vkattr::WallLocationDeg);
    SetInt(1, vkattr::WallBkgMaterialID, 12);
    SetInt(1, vkattr::WallMute, 1);
    // Selecting a tab loads that wall's values by itself; no RefreshFromEngine is needed here,
    // unlike after a right click.
    ASSERT_TRUE(list->UserSelect(IdcWallTab, 1));
    const int ids[] = {IdcWallX, IdcWallY, IdcWallZ, IdcWallYaw, IdcWallPitch, IdcWallRoll};
    const double want[] = {1, 2, 3, 10, -20, 30};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(list->Spinner(ids[k]).Value(), want[k], 1e-3) << k;
    EXPECT_EQ(list->Spinner(IdcWallMaterial).Value(), 12);
    EXPECT_EQ(list->IsChecked(IdcWallEnable), 0);
    // The test never sets the filter, so this checks that a new wall starts with it enabled.
    EXPECT_EQ(list->IsChecked(IdcFilterEnable), 1);

    {
        // The lock covers just the engine call and is released before the page refreshes.
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->Control(0, 135));
    }
    list->RefreshFromEngine();
    EXPECT_FALSE(list->Spinner(IdcWallX).IsEnabled());
    EXPECT_FALSE(list->At(IdcWallTab).Enabled());
}

} // namespace
