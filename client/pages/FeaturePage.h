// What the listener and environment pages share: the main window and the engine they act on,
// the ready state, the spinners of the page, the tool tips and the main window's tool-tip
// command.
#pragma once

#include "CSheetPage.h"
#include "CSpinnerCtrl.h"
#include "SliderBuddyCtrl.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CUnitConversion;
class MixLaner;

namespace pages {

// A value differs from another by more than a tolerance.
inline bool Far(double a, double b, double tolerance) {
    return a - b > tolerance || b - a > tolerance;
}

class FeaturePage : public sheets::CSheetPage {
public:
    // The main window's command that switches the tool tips.
    static constexpr int kToolTipCommand = 32771;
    static constexpr int kTipWidth = 300;

    // owner may be null for a page that never consults the main window.
    FeaturePage(vkui::DialogTemplate tmpl, sheets::SheetOwner* owner, MixLaner* engine);
    ~FeaturePage() override;

    bool Ready() const { return ready_; }

    editor::CSpinnerCtrl& Spinner(int id);
    // The registered tip of a control (empty: none), and whether the tips show.
    std::string ToolTipText(int control) const;
    bool ToolTipsActive() const { return tipsActive_; }
    bool ToolTipsShown() const override { return ToolTipsActive(); }
    std::string ToolTipFor(int id) const override { return ToolTipText(id); }

protected:
    struct Tip {
        int control;
        const char* text;
    };
    // Binds a custom control of the template as a spinner.
    editor::CSpinnerCtrl& AddSpinner(int id);
    void RegisterTips(const std::vector<Tip>& tips);
    // The tips show exactly while the main window's tool-tip setting is on.
    void ActivateToolTips();
    // A spinner of the page changed (its command came from a spinner window).
    virtual void OnSpinner(int /*id*/) {}
    // The current listener of the main window (0 without one).
    int Listener() const;
    // The main window's linear step and precision of its spin fields (1 and 2 without one).
    void LinearSettings(double& step, int& precision) const;
    // The owner's unit conversion (null without an owner or a conversion).
    CUnitConversion* Units() const;
    void OnDestroy() override;

    sheets::SheetOwner* const owner_;
    MixLaner* const ml_;
    bool ready_ = false;

private:
    std::map<int, std::unique_ptr<editor::CSpinnerCtrl>> spinners_;
    std::map<int, std::string> tips_;
    bool tipsActive_ = false;
};

} // namespace pages
