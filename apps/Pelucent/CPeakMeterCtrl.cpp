/*
 * Keeps a value, a peak and a hold count for each bar, and draws them as rows of LEDs. New values
 * raise the bars at once, while a decay step lowers them, either from the control's own thread or
 * called by hand. The mutex guards the bars and the running state between that thread and the
 * callers, and painting works on a copy. Starting or stopping the decay first ends and joins an
 * earlier thread.
 */
#include "CPeakMeterCtrl.h"

#include <algorithm>
#include <chrono>

namespace pelucent {

namespace {

vkui::Rgb darken(vkui::Rgb c, int k) {
    auto d = [k](uint8_t v) { return uint8_t(std::max(0, int(v) - k)); };
    return {d(c.r), d(c.g), d(c.b)};
}

} // namespace

CPeakMeterCtrl::CPeakMeterCtrl(bool threaded) : threaded_(threaded) {}

// The thread uses this object and has to be joined before its members go; destroying a std::thread
// that is still joinable ends the program.
CPeakMeterCtrl::~CPeakMeterCtrl() {
    StopDecay();
}

bool CPeakMeterCtrl::SetLayout(int leds, int bars) {
    if (leds <= 0 || bars <= 0) return false;
    {
        // The lock ends with this block because ResetBars takes the same mutex, which cannot be
        // locked twice by one thread.
        std::lock_guard lock(mutex_);
        leds_ = leds;
        bars_.assign(size_t(bars), Bar{});
    }
    ResetBars();
    return true;
}

void CPeakMeterCtrl::SetGridShown(bool on) {
    grid_ = on;
}
void CPeakMeterCtrl::SetPeakShown(bool on) {
    peaks_ = on;
}
void CPeakMeterCtrl::SetScale(int threshold, int range) {
    threshold_ = threshold;
    // Painting divides by the range, so it is kept at 1 or more.
    range_ = std::max(1, range);
}

void CPeakMeterCtrl::ResetBars() {
    std::lock_guard lock(mutex_);
    for (auto& b : bars_) b = Bar{};
}

void CPeakMeterCtrl::SetValues(const int* values, int first, int count) {
    if (!values || first < 0) return;
    // the bars change under the lock, which the decay step takes too (the timer's pause)
    std::lock_guard lock(mutex_);
    for (int i = first; i < first + count && i < int(bars_.size()); ++i) {
        Bar& b = bars_[size_t(i)];
        b.value = values[i - first];
        // Only a value above the peak starts a new hold; one equal to it does not renew the time.
        if (b.peak < b.value) b.peak = b.value, b.hold = hold_;
    }
}

bool CPeakMeterCtrl::DecayStep() {
    std::lock_guard lock(mutex_);
    // With 25 LEDs and a range of 100, a value falls by 4 a step, one LED, and the peak by 2. With
    // a single LED the steps are 10 and 5.
    const int step = leds_ >= 2 ? range_ / leds_ : range_ * 10 / 100;
    const int peakStep = leds_ >= 2 ? step / 2 : 5;
    bool any = false;
    for (auto& b : bars_) {
        if (b.value > 0 || b.hold > 0 || b.peak > 0) any = true;
        if (b.value > 0) b.value = std::max(0, b.value - step);
        // The count drops before the peak is tested, so after a hold of 10 the peak first falls in
        // the tenth step.
        if (b.hold > 0) --b.hold;
        if (b.hold == 0 && b.peak > 0) b.peak = std::max(0, b.peak - peakStep);
    }
    if (!any) running_ = false;
    return any;
}

void CPeakMeterCtrl::StartDecay(int periodMs) {
    // Joining comes before the lock, since the old thread needs the mutex to finish. For the same
    // reason of joining, neither this nor StopDecay may be called from the decay thread's own
    // callback.
    stopThread();
    std::lock_guard lock(mutex_);
    period_ = std::max(1, periodMs);
    running_ = true;
    if (threaded_) startThread();
}

void CPeakMeterCtrl::StopDecay() {
    stopThread();
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool CPeakMeterCtrl::DecayRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void CPeakMeterCtrl::startThread() {
    stop_ = false;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stop_ && running_) {
            wake_.wait_for(lock, std::chrono::milliseconds(period_), [this] { return stop_; });
            if (stop_) break;
            // DecayStep takes the mutex itself, and the callback runs unlocked so that it may read
            // the bars.
            lock.unlock();
            DecayStep();
            if (invalidate_) invalidate_();
            lock.lock();
        }
    });
}

void CPeakMeterCtrl::stopThread() {
    {
        // Setting the flag under the mutex keeps the change from slipping in between the thread's
        // test of it and its sleep, where the wake-up would be lost.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::vector<CPeakMeterCtrl::Bar> CPeakMeterCtrl::Bars() const {
    std::lock_guard lock(mutex_);
    return bars_;
}

void CPeakMeterCtrl::Paint(vkui::Painter& p, int width, int height) {
    const std::vector<Bar> bars = Bars();
    p.FillRect(0, 0, width, height, background_);
    if (bars.empty()) return;
    const int n = int(bars.size());
    const int rowH = height / n;
    // Pixels left over by the division go above the first row: a height of 103 with 4 bars gives
    // rows of 25 starting at 3.
    const int top0 = height % n;
    const int leds = leds_ >= 2 ? leds_ : range_ * 10 / 100;
    const int ledW = std::max(1, width / std::max(1, leds));
    const vkui::Rgb unlit = grid_ ? darken(background_, 15) : background_;
    for (int r = 0; r < n; ++r) {
        const int y = top0 + r * rowH;
        const int gapY = n > 1 ? 1 : 0, gapX = leds > 1 ? 1 : 0;
        for (int j = 0; j < leds; ++j) {
            // Multiplying before dividing keeps the fraction: 8 LEDs, value 50 and range 100 light
            // LEDs 0 to 3. With threshold 60 the low colour reaches LED 4, and 5 to 7 are high.
            const bool lit = j < leds * bars[size_t(r)].value / range_;
            const vkui::Rgb c = !lit ? unlit : j <= leds * threshold_ / range_ ? low_ : high_;
            p.FillRect(j * ledW + gapX, y + gapY, ledW - gapX, rowH - 2 * gapY, c);
        }
        if (grid_) {
            for (int j : {leds * threshold_ / range_, leds - 1}) {
                const int x = j * ledW + ledW / 2;
                p.Line(x, y, x, y + rowH, darken(background_, 60));
            }
        }
        if (peaks_) {
            const int x = ledW * leds * bars[size_t(r)].peak / range_;
            p.Line(x, y, x, y + rowH, darken(background_, 60));
        }
    }
}

} // namespace pelucent
