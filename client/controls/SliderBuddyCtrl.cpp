/*
 * Converts between thumb positions and values, and keeps the labels beside the trackbar in step.
 * Bind comes first, since the range setters and SetPosition return false without a trackbar. A
 * range setter then stores the scale's offset and step, as plain numbers or as base-10 logarithms,
 * and ends in SetValue, which moves the thumb and writes the label. SetPosition and GetValue read
 * that same scale in opposite directions.
 */
#include "SliderBuddyCtrl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

// A control of another kind under sliderId counts as absent. The pointers are borrowed from the
// dialog, and whatever was found stays stored even when the result is false.
bool SliderBuddyCtrl::Bind(vkui::Dialog* parent, int sliderId, int valueLabelId, int minLabelId,
                           int maxLabelId) {
    if (!parent) return false;
    parent_ = parent;
    trackbar_ = parent->Item(sliderId);
    if (trackbar_ && trackbar_->GetKind() != vkui::Kind::Trackbar) trackbar_ = nullptr;
    slider_ = trackbar_;
    valueLabel_ = parent->Item(valueLabelId);
    minLabel_ = minLabelId ? parent->Item(minLabelId) : nullptr;
    maxLabel_ = maxLabelId ? parent->Item(maxLabelId) : nullptr;
    return trackbar_ && valueLabel_;
}

void SliderBuddyCtrl::SetExtraControls(vkui::Dialog* parent, const std::vector<int>& ids) {
    parent_ = parent;
    extraIds_ = ids;
}

// Equal ends would give a step of 0, by which SetPosition divides.
bool SliderBuddyCtrl::rangeRefused(float a, float b, int steps, int tickFrequency) const {
    return !trackbar_ || steps < 1 || a == b || tickFrequency < 1;
}

void SliderBuddyCtrl::setTrackbar(int steps, int tickFrequency, unsigned precision) {
    trackbar_->SetRange(0, steps);
    tickFrequency_ = tickFrequency;
    // A precision above 9 leaves the previous one in force.
    if (precision <= 9) precision_ = int(precision);
}

bool SliderBuddyCtrl::SetLinearRange(float minimum, float maximum, int steps, int tickFrequency,
                                     float initial, unsigned precision) {
    if (rangeRefused(minimum, maximum, steps, tickFrequency)) return false;
    // The ends may run downwards, but std::clamp needs them ordered. From 10 to 0 in 10 steps,
    // step_ is -1 and position 3 means 7.
    initial = std::clamp(initial, std::min(minimum, maximum), std::max(minimum, maximum));
    logarithmic_ = false;
    offset_ = minimum;
    step_ = (maximum - minimum) / float(steps);
    setTrackbar(steps, tickFrequency, precision);
    return SetValue(initial);
}

bool SliderBuddyCtrl::SetLogRange(float lower, float upper, int steps, int tickFrequency,
                                  float initial, unsigned precision) {
    if (rangeRefused(lower, upper, steps, tickFrequency)) return false;
    logarithmic_ = true;
    float a = std::fabs(lower);
    const float b = std::fabs(upper);
    initial = std::clamp(initial, std::min(a, b), std::max(a, b));
    // Replaced after the clamp, so an initial 0 stays 0: its logarithm is minus infinity, which
    // puts the thumb at the start while the label shows 0.
    if (!(a > 0)) a = 0.1f;
    // From 1 to 1000 in 30 steps this is 0.1, so position 20 means 100.
    logStep_ = std::log10(double(b) / double(a)) / steps;
    logOffset_ = std::log10(double(a));
    setTrackbar(steps, tickFrequency, precision);
    return SetValue(initial);
}

bool SliderBuddyCtrl::SetPosition(float value) {
    if (!trackbar_) return false;
    // Adding 0.5 before the cut to int rounds to the nearest position. With offset 0 and step 0.5,
    // 3.3 gives 7.1, thus 7, and GetValue returns 3.5.
    const double p = logarithmic_ ? (std::log10(double(value)) - logOffset_) / logStep_ + 0.5
                                  : (double(value) - offset_) / step_ + 0.5;
    // The trackbar clamps to its range; a value with no position at all goes to the start.
    int pos = trackbar_->Min();
    // Converting an out-of-range double to int is undefined, hence the limits first.
    if (p >= double(INT_MAX))
        pos = INT_MAX;
    else if (p <= double(INT_MIN))
        pos = INT_MIN;
    else if (!std::isnan(p))
        pos = int(p);
    trackbar_->SetPos(pos);
    return true;
}

float SliderBuddyCtrl::GetValue() const {
    if (!trackbar_) return 0;
    const int p = trackbar_->Pos();
    if (logarithmic_) return float(std::pow(10.0, p * logStep_ + logOffset_));
    return float(p) * step_ + offset_;
}

bool SliderBuddyCtrl::SetValue(float value) {
    if (!SetPosition(value)) return false;
    // The label shows the value passed in, not the one rounded to a position.
    return FormatLabel(valueLabel_, value, precision_);
}

bool SliderBuddyCtrl::SetValueShowInt(float value, int shown) {
    if (!SetPosition(value) || !valueLabel_) return false;
    valueLabel_->SetText(std::to_string(shown));
    return true;
}

bool SliderBuddyCtrl::FormatLabel(vkui::Control* label, float value, int precision) const {
    if (!label) return false;
    if (precision == -1) precision = precision_;
    // Also drops the sign of a tiny negative: -1e-7 shows as 0.00, not -0.00.
    if (std::fabs(value) < 5e-7f) value = 0;
    // The first call only measures the length.
    const int n = std::snprintf(nullptr, 0, "%.*f", precision, double(value));
    std::string text(size_t(std::max(n, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", precision, double(value));
    label->SetText(text);
    return true;
}

bool SliderBuddyCtrl::UpdateRangeLabels(vkui::Dialog* parent, int precision) {
    if (!parent || !trackbar_ || precision < -1) return false;
    const int lo = trackbar_->Min(), hi = trackbar_->Max();
    if (logarithmic_) {
        if (minLabel_) FormatLabel(minLabel_, float(lo), precision);
        if (maxLabel_) FormatLabel(maxLabel_, float(hi), precision);
    } else {
        if (minLabel_) FormatLabel(minLabel_, float(lo) * step_ + offset_, precision);
        if (maxLabel_) FormatLabel(maxLabel_, float(hi) * step_ + offset_, precision);
    }
    return true;
}

bool SliderBuddyCtrl::Enable(bool on) {
    if (!slider_) return false;
    slider_->Enable(on);
    for (vkui::Control* c : {valueLabel_, minLabel_, maxLabel_})
        if (c) c->Enable(on);
    if (parent_)
        for (int id : extraIds_) parent_->EnableItem(id, on);
    return true;
}

float DecibelsToGain(float db) {
    // 20 dB gives 10, 0 dB gives 1.
    return float(std::pow(10.0, double(db) * 0.05));
}
