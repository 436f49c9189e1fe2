// A gain in dB on a trackbar with its value label: a linear range from a top value (position
// 0) to a bottom value in a number of steps.
#pragma once

#include <string>

namespace vkui {
class Dialog;
}

namespace editor {

class GainSlider {
public:
    void Attach(vkui::Dialog* dialog, int trackbar, int label);
    void SetLinearRange(double top, double bottom, int steps, int tickFrequency, double initial,
                        int precision);
    // The value of the slider's position.
    double GetValue() const;
    // Moves the slider to the position nearest the value; the label is left alone.
    void SetValue(double value);
    // The label shows the slider's value ("+0.0 dB").
    void ShowValue();
    void SetLabel(const std::string& text);
    std::string Label() const;
    std::string FormatValue(double value) const;
    void Enable(bool on);
    bool Enabled() const;

private:
    vkui::Dialog* dialog_ = nullptr;
    int trackbar_ = 0, label_ = 0;
    double top_ = 0, bottom_ = 0;
    int steps_ = 1, precision_ = 1;
    int setPos_ = -1;
    double value_ = 0;
};

} // namespace editor
