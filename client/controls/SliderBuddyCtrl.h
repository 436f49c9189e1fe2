// A trackbar tied to the labels beside it: the value label, optional labels at both ends of the
// scale and further controls enabled with it. It maps thumb positions to values on a linear or
// a base-10 logarithmic scale, so that a page works with values only. Not a window of its own:
// a member of the page that drives controls of the page's template.
#pragma once

#include "Control.h"
#include "Dialog.h"

#include <vector>

class BuddyCtrl {
public:
    virtual ~BuddyCtrl() = default;

protected:
    vkui::Control* valueLabel_ = nullptr;
    vkui::Control* minLabel_ = nullptr;
    vkui::Control* maxLabel_ = nullptr;
    std::vector<int> extraIds_; // controls of the parent enabled together with the slider
    vkui::Control* slider_ = nullptr;
    vkui::Dialog* parent_ = nullptr;
    int precision_ = 0; // decimals of the value label, 0 to 9
};

class SliderBuddyCtrl : public BuddyCtrl {
public:
    // True when both the trackbar and the value label exist in parent; ids of 0 name no label.
    bool Bind(vkui::Dialog* parent, int sliderId, int valueLabelId, int minLabelId = 0,
              int maxLabelId = 0);
    void SetExtraControls(vkui::Dialog* parent, const std::vector<int>& ids);

    bool SetLinearRange(float minimum, float maximum, int steps, int tickFrequency, float initial,
                        unsigned precision);
    // The ends are taken by magnitude; a lower end of 0 stands for 0.1.
    bool SetLogRange(float lower, float upper, int steps, int tickFrequency, float initial,
                     unsigned precision);

    // Moves the thumb only.
    bool SetPosition(float value);
    // The value of the thumb's position; 0 when no trackbar is bound.
    float GetValue() const;
    // Moves the thumb and shows the value with the slider's precision.
    bool SetValue(float value);
    // Moves the thumb to value and shows the whole number shown.
    bool SetValueShowInt(float value, int shown);
    // "%.*f" of value into label; precision -1 takes the slider's. Magnitudes below 5e-7 show
    // as 0.
    bool FormatLabel(vkui::Control* label, float value, int precision = -1) const;
    // Writes the ends of the scale into the end labels that exist.
    bool UpdateRangeLabels(vkui::Dialog* parent, int precision = -1);
    // Enables or disables the trackbar, its labels and the extra controls together.
    bool Enable(bool on);

    bool Logarithmic() const { return logarithmic_; }
    int Precision() const { return precision_; }
    int TickFrequency() const { return tickFrequency_; }
    vkui::Control* Trackbar() const { return trackbar_; }

private:
    bool rangeRefused(float a, float b, int steps, int tickFrequency) const;
    void setTrackbar(int steps, int tickFrequency, unsigned precision);

    vkui::Control* trackbar_ = nullptr;
    bool logarithmic_ = false;
    float step_ = 1.0f;
    float offset_ = 0.0f;
    double logStep_ = 0;
    double logOffset_ = 0;
    int tickFrequency_ = 1;
};

// A level in decibels as a linear amplitude factor.
float DecibelsToGain(float db);
