/*
 * Translates between the whole positions of a trackbar and a gain in dB, and writes the gain into
 * a label. Attach has to come before SetLinearRange, because without a dialog neither the range
 * nor the first value reaches the trackbar. SetValue keeps the exact value beside the position it
 * led to, and GetValue returns that value while the position is the same.
 */
#include "GainSlider.h"

#include "Dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace editor {

void GainSlider::Attach(vkui::Dialog* dialog, int trackbar, int label) {
    dialog_ = dialog;
    trackbar_ = trackbar;
    label_ = label;
}

void GainSlider::SetLinearRange(double top, double bottom, int steps, int, double initial,
                                int precision) {
    top_ = top;
    bottom_ = bottom;
    steps_ = steps > 0 ? steps : 1;
    precision_ = precision;
    if (dialog_) dialog_->At(trackbar_).SetRange(0, steps_);
    SetValue(initial);
    ShowValue();
}

double GainSlider::GetValue() const {
    const int pos = dialog_ ? dialog_->At(trackbar_).Pos() : 0;
    // The value set last stands while the slider stays where it put it.
    if (pos == setPos_) return value_;
    // With top 10, bottom -50 and 60 steps, position 16 gives 10 - 60 * 16 / 60 = -6.
    return top_ + (bottom_ - top_) * pos / steps_;
}

void GainSlider::SetValue(double value) {
    if (!dialog_) return;
    // In the same range -5.3 gives 15.3, rounded to 15. The two ends must differ, as their
    // distance is the divisor.
    const double pos = (value - top_) * steps_ / (bottom_ - top_);
    dialog_->At(trackbar_).SetPos(int(std::lround(pos)));
    setPos_ = dialog_->At(trackbar_).Pos();
    value_ = std::clamp(value, std::min(top_, bottom_), std::max(top_, bottom_));
}

std::string GainSlider::FormatValue(double value) const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%+.*f dB", precision_, value);
    return buf;
}

void GainSlider::ShowValue() {
    SetLabel(FormatValue(GetValue()));
}

void GainSlider::SetLabel(const std::string& text) {
    if (dialog_ && dialog_->ItemText(label_) != text) dialog_->SetItemText(label_, text);
}

std::string GainSlider::Label() const {
    return dialog_ ? dialog_->ItemText(label_) : std::string();
}

void GainSlider::Enable(bool on) {
    if (!dialog_) return;
    dialog_->EnableItem(trackbar_, on);
    dialog_->EnableItem(label_, on);
}

bool GainSlider::Enabled() const {
    return dialog_ && dialog_->At(trackbar_).Enabled();
}

} // namespace editor
