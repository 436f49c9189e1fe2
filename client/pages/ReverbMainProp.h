// The reverberation page of the "Advanced Environment Features" sheet: the reverberator's switch,
// decay times and transition frequency, the points that feed it and take its output, and the
// gains of every source, path and listener by kind.
#pragma once

#include "FeaturePage.h"

namespace pages {

class ReverbMainProp : public FeaturePage {
public:
    static constexpr float kFloorDb = -144.0f;
    static constexpr int kArrayRoom = 1024;

    explicit ReverbMainProp(MixLaner* engine);
    void RefreshFromEngine() override;
    // Row 0 sources, 1 paths, 2 listeners; column 0 In Gain, 1 Out Gain, 2 Dry Mix.
    SliderBuddyCtrl& Gain(int row, int column) { return sliders_[row][column]; }

    // Scales the arrays of objects 0..count-1 so that the largest magnitude of them all becomes
    // target; rows of zeros stay as they are. Under the engine lock, as one step.
    static void ScaleGainArrays(MixLaner* ml, int countAttr, int arrayAttr, float target);

protected:
    bool OnInitDialog() override;
    void OnSpinner(int id) override;

private:
    void onEnable();
    void onMask(int attr, int bit);
    void onGain(int row, int column);
    void enableAll(bool on);

    SliderBuddyCtrl sliders_[3][3];
};

} // namespace pages
