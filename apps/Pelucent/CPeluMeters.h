// The meters window: ten times a second the level of the rendered source and of every output
// sink of listener 0, as numbers in dB and as LED bars with peak hold.
#pragma once

#include "CPeakMeterCtrl.h"
#include "Dialog.h"
#include "MetersPlacement.h"

#include <functional>
#include <optional>
#include <vector>

namespace pelucent {

class CPeluMeters : public vkui::Dialog {
public:
    enum : int {
        IdDialog = 110,
        IdcSourceLevel = 1030,
        IdcSinkLevel = 1031, // 1031, 1032: the two sink rows of the template; 1033 on: extra
        IdcBars = 1101,
        IdcBarPlace = 1100,
        kPollTimer = 110,
        kPollMs = 100,
        kDecayMs = 66,
        kMsgRepaint = 0x0400 + 110,
    };

    // threaded: the bars' decay runs on its own timer thread.
    explicit CPeluMeters(vkui::Dialog* owner, bool threaded = true);
    ~CPeluMeters() override;

    // Called when the window closes (the owner enables its Metering item again).
    void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

    int SinkCount() const { return sinks_; }
    int ExtraRows() const { return extra_; }
    const std::vector<float>& Levels() const { return levels_; }
    const std::vector<int>& Values() const { return values_; }
    CPeakMeterCtrl* Bars() { return bars_.get(); }
    bool Poll();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    CPeluMeters(vkui::Dialog* owner, bool threaded, int sinks);
    CPeluMeters(vkui::Dialog* owner, bool threaded, int sinks,
                const std::optional<MetersPlacement>& place);
    static vkui::DialogTemplate makeTemplate(int sinks, int extra);
    void push();

    int sinks_ = 0;
    int extra_ = 0;
    std::vector<float> levels_;
    std::vector<int> values_;
    std::unique_ptr<CPeakMeterCtrl> bars_;
    std::function<void()> onClosed_;
    std::optional<MetersPlacement> mainPlace_; // where it stands, and the main window with it
};

// The text of a level: "%.1f", or "-oo" for silence.
std::string LevelText(float db);
// A level's bar value: -90 dB empty, 0 dB full.
int BarValue(float db);

} // namespace pelucent
