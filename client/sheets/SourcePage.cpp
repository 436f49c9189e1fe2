/*
 * Opens a feature page in a fixed order: controls are bound, the first refresh fills them, and the
 * tips come last. The current source and the tip switch are asked of the owner at each use.
 */
#include "SourcePage.h"

#include "SheetOwner.h"

namespace sheets {

bool SourcePage::OnInitDialog() {
    vkui::PropertyPage::OnInitDialog();
    BindControls();
    ready_ = ReadyAfterBinding();
    RefreshFromEngine();
    toolTips_ = std::make_unique<PageToolTips>();
    AddToolTips(*toolTips_);
    ready_ = true;
    return true;
}

bool SourcePage::ToolTipsActive() const {
    return toolTips_ && Owner() && Owner()->ToolTipsEnabled();
}

std::string SourcePage::ToolTipText(int control) const {
    if (!toolTips_) return {};
    auto it = toolTips_->texts.find(control);
    return it == toolTips_->texts.end() ? std::string() : it->second;
}

int SourcePage::Source() const {
    // With no owner the pages work on source 0.
    return Owner() ? Owner()->CurrentSource() : 0;
}

void SourcePage::SetCheckIfDiffers(int id, int state) {
    if (vkui::Control* c = Item(id))
        if (c->Check() != state) c->SetCheck(state);
}

} // namespace sheets
