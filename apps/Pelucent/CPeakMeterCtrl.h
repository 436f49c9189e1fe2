// LED bars with peak hold: values from 0 to the range, lit in the low colour up to the
// threshold and in the high colour above it. Between updates the bars fall on their own, on a
// decay timer thread that only asks the window to repaint.
#pragma once

#include "Control.h"
#include "Painter.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pelucent {

class CPeakMeterCtrl : public vkui::CustomControl {
public:
    struct Bar {
        int value = 0, peak = 0, hold = 0;
    };

    // threaded false: the decay timer only records that it runs, and DecayStep is called by
    // hand (tests).
    explicit CPeakMeterCtrl(bool threaded = true);
    ~CPeakMeterCtrl() override;

    bool SetLayout(int leds, int bars);
    void SetGridShown(bool on);
    void SetPeakShown(bool on);
    void SetScale(int threshold, int range);
    void SetValues(const int* values, int first, int count);
    void ResetBars();
    void StartDecay(int periodMs);
    void StopDecay();
    bool DecayRunning() const;
    // One decay period; false when nothing was left to fall (the timer then stops).
    bool DecayStep();
    // What the decay thread calls to have the window repainted on the user-interface thread.
    void SetInvalidate(std::function<void()> invalidate) { invalidate_ = std::move(invalidate); }

    std::vector<Bar> Bars() const;
    int HoldTime() const { return hold_; }

    void Paint(vkui::Painter& painter, int width, int height) override;

private:
    void startThread();
    void stopThread();

    bool threaded_;
    bool grid_ = false, peaks_ = true;
    int threshold_ = 60, range_ = 100;
    int leds_ = 8;
    vkui::Rgb background_{212, 208, 200}, low_{0, 255, 0}, high_{255, 0, 0};
    int hold_ = 10;
    int period_ = 10;
    std::function<void()> invalidate_;

    mutable std::mutex mutex_; // the bars and the timer state
    std::vector<Bar> bars_ = std::vector<Bar>(8);
    bool running_ = false;
    std::condition_variable wake_;
    std::thread thread_;
    bool stop_ = false;
};

} // namespace pelucent
