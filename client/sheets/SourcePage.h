// What every page of the feature sheets shares: the tips of its controls, the ready state that
// gates the refresh, and the engine access of its handlers under the engine lock.
#pragma once

#include "CSheetPage.h"

#include <map>
#include <memory>
#include <string>

namespace sheets {

// The tips a page registers for its controls.
struct PageToolTips {
    std::map<int, std::string> texts;
    int maxWidth = 0;  // pixels; 0: the default
    int autoPopMs = 0; // 0: the default
};

class SourcePage : public CSheetPage {
public:
    using CSheetPage::CSheetPage;

    bool Ready() const { return ready_; }
    const PageToolTips* ToolTips() const { return toolTips_.get(); }
    // Tips show while the owner has them switched on, read at every use.
    bool ToolTipsActive() const;
    std::string ToolTipText(int control) const;
    bool ToolTipsShown() const override { return ToolTipsActive(); }
    std::string ToolTipFor(int id) const override { return ToolTipText(id); }

protected:
    bool OnInitDialog() override;
    // Binds the controls and sets their ranges and first values.
    virtual void BindControls() = 0;
    // The tips of the controls.
    virtual void AddToolTips(PageToolTips& tips) = 0;
    // False: the page is ready only once its tips exist, so the refresh at the end of the
    // binding finds it not ready yet.
    virtual bool ReadyAfterBinding() const { return true; }
    // The current source, read anew at every use.
    int Source() const;
    // Sets a check box or radio only when its state differs.
    void SetCheckIfDiffers(int id, int state);

private:
    std::unique_ptr<PageToolTips> toolTips_;
    bool ready_ = false;
};

} // namespace sheets
