// The engine-wide pages of the "Advanced Environment Features" sheet: the propagation model,
// the atmospheric conditions and the transmission medium.
#pragma once

#include "FeaturePage.h"

namespace pages {

// The distances of the propagation model page: inches while the engine counts in inches or
// feet, centimetres otherwise, converted with the shared unit conversion's factors of the
// moment (unchanged without one).
float EngineFromShown(float shown, bool imperial, const CUnitConversion* units);
float ShownFromEngine(float engine, bool imperial, const CUnitConversion* units);

class CEnvFeatPropagationModel : public FeaturePage {
public:
    CEnvFeatPropagationModel(sheets::SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Slider(int id);
    bool Imperial() const { return imperial_; }

protected:
    bool OnInitDialog() override;

private:
    void onScroll(int id);
    void onAbsorption();

    SliderBuddyCtrl rollOff_, delay_, absorption_;
    bool imperial_ = false;
};

class CEnvFeatConditions : public FeaturePage {
public:
    CEnvFeatConditions(sheets::SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Slider(int id);

protected:
    bool OnInitDialog() override;

private:
    void onScroll(int id);
    void onManual();

    SliderBuddyCtrl temperature_, humidity_, pressure_, speed_;
};

class CEnvFeatMediumDef : public FeaturePage {
public:
    CEnvFeatMediumDef(sheets::SheetOwner* owner, MixLaner* engine);
    void RefreshFromEngine() override;
    SliderBuddyCtrl& Coefficient() { return coefficient_; }

protected:
    bool OnInitDialog() override;

private:
    void onScroll();

    SliderBuddyCtrl coefficient_;
};

} // namespace pages
