// The wall sheet opened from the scene editor's "Walls" button: its two pages in tab order, and
// the main window's refresh cycle carrying a wall moved behind the pages' back into the cube.
#include "AttributeIds.h"
#include "EditorFixture.h"
#include "WallCubeProp.h"
#include "WallMainProps.h"

using namespace editortest;

namespace {

TEST_F(EditorTest, WallsButtonOpensBothPagesAndTheRefreshCycleMovesTheCube) {
    Start(1);
    ASSERT_TRUE(ui.Click(IdcWalls));
    sheets::CPmblPropertySheet* sheet = dialog->Sheet(sheets::SheetKind::Walls);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->PageCount(), 2);
    auto* list = dynamic_cast<walls::WallMainProps*>(sheet->Page(0));
    auto* cube = dynamic_cast<walls::WallCubeProp*>(sheet->Page(1));
    ASSERT_TRUE(list && cube);
    EXPECT_EQ(list->Caption(), "Walls");
    EXPECT_EQ(cube->Caption(), "Cube");
    ASSERT_TRUE(sheet->SetActivePage(1));
    ASSERT_TRUE(cube->UserClick(walls::IdcCubeEnable));
    ASSERT_TRUE(cube->CubeOn());

    // The floor moved elsewhere (as the viewer would): within one round the cube follows, also
    // while the wall list shows.
    ASSERT_TRUE(sheet->SetActivePage(0));
    {
        CritSecLock lock(engine->GetLock());
        float p[6];
        engine->GetPose(0, vkattr::WallLocationRad, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
        engine->SetPose(0, vkattr::WallLocationRad, p[0] + 1, p[1], p[2], p[3], p[4], p[5]);
    }
    ui.Advance(CMixlaneDlg::kRefreshPeriodMs * CMixlaneDlg::kPhases);
    EXPECT_NEAR(cube->CubePose().x, 1, 1e-4);
    EXPECT_NEAR(cube->Spinner(walls::IdcCubeX).Value(), 1, 1e-3);
    {
        CritSecLock lock(engine->GetLock());
        float p[6];
        engine->GetPose(2, vkattr::WallLocationRad, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
        // The north wall went with it: the editor starts in centimetres, so 4 m is 400.
        EXPECT_NEAR(p[0], 1 + 200, 1e-3);
    }
    EXPECT_FALSE(WaitJournal("\"kind\":15").empty());
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
