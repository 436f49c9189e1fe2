/*
 * Common base of the pages: it sorts incoming commands, keeps the page's spinners and tips, and
 * passes on what the main window knows. Commands sent by a spinner window go to the virtual
 * OnSpinner, the rest to Route. Derived pages set ready_ when their controls exist, and OnDestroy
 * clears it again.
 */
#include "FeaturePage.h"

#include "SettingsDialog.h"
#include "SheetOwner.h"

#include <stdexcept>

namespace pages {

FeaturePage::FeaturePage(vkui::DialogTemplate tmpl, sheets::SheetOwner* owner, MixLaner* engine)
    : CSheetPage(std::move(tmpl), owner, engine), owner_(owner), ml_(engine) {
    OnMessage(editor::kWmCommand, [this](intptr_t wparam, intptr_t lparam) -> intptr_t {
        const int id = int(wparam & 0xFFFF);
        const auto* sender = reinterpret_cast<const editor::CommandSource*>(lparam);
        // The sender's class decides, not the id. A spinner command is consumed even when its id
        // is not registered here.
        if (sender && std::string(sender->ClassName()) == editor::CSpinnerCtrl::kClassName) {
            if (spinners_.count(id)) OnSpinner(id);
            return 1;
        }
        return Route(id, int((wparam >> 16) & 0xFFFF));
    });
    OnTimer([this](int id) { editor::CSpinnerCtrl::RouteTimer(*this, id); });
    On(kToolTipCommand, vkui::Clicked, [this] { ActivateToolTips(); });
}

FeaturePage::~FeaturePage() {
    // The window goes first, so the spinner objects attached to its controls still exist while it
    // is torn down.
    if (IsOpen()) DestroyWindow();
    spinners_.clear();
}

void FeaturePage::OnDestroy() {
    ready_ = false;
}

editor::CSpinnerCtrl& FeaturePage::AddSpinner(int id) {
    auto& slot = spinners_[id];
    // Adding an id a second time destroys the earlier spinner, and references to it become
    // invalid.
    slot = std::make_unique<editor::CSpinnerCtrl>();
    slot->SubclassDlgItem(id, this);
    return *slot;
}

editor::CSpinnerCtrl& FeaturePage::Spinner(int id) {
    auto it = spinners_.find(id);
    if (it == spinners_.end()) throw std::out_of_range("no spinner " + std::to_string(id));
    return *it->second;
}

void FeaturePage::RegisterTips(const std::vector<Tip>& tips) {
    for (const Tip& t : tips)
        if (Item(t.control)) tips_[t.control] = t.text;
}

void FeaturePage::ActivateToolTips() {
    tipsActive_ = owner_ && owner_->ToolTipsEnabled();
}

std::string FeaturePage::ToolTipText(int control) const {
    auto it = tips_.find(control);
    return it == tips_.end() ? std::string() : it->second;
}

int FeaturePage::Listener() const {
    return owner_ ? owner_->CurrentListener() : 0;
}

CUnitConversion* FeaturePage::Units() const {
    return owner_ ? owner_->UnitConversion() : nullptr;
}

void FeaturePage::LinearSettings(double& step, int& precision) const {
    step = 1.0;
    precision = 2;
    // The cast gives null both for a missing owner and for one without spinner settings, so either
    // case keeps the defaults.
    if (const auto* settings = dynamic_cast<const SettingsOwner*>(owner_)) {
        double angularStep = 1.0;
        uint8_t angularPrecision = 2, linearPrecision = 2;
        settings->GetSpinnerSettings(&angularStep, &angularPrecision, &step, &linearPrecision);
        precision = linearPrecision;
    }
}

} // namespace pages
