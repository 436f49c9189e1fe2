// The feature sheets of the main window over a real engine: the four sheet commands, one sheet
// per command, the tab tips, where a sheet opens, the refresh of its pages, and its closing by
// the user and by the engine's stop.
#include "EditorFixture.h"
#include "ProcessRunner.h"

using namespace editortest;
using sheets::SheetKind;

namespace {

vkui::DialogTemplate pageTemplate(const std::string& caption) {
    vkui::DialogTemplate t;
    t.caption = caption;
    t.w = 200;
    t.h = 120;
    return t;
}

// A page that counts its refreshes and its instances.
struct CountingPage : sheets::CSheetPage {
    static inline int alive = 0;
    CountingPage(sheets::SheetOwner* owner, MixLaner* ml, const std::string& caption)
        : sheets::CSheetPage(pageTemplate(caption), owner, ml) {
        ++alive;
    }
    ~CountingPage() override { --alive; }
    void RefreshFromEngine() override { ++refreshes; }
    int refreshes = 0;
};

class SheetsTest : public EditorTest {
protected:
    // The source and wall sheets keep the pages registered for them; the listener and
    // environment sheets hold only the counting pages.
    void SetUp() override {
        EditorTest::SetUp();
        if (!dialog) return;
        sheets::SheetPageTable kept;
        for (SheetKind kind : {SheetKind::Source, SheetKind::Walls})
            for (const sheets::PageFactory& make : dialog->SheetPages().Pages(kind))
                kept.Add(kind, make);
        dialog->SheetPages() = kept;
    }
    void AddPages(SheetKind kind, int count) {
        for (int i = 0; i < count; ++i)
            dialog->SheetPages().Add(kind, [i](sheets::SheetOwner* o, MixLaner* ml) {
                return std::make_unique<CountingPage>(o, ml, "Page " + std::to_string(i));
            });
    }
    CountingPage& PageOf(SheetKind kind, int i) {
        return static_cast<CountingPage&>(*dialog->SheetPagesOf(kind).at(i));
    }
};

TEST_F(SheetsTest, EachCommandOpensItsSheetWithTabTips) {
    AddPages(SheetKind::Listener, 4);
    AddPages(SheetKind::Environment, 4);
    Start(2);
    struct Row {
        SheetKind kind;
        int button;
        const char* caption;
        int icon, code;
        std::vector<std::string> tips;
    };
    const Row rows[] = {
        {SheetKind::Source,
         IdcSrcAdvanced,
         "Advanced Source Features",
         3546,
         1040,
         {"Adjust gain model parameters", "Control directional radiation",
          "Control orbit axes for the selected sound source", "Control Doppler processing",
          "Set time delay method", "Set filter priority", "Set ground reflection attenuation/gain",
          "Activate/inactivate head link"}},
        {SheetKind::Listener,
         IdcLsnAdvanced,
         "Advanced Listener Features",
         3542,
         1042,
         {"Modify parameters used in the near-field model to calculate the head-shadow effects",
          "Modify Listener rendering model parameters", "Modify Doppler processing parameters",
          "Modify filter parameters"}},
        {SheetKind::Environment,
         IdcEnvironment,
         "Advanced Environment Features",
         3536,
         1044,
         {"Modify the parameters of the Propagation Model", "Modify the environmental conditions",
          "Modify transmission medium properties", "RESERVED"}},
        {SheetKind::Walls,
         IdcWalls,
         "Wall Properties",
         3546,
         1046,
         {"Modify the list of walls", "Modify the wall cube"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        ASSERT_TRUE(dialog->UserClick(r.button));
        sheets::CPmblPropertySheet* sheet = dialog->Sheet(r.kind);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->IsOpen());
        EXPECT_EQ(sheet->Caption(), r.caption);
        EXPECT_EQ(sheet->IconId(), r.icon);
        EXPECT_EQ(sheet->Icon().width, 16);
        EXPECT_EQ(sheet->ClosingCode(), r.code);
        EXPECT_EQ(sheet->Parent(), nullptr);
        ASSERT_GE(sheet->PageCount(), 2);
        if (r.kind != SheetKind::Source && r.kind != SheetKind::Walls) {
            ASSERT_EQ(sheet->PageCount(), int(r.tips.size()));
            EXPECT_EQ(sheet->At(vkui::PropertySheet::IdTab).ItemText(1), "Page 1");
        }
        ASSERT_NE(sheet->ToolTips(), nullptr);
        EXPECT_TRUE(sheet->ToolTips()->Active());
        for (int i = 0; i < sheet->PageCount(); ++i)
            EXPECT_EQ(sheet->ToolTips()->Text(i), r.tips[size_t(i)]);
        // The second press brings the open sheet forward and makes nothing new.
        const size_t pages = dialog->SheetPagesOf(r.kind).size();
        ASSERT_TRUE(dialog->UserClick(r.button));
        EXPECT_EQ(dialog->Sheet(r.kind), sheet);
        EXPECT_EQ(dialog->SheetPagesOf(r.kind).size(), pages);
    }
    EXPECT_EQ(CountingPage::alive, 8);
    // Tab tips follow their tabs when the selection changes.
    sheets::CPmblPropertySheet* src = dialog->Sheet(SheetKind::Environment);
    ASSERT_TRUE(src->UserSelect(vkui::PropertySheet::IdTab, 3));
    EXPECT_EQ(src->ActiveIndex(), 3);
    EXPECT_TRUE(PageOf(SheetKind::Environment, 3).IsOpen());
    EXPECT_EQ(src->ToolTips()->Tools().size(), 4u);

    // Stopping the engine closes every sheet; starting again opens none.
    ASSERT_TRUE(dialog->UserClick(IdcInitialize));
    ASSERT_FALSE(dialog->Started());
    for (int k = 0; k < sheets::kSheetKinds; ++k) {
        EXPECT_EQ(dialog->Sheet(SheetKind(k)), nullptr);
        EXPECT_TRUE(dialog->SheetPagesOf(SheetKind(k)).empty());
    }
    EXPECT_EQ(CountingPage::alive, 0);
    ui.Pump(); // the sheets' closing messages find nothing left
    ASSERT_TRUE(dialog->UserClick(IdcInitialize));
    ASSERT_TRUE(dialog->Started());
    for (int k = 0; k < sheets::kSheetKinds; ++k) EXPECT_EQ(dialog->Sheet(SheetKind(k)), nullptr);
}

TEST_F(SheetsTest, ClosedByTheUserItGoesWithItsPagesAndReopensAnew) {
    AddPages(SheetKind::Listener, 2);
    Start(1);
    ASSERT_TRUE(dialog->UserClick(IdcLsnAdvanced));
    sheets::CPmblPropertySheet* sheet = dialog->Sheet(SheetKind::Listener);
    ASSERT_NE(sheet, nullptr);
    sheet->UserClose();
    EXPECT_FALSE(sheet->IsOpen());
    ui.Pump();
    EXPECT_EQ(dialog->Sheet(SheetKind::Listener), nullptr);
    EXPECT_EQ(CountingPage::alive, 0);
    // Closed with OK, and opened again before the closing message arrives: the new sheet stays.
    ASSERT_TRUE(dialog->UserClick(IdcLsnAdvanced));
    ASSERT_TRUE(dialog->Sheet(SheetKind::Listener)->UserClick(vkui::IdOk));
    ASSERT_TRUE(dialog->UserClick(IdcLsnAdvanced));
    ui.Pump();
    ASSERT_NE(dialog->Sheet(SheetKind::Listener), nullptr);
    EXPECT_TRUE(dialog->Sheet(SheetKind::Listener)->IsOpen());
    EXPECT_EQ(CountingPage::alive, 2);
}

// A wall page that is re-read while hidden.
struct AskingPage : CountingPage {
    using CountingPage::CountingPage;
    bool RefreshedWhenHidden() const override { return true; }
};

TEST_F(SheetsTest, TheRefreshCycleReachesThePagesEachSheetRereads) {
    AddPages(SheetKind::Listener, 2);
    AddPages(SheetKind::Environment, 3);
    AddPages(SheetKind::Walls, 1);
    dialog->SheetPages().Add(SheetKind::Walls, [](sheets::SheetOwner* o, MixLaner* ml) {
        return std::make_unique<AskingPage>(o, ml, "Asking");
    });
    Start(1);
    for (int button : {IdcLsnAdvanced, IdcEnvironment, IdcWalls})
        ASSERT_TRUE(dialog->UserClick(button));
    // Every page shown once, then the first one active again.
    for (SheetKind kind : {SheetKind::Listener, SheetKind::Environment, SheetKind::Walls}) {
        sheets::CPmblPropertySheet* sheet = dialog->Sheet(kind);
        for (int i = sheet->PageCount() - 1; i >= 0; --i) ASSERT_TRUE(sheet->SetActivePage(i));
    }
    ui.Advance(CMixlaneDlg::kRefreshPeriodMs * CMixlaneDlg::kPhases * 2);
    struct Row {
        SheetKind kind;
        int page;
        bool refreshed;
    } rows[] = {
        {SheetKind::Listener, 0, true},
        {SheetKind::Listener, 1, false},
        {SheetKind::Environment, 0, true},
        {SheetKind::Environment, 2, true},
        // After the two wall pages of the editor: a hidden page, and one that asks.
        {SheetKind::Walls, 2, false},
        {SheetKind::Walls, 3, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PageOf(r.kind, r.page).refreshes > 0, r.refreshed)
            << int(r.kind) << " page " << r.page;
    // The source sheet: the active page on its turn, every shown page with the source panel.
    AddPages(SheetKind::Source, 1);
    ASSERT_TRUE(dialog->UserClick(IdcSrcAdvanced));
    sheets::CPmblPropertySheet* src = dialog->Sheet(SheetKind::Source);
    const int last = src->PageCount() - 1;
    ASSERT_TRUE(src->SetActivePage(last));
    ASSERT_TRUE(src->SetActivePage(0));
    CountingPage& hidden = PageOf(SheetKind::Source, last);
    const int before = hidden.refreshes;
    dialog->RefreshSourceSheet();
    EXPECT_EQ(hidden.refreshes, before);
    dialog->RefreshSourcePanel();
    EXPECT_EQ(hidden.refreshes, before + 1);
}

TEST(SheetPlacement, BesideTheOwnerOnTheSideWithRoom) {
    struct Case {
        int x, y, w, h, sw, sh, wantX, wantY;
    } cases[] = {
        {1000, 100, 400, 600, 300, 200, 700, 500}, // room on the left
        {200, 100, 400, 600, 300, 200, 600, 500},  // too narrow on the left: right side
        {300, 0, 400, 300, 300, 500, 700, -200},   // as wide as the space: right side
    };
    for (const Case& c : cases) {
        int x = 0, y = 0;
        sheets::CPmblPropertySheet::PlaceBeside(c.x, c.y, c.w, c.h, c.sw, c.sh, x, y);
        EXPECT_EQ(x, c.wantX) << c.x;
        EXPECT_EQ(y, c.wantY) << c.x;
    }
}

TEST_F(SheetsTest, OpensBesideTheMainWindow) {
    AddPages(SheetKind::Walls, 1);
    Start(1);
    dialog->MoveWindow(1200, 300);
    ASSERT_TRUE(dialog->UserClick(IdcWalls));
    int x = 0, y = 0;
    ASSERT_TRUE(dialog->Sheet(SheetKind::Walls)->Placement(x, y));
    EXPECT_LT(x, 1200);
    EXPECT_GT(y, 300);
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
