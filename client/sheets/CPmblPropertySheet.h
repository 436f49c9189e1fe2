// A modeless feature sheet beside the editor's main dialog: tool tips on its tabs from the
// string table, its icon, and, when its window goes, the owner told with its closing code.
#pragma once

#include "CSheetPage.h"
#include "PropertySheet.h"

#include <string>
#include <vector>

namespace sheets {

class SheetOwner;

// What the owner is posted when a sheet's window has gone (wparam: the closing code).
constexpr unsigned kWmSheetClosed = 0x8000 + 0x105;

// The tab tips of the sheet's tool-tip control.
class SheetToolTips {
public:
    static constexpr int kMaxWidth = 300;
    static constexpr int kAutoPopMs = 16000;

    struct Tool {
        int tab;
        int x, y, w, h; // the tab's rectangle (dialog units of the sheet)
        std::string text;
    };
    void Add(Tool tool) { tools_.push_back(std::move(tool)); }
    void Move(int tab, int x, int y, int w, int h);
    void Activate(bool on) { active_ = on; }
    bool Active() const { return active_; }
    const std::vector<Tool>& Tools() const { return tools_; }
    // The text shown over a tab (empty: none).
    std::string Text(int tab) const;

private:
    std::vector<Tool> tools_;
    bool active_ = false;
};

// The string-table texts of the tab tips; empty when there is none.
std::string SheetString(int id);

class CPmblPropertySheet : public vkui::PropertySheet {
public:
    static constexpr int kDefaultIcon = 3536;

    CPmblPropertySheet(const char* caption, MixLaner* engine, int icon, int firstToolTip,
                       int closingCode, SheetOwner* owner, std::vector<vkui::PropertyPage*> pages);
    ~CPmblPropertySheet() override;

    int ClosingCode() const { return closingCode_; }
    int IconId() const { return icon_; }
    MixLaner* Engine() const { return ml_; }
    const SheetToolTips* ToolTips() const { return toolTips_.get(); }
    bool ToolTipsShown() const override { return toolTips_ && toolTips_->Active(); }
    // Tab selection changed: the tips follow their tabs.
    void OnNotify();
    // Where the sheet goes beside an owner at (x, y) of size w by h, the sheet being sw wide
    // and sh high (pixels): the top-left corner.
    static void PlaceBeside(int x, int y, int w, int h, int sw, int sh, int& outX, int& outY);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void measureTabs();

    SheetOwner* owner_;
    MixLaner* ml_;
    int icon_;
    std::unique_ptr<SheetToolTips> toolTips_;
    int closingCode_;
    int firstToolTip_;
};

} // namespace sheets
