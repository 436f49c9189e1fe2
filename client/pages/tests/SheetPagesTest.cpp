// The pages in the main window's own sheets: the sheet buttons open them in tab order, and the
// refresh cycle brings an engine change into a page that is not shown.
#include "AttributeIds.h"
#include "EnvironmentPages.h"
#include "ListenerPages.h"
#include "PagesFixture.h"

using namespace pagestest;
using namespace pages;
using sheets::SheetKind;

TEST_F(PagesTest, TheMainWindowsSheetsHoldThePages) {
    Start(1);
    const struct {
        int button;
        SheetKind kind;
        std::vector<std::string> tabs;
    } rows[] = {
        {editor::IdcLsnAdvanced,
         SheetKind::Listener,
         {"Head Metrics", "Listener Model", "Doppler Processing", "Filter Management"}},
        {editor::IdcEnvironment,
         SheetKind::Environment,
         {"Propagation Model", "Conditions", "Medium Definition", "Reverb Properties"}},
    };
    for (const auto& r : rows) {
        ASSERT_TRUE(dialog->UserClick(r.button));
        sheets::CPmblPropertySheet* sheet = dialog->Sheet(r.kind);
        ASSERT_NE(sheet, nullptr);
        const vkui::Control& tab = sheet->At(vkui::PropertySheet::IdTab);
        ASSERT_EQ(tab.Count(), int(r.tabs.size()));
        for (int i = 0; i < tab.Count(); ++i) EXPECT_EQ(tab.ItemText(i), r.tabs[i]);
    }

    // Conditions is made, then left for another tab; the cycle still refreshes it.
    sheets::CPmblPropertySheet* env = dialog->Sheet(SheetKind::Environment);
    ASSERT_TRUE(env->SetActivePage(1));
    ASSERT_TRUE(env->SetActivePage(0));
    auto& conditions =
        static_cast<CEnvFeatConditions&>(*dialog->SheetPagesOf(SheetKind::Environment)[1]);
    SetFloat(0, vkattr::Temperature, 31);
    ui.Advance(editor::CMixlaneDlg::kRefreshPeriodMs * editor::CMixlaneDlg::kPhases);
    EXPECT_FLOAT_EQ(conditions.Slider(1176).GetValue(), 31);

    auto& head = static_cast<ListenerAuralOffset&>(*dialog->SheetPagesOf(SheetKind::Listener)[0]);
    SetFloat(0, vkattr::InterAuralDistance, 0.2f);
    ui.Advance(editor::CMixlaneDlg::kRefreshPeriodMs * editor::CMixlaneDlg::kPhases);
    EXPECT_NEAR(head.Distance().GetValue(), 0.2f, 0.005f);
}
