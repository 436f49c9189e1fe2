// The main dialog's feature sheets: the sheet commands, their pages, closing and refreshing.
#include "CMixlaneDlg.h"

#include "MixlaneTemplates.h"
#include "SheetPages.h"
#include "SourcePages.h"
#include "WallTemplates.h"

namespace editor {

using sheets::SheetKind;

namespace {

// One row holds a sheet's command button and the values its CPmblPropertySheet is built with. Rows
// are picked by int(SheetKind), so their order has to follow that enum.
struct SheetRow {
    int button;
    const char* caption;
    int icon;
    int firstToolTip;
    // Comes back as the wparam of kWmSheetClosed and leads to the row, for example 1042 to index
    // 1, so no two rows may share a code.
    int closingCode;
};

// By sheet kind.
const SheetRow kSheetRows[sheets::kSheetKinds] = {
    {IdcSrcAdvanced, "Advanced Source Features", 3546, 8009, 1040},
    {IdcLsnAdvanced, "Advanced Listener Features", 3542, 8030, 1042},
    {IdcEnvironment, "Advanced Environment Features", 3536, 8040, 1044},
    {IdcWalls, "Wall Properties", 3546, 8050, 1046},
};

} // namespace

void CMixlaneDlg::AddSheetPages() {
    for (int k = 0; k < sheets::kSheetKinds; ++k)
        On(kSheetRows[k].button, vkui::Clicked, [this, k] { OpenSheet(SheetKind(k)); });
    OnMessage(sheets::kWmSheetClosed,
              [this](intptr_t wparam, intptr_t) -> intptr_t { return OnSheetClosed(int(wparam)); });
    // Each page library adds its pages here, in tab order.
    sheets::AddSourcePages(sheetPageTable_);
    pages::AddListenerPages(sheetPageTable_);
    pages::AddEnvironmentPages(sheetPageTable_);
    walls::AddWallPages(sheetPageTable_);
}

// Brings an open sheet to the front, or else builds the pages and the sheet anew. The factories
// run at each opening, so a page keeps nothing from the time before.
void CMixlaneDlg::OpenSheet(SheetKind kind) {
    const int k = int(kind);
    const SheetRow& row = kSheetRows[k];
    if (sheets_[k] && sheets_[k]->IsOpen()) {
        sheets_[k]->ShowWindow(true);
        return;
    }
    // A window gone whose closing message is still on its way.
    OnSheetClosed(row.closingCode);
    std::vector<vkui::PropertyPage*> pages;
    for (const sheets::PageFactory& make : sheetPageTable_.Pages(kind)) {
        // sheetPages_ owns the pages and the sheet gets plain pointers in the same order, which
        // lets RefreshSheet use the sheet's active index on sheetPages_.
        sheetPages_[k].push_back(make(this, ml_));
        pages.push_back(sheetPages_[k].back().get());
    }
    sheets_[k] = std::make_unique<sheets::CPmblPropertySheet>(
        row.caption, ml_, row.icon, row.firstToolTip, row.closingCode, this, std::move(pages));
    // Modeless and apart from the main window: the main window only places it.
    sheets_[k]->SetParent(nullptr);
    if (!sheets_[k]->Create()) {
        sheets_[k].reset();
        sheetPages_[k].clear();
    }
}

int CMixlaneDlg::OnSheetClosed(int code) {
    for (int k = 0; k < sheets::kSheetKinds; ++k) {
        if (kSheetRows[k].closingCode != code || !sheets_[k]) continue;
        // A sheet opened again since its window went keeps its pages.
        if (sheets_[k]->IsOpen()) break;
        // The sheet goes before its pages because it holds pointers to them.
        sheets_[k].reset();
        sheetPages_[k].clear();
    }
    return 0;
}

// Cleans up at once instead of waiting for the closing message. A message that arrives later finds
// no sheet under its code and does nothing.
void CMixlaneDlg::CloseSheets() {
    for (int k = 0; k < sheets::kSheetKinds; ++k) {
        if (!sheets_[k]) continue;
        sheets_[k]->DestroyWindow();
        OnSheetClosed(kSheetRows[k].closingCode);
    }
}

// Refreshes the pages that the chosen mode covers. With ActiveAndAsking and page 0 active, page 0
// is refreshed, and page 2 only if its RefreshedWhenHidden says so. A closed sheet is skipped, as
// it reads the engine again when next opened.
void CMixlaneDlg::RefreshSheet(SheetKind kind, SheetRefresh which) {
    const int k = int(kind);
    if (!sheets_[k] || !sheets_[k]->IsOpen()) return;
    const int active = sheets_[k]->ActiveIndex();
    if (active < 0) return;
    for (int i = 0; i < int(sheetPages_[k].size()); ++i) {
        sheets::CSheetPage& page = *sheetPages_[k][size_t(i)];
        const bool wanted = i == active || which == SheetRefresh::All ||
                            (which == SheetRefresh::ActiveAndAsking && page.RefreshedWhenHidden());
        if (wanted && page.IsOpen()) page.RefreshFromEngine();
    }
}

void CMixlaneDlg::RefreshAllSourcePages() {
    RefreshSheet(SheetKind::Source, SheetRefresh::All);
}

void CMixlaneDlg::RefreshSourceSheet() {
    RefreshSheet(SheetKind::Source, SheetRefresh::Active);
}

void CMixlaneDlg::RefreshListenerSheet() {
    RefreshSheet(SheetKind::Listener, SheetRefresh::Active);
}

void CMixlaneDlg::RefreshEnvironmentSheet() {
    RefreshSheet(SheetKind::Environment, SheetRefresh::All);
}

void CMixlaneDlg::RefreshWallSheet() {
    RefreshSheet(SheetKind::Walls, SheetRefresh::ActiveAndAsking);
}

} // namespace editor
