// The directivity editor over a real engine: directional on and off, the number of points,
// dragging points along their spokes, the profile read back from the engine, and the filter
// model name for all sources.
#include "AdvSrcFeatPageSrcModel.h"
#include "AttributeIds.h"
#include "EditorFixture.h"
#include "SourcePages.h"

using namespace editortest;
using namespace sheets;

namespace {

// Tests drive the page with clicks, keys and mouse calls and then read the engine, or change the
// engine and read the page.
class SrcModelTest : public EditorTest {
protected:
    // Two sources are started and source 1 is chosen, which leaves source 0 to show whether an
    // edit stays with the current source or reaches the others. The fatal assertions stop the
    // set-up before a null sheet or page is used.
    void SetUp() override {
        EditorTest::SetUp();
        Start(2);
        dialog->SelectSource(1);
        ASSERT_TRUE(dialog->UserClick(IdcSrcAdvanced));
        sheet = dialog->Sheet(SheetKind::Source);
        ASSERT_NE(sheet, nullptr);
        page = dynamic_cast<AdvSrcFeatPageSrcModel*>(sheet->Page(1));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(sheet->SetActivePage(1));
    }
    // Enters the number as a user would, digit by digit, so 12 would arrive as '1' then '2'.
    // Return ends the entry, and the pump lets pending messages run before the caller looks at the
    // result.
    void TypePoints(int n) {
        editor::CSpinnerCtrl* s = editor::CSpinnerCtrl::FromControl(*page, IdcDefPoints);
        ASSERT_NE(s, nullptr);
        s->OnLButtonDown(1, 1);
        for (char c : std::to_string(n)) s->OnChar(c);
        s->OnKeyUp(editor::VkReturn);
        s->OnLButtonUp();
        ui.Pump();
    }
    // count goes in as the capacity of the buffer and comes back as the number of elements. A
    // failed read gives an empty vector, on which at() throws, so a check on an element cannot
    // pass by accident.
    std::vector<float> EngineProfile() {
        CritSecLock lock(engine->GetLock());
        float v[31];
        int count = 31;
        if (!engine->GetArray(1, vkattr::RadiationProfile, v, &count)) return {};
        return std::vector<float>(v, v + count);
    }
    // Leaves the button down, so the caller can look at the state in the middle of the drag and
    // has to end it with OnLButtonUp.
    void Drag(int fromX, int fromY, std::initializer_list<std::pair<int, int>> moves) {
        page->OnLButtonDown(fromX, fromY);
        page->OnMouseMove(fromX, fromY);
        for (auto [x, y] : moves) page->OnMouseMove(x, y);
    }
    CPmblPropertySheet* sheet = nullptr;
    AdvSrcFeatPageSrcModel* page = nullptr;
};

TEST_F(SrcModelTest, DirectionalBoxSwitchesBetweenOnePointAndOmni) {
    EXPECT_EQ(sheet->ToolTips()->Text(1), "Control directional radiation");
    EXPECT_EQ(sheet->Page(1)->Template().caption, "Source Model");
    EXPECT_FALSE(page->At(IdcDirectivityArea).Visible());
    ASSERT_TRUE(page->UserClick(IdcDirectional));
    EXPECT_EQ(EngineInt(1, vkattr::RadiationProfilePts), 1);
    EXPECT_EQ(EngineProfile(), std::vector<float>{0});
    EXPECT_EQ(page->Count(), 1);
    EXPECT_TRUE(page->At(IdcDirectivityArea).Visible());
    // One point sits straight down at the reference radius; it moves only vertically.
    const CCircle p = page->Points()[0];
    EXPECT_EQ(p.x, page->CentreX());
    EXPECT_EQ(p.y, page->CentreY() + int(page->ReferenceRadius()));
    Drag(p.x, p.y, {{p.x + 5, p.y - 10}});
    EXPECT_EQ(page->Points()[0].x, p.x);
    EXPECT_EQ(page->Points()[0].y, p.y - 10);
    page->OnLButtonUp();
    // The point was pulled towards the centre, inside the radius that stands for 0 dB, so its gain
    // is negative.
    EXPECT_LT(EngineProfile().at(0), 0);
    ASSERT_TRUE(page->UserClick(IdcDirectional));
    EXPECT_EQ(EngineInt(1, vkattr::RadiationProfilePts), 0);
    EXPECT_EQ(page->Count(), 0);
    EXPECT_FALSE(page->At(IdcDirectivityArea).Visible());
    EXPECT_EQ(EngineInt(0, vkattr::RadiationProfilePts), 0) << "only the current source";
}

TEST_F(SrcModelTest, PointsOnSpokesAndDraggedAlongThem) {
    ASSERT_TRUE(page->UserClick(IdcDirectional)); // the spinner is off while omnidirectional
    TypePoints(5);
    ASSERT_EQ(page->Count(), 5);
    EXPECT_EQ(EngineInt(1, vkattr::RadiationProfilePts), 5);
    EXPECT_EQ(EngineProfile(), std::vector<float>(5, 0.0f));
    // Point i stands at i * 180 / (n - 1) degrees from straight down, so five points are 45
    // degrees apart.
    const double angles[] = {0, 45, 90, 135, 180};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(page->Points()[size_t(i)].angle, angles[i]);
    const int cx = page->CentreX(), cy = page->CentreY();

    // The bottom point dragged onto the centre reads -80 dB, stored as the last element.
    const CCircle bottom = page->Points()[0];
    Drag(bottom.x, bottom.y, {{cx, cy}});
    // The index shown is the engine's element counted from one: point 0 of 5 is element 4, shown
    // as 5.
    EXPECT_EQ(page->ItemText(IdcPointIndex), "5");
    EXPECT_EQ(page->ItemText(IdcPointGain), "-80.00 dB");
    EXPECT_EQ(EngineProfile().at(4), 0.0f) << "the engine sees the drag only at release";
    // If this refresh were not held back, it would return the point to the engine's 0 dB in the
    // middle of the drag.
    page->RefreshFromEngine(); // suspended while dragging
    EXPECT_EQ(page->Points()[0].y, cy);
    page->OnLButtonUp();
    EXPECT_EQ(page->ItemText(IdcPointIndex), "-1");
    EXPECT_FLOAT_EQ(EngineProfile().at(4), -80.0f);

    // The 90 degree point stops r + 3 inside the right edge; the left half does nothing.
    const CCircle right = page->Points()[2];
    Drag(right.x, right.y, {{cx - 10, right.y}});
    EXPECT_EQ(page->Points()[2].x, right.x);
    page->OnMouseMove(page->AreaWidth() - 1, right.y);
    EXPECT_EQ(page->Points()[2].x, page->AreaWidth() - int(right.handleRadius) - 3);
    EXPECT_GT(page->Points()[2].gain, 0);
    page->OnLButtonUp();

    // The outline passes through every point and mirrors onto the left half.
    const auto& outline = page->Outline();
    ASSERT_EQ(outline.size(), 360u);
    EXPECT_EQ(outline.at(90.0f).first, page->Points()[2].x);
    // A point at cx + d on the right appears at cx - d on the left, which is 2 * cx - x.
    EXPECT_EQ(outline.at(270.0f).first, 2 * cx - page->Points()[2].x);

    // A new count resets every point to 0 dB at once.
    TypePoints(3);
    EXPECT_EQ(EngineInt(1, vkattr::RadiationProfilePts), 3);
    EXPECT_EQ(EngineProfile(), std::vector<float>(3, 0.0f));
    // Zero points means omnidirectional, so the box clears along with the count.
    TypePoints(0);
    EXPECT_EQ(EngineInt(1, vkattr::RadiationProfilePts), 0);
    EXPECT_FALSE(page->IsChecked(IdcDirectional));
}

TEST_F(SrcModelTest, RefreshReadsTheProfileAndBoundsThePointCount) {
    {
        CritSecLock lock(engine->GetLock());
        const float profile[] = {-20, 0, 10};
        engine->SetArray(1, vkattr::RadiationProfile, profile, 3);
        engine->SetInt(1, vkattr::RadiationProfilePts, 3);
    }
    page->RefreshFromEngine();
    ASSERT_EQ(page->Count(), 3);
    EXPECT_TRUE(page->IsChecked(IdcDirectional));
    EXPECT_EQ(page->Points()[0].gain, 10); // element n-1-i
    EXPECT_EQ(page->Points()[2].gain, -20);
    // Distance grows evenly from -80 dB at the centre to 0 dB at the reference radius, so 10 dB
    // lies at (80 + 10) / 80 of that radius.
    EXPECT_NEAR(page->Points()[0].distance, 90 * page->ReferenceRadius() / 80, 1e-9);
    EXPECT_EQ(page->Points()[1].y, page->CentreY() + 0 * 1); // 0 dB on the 90 degree spoke
    {
        CritSecLock lock(engine->GetLock());
        // The engine accepts this count, so the page has to apply its own limit.
        ASSERT_TRUE(engine->SetInt(1, vkattr::RadiationProfilePts, 25));
    }
    page->RefreshFromEngine();
    EXPECT_EQ(page->Count(), AdvSrcFeatPageSrcModel::kMaxPoints);
}

TEST_F(SrcModelTest, TheFilterModelNameGoesToEverySource) {
    ASSERT_TRUE(page->UserType(IdcAfmName, "Room7"));
    page->Route(IdcAfmName, kEnKillFocus);
    // Source 0 was not the selected one, so finding the name there shows that it went beyond the
    // current source.
    for (int src : {0, 1}) {
        CritSecLock lock(engine->GetLock());
        char name[64] = {};
        ASSERT_TRUE(engine->GetString(src, vkattr::SourceAFMName, name, sizeof name));
        EXPECT_STREQ(name, "Room7") << src;
    }
}

} // namespace
