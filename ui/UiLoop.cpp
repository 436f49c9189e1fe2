/*
 * Runs the windows of one thread: a round delivers posted messages, then due timers, syncs the
 * widgets and at its end gives the script a step. Handlers may close windows, kill timers or open
 * modal windows while a round is under way, so targets are looked up again before use. The mutex
 * guards just the posted queue, which other threads may fill; windows, timers and painted versions
 * have no lock and belong to the loop's own thread. Loops on a thread nest like a stack, so they
 * must be destroyed in reverse order of construction.
 */
#include "UiLoop.h"

#include "Backend.h"
#include "Dialog.h"
#include "Script.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace vkui {

namespace {
thread_local UiLoop* t_current = nullptr;

class SteadyClock : public UiClock {
public:
    int64_t NowMs() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Widened to 64 bits before the multiplication; 2 s and 345678901 ns give 2345 ms.
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};
} // namespace

const UiClock& SteadyUiClock() {
    static const SteadyClock clock;
    return clock;
}

UiLoop::UiLoop(Backend& backend, const UiClock& clock)
    : backend_(backend), clock_(clock), previous_(t_current) {
    t_current = this;
}

UiLoop::~UiLoop() {
    t_current = previous_;
}

UiLoop* UiLoop::Current() {
    return t_current;
}

Dialog* UiLoop::Active() const {
    // Newest first, so a modal window comes before its opener; an ended window is passed over even
    // while still attached.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (!(*it)->IsChild() && (*it)->Visible() && (*it)->IsOpen() && !(*it)->Ended()) return *it;
    return nullptr;
}

void UiLoop::SetTimer(Dialog* dialog, int id, int periodMs) {
    // Without the floor a timer of period 0 would stay due and MsToNextTimer would keep answering
    // 0.
    const int period = std::max(periodMs, kShortestTimerMs);
    for (Timer& t : timers_) {
        if (t.dialog == dialog && t.id == id) {
            t.period = period;
            t.due = NowMs() + period;
            return;
        }
    }
    timers_.push_back(Timer{dialog, id, period, NowMs() + period});
}

bool UiLoop::KillTimer(Dialog* dialog, int id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.dialog == dialog && t.id == id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

void UiLoop::Post(Dialog* dialog, unsigned msg, intptr_t wparam, intptr_t lparam) {
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.push_back(Posted{dialog, msg, wparam, lparam});
    }
    // Called after the lock is released, so a loop that wakes at once does not meet a held mutex.
    backend_.Wake();
}

int UiLoop::RunDue() {
    int ran = 0;
    for (;;) {
        Posted p;
        {
            // Held for the pop alone: a handler that posts takes this mutex too, and its message
            // is still delivered in this round.
            std::lock_guard<std::mutex> lock(postMutex_);
            if (posted_.empty()) break;
            p = posted_.front();
            posted_.pop_front();
        }
        if (std::find(windows_.begin(), windows_.end(), p.dialog) == windows_.end()) continue;
        p.dialog->SendMessage(p.msg, p.wparam, p.lparam);
        AfterDispatch(p.dialog);
        ++ran;
    }
    const int64_t now = NowMs();
    // Noted by window and id, because a handler that sets or kills timers can invalidate
    // references into timers_.
    std::vector<std::pair<Dialog*, int>> due;
    for (Timer& t : timers_) {
        if (t.due <= now) {
            due.emplace_back(t.dialog, t.id);
            t.due = now + t.period; // a late timer fires once, as a timer message does
        }
    }
    for (auto& [dialog, id] : due) {
        auto it = std::find_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.dialog == dialog && t.id == id; });
        if (it == timers_.end()) continue; // killed by an earlier handler
        dialog->FireTimer(id);
        AfterDispatch(dialog);
        ++ran;
    }
    AfterDispatch(nullptr); // what changed outside a handler repaints too
    if (script_) script_->Step(*this);
    return ran;
}

bool UiLoop::Unwinding() const {
    return std::any_of(windows_.begin(), windows_.end(),
                       [](const Dialog* d) { return d->IsModal() && d->Ended(); });
}

int64_t UiLoop::MsToNextTimer() const {
    // Starting at the largest int keeps the result within an int timeout; an overdue timer counts
    // as 0.
    int64_t next = std::numeric_limits<int>::max();
    const int64_t now = NowMs();
    for (const Timer& t : timers_) next = std::min(next, std::max<int64_t>(0, t.due - now));
    return next;
}

void UiLoop::Attach(Dialog* dialog) {
    windows_.push_back(dialog);
}

void UiLoop::Detach(Dialog* dialog) {
    // Versions are keyed by address: one left behind could make a new control at the same address
    // pass for painted.
    for (const auto& c : dialog->Controls()) paintedVersions_.erase(c.get());
    windows_.erase(std::remove(windows_.begin(), windows_.end(), dialog), windows_.end());
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.dialog == dialog; }),
                  timers_.end());
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(),
                                 [&](const Posted& p) { return p.dialog == dialog; }),
                  posted_.end());
}

void UiLoop::AfterDispatch(Dialog*) {
    if (dispatchDepth_ > 0) {
        // Inside a repaint notification (a modal window it opened): only bring widgets in step.
        for (Dialog* d : windows_) backend_.Sync(*d);
        return;
    }
    ++dispatchDepth_;
    // Trackbars changed since they were last painted repaint and send their custom-draw.
    const std::vector<Dialog*> windows = windows_;
    for (Dialog* d : windows) {
        if (std::find(windows_.begin(), windows_.end(), d) == windows_.end()) continue;
        for (const auto& c : d->Controls()) {
            if (c->GetKind() != Kind::Trackbar) continue;
            auto& painted = paintedVersions_[c.get()];
            if (painted == c->Version()) continue;
            // Recorded before the notification, so a change made by the handler differs again and
            // repaints on the next pass.
            painted = c->Version();
            d->Route(c->Id(), NmCustomDraw);
        }
    }
    for (Dialog* d : windows_) backend_.Sync(*d);
    --dispatchDepth_;
}

} // namespace vkui
