/*
 * Measures throughput by sending latency requests to a peer and counting its replies. The window
 * thread opens the port, fills in the run's settings and wakes the traffic thread, which sends,
 * reads and finally closes the port. A second thread posts a message about every 100 ms, so that
 * the controls are updated in the window thread. mutex_ and wake_ guard the hand-over through
 * runs_, trafficIdle_ and exit_, and stop_ ends a run.
 */
#include "ThroughputDlg.h"

#include "ComsleuthTemplates.h"
#include "DataExchange.h"
#include "Prompter.h"

#include <chrono>
#include <climits>
#include <cstdio>

namespace comsleuth {

using namespace vkui;
using vkplatform::SerialDevice;

namespace {

// Matched by index with kSleepTexts, so both need the same order. -1 means no sleep call at all,
// unlike 0.
constexpr int kSleeps[] = {-1, 0, 10, 20, 50, 100, 200, 500};
constexpr const char* kSleepTexts[] = {"None",  "0 ms",   "10 ms",  "20 ms",
                                       "50 ms", "100 ms", "200 ms", "500 ms"};
// Laid out like the request that latencyReply answers: 0xFD, length 6, six letters, 0 and 0x04.
// The reply has four head bytes, six of payload and an end mark, hence 11.
constexpr uint8_t kPacket[10] = {0xFD, 0x06, 't', 'r', 'a', 'l', 'a', 'a', 0x00, 0x04};
constexpr int kReplySize = 11;

// Seconds from the steady clock, so a change of the system time does not lengthen or shorten a
// run.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

CThroughputDlg::CThroughputDlg(Dialog* parent) : Dialog(ThroughputTemplate(), parent) {
    On(IdcTpSleep, SelEndOk, [this] { showInterval(); });
    On(IdcTpMultiplier, NmCustomDraw, [this] { showInterval(); });
    On(IdcTpStart, Clicked, [this] {
        if (running_)
            stopRun();
        else
            start();
    });
    On(IdcTpClose, Clicked, [this] { OnCancel(); });
    OnMessage(kProgressMessage, [this](intptr_t, intptr_t) {
        progress();
        return 0;
    });
    OnMessage(kSizeMessage, [this](intptr_t, intptr_t) {
        MessageBox(this, "Different size sent", kBoxCaption);
        MessageBox(this, "Different size then 0 and sizeof(outbuf)", kBoxCaption);
        return 0;
    });
    // The threads start last, when the handlers for their messages are in place, and live as long
    // as the dialog object, waiting between runs.
    trafficThread_ = std::thread([this] { traffic(); });
    progressThread_ = std::thread([this] { progressLoop(); });
}

// The flags are set under the mutex so that the traffic thread cannot test them, miss the
// notification and then sleep on. Both threads must be joined before the members they use are
// destroyed.
CThroughputDlg::~CThroughputDlg() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
        exit_.store(true);
    }
    wake_.notify_all();
    trafficThread_.join();
    progressThread_.join();
}

bool CThroughputDlg::OnInitDialog() {
    Control& ports = At(IdcTpPort);
    for (int i = 1; i <= 12; ++i) ports.AddItem("COM" + std::to_string(i));
    ports.SetSelection(portIndex_);
    for (const char* t : kSleepTexts) At(IdcTpSleep).AddItem(t);
    At(IdcTpSleep).SetSelection(sleepIndex_);
    At(IdcTpMultiplier).SetRange(1, 20);
    At(IdcTpMultiplier).SetPos(1);
    showInterval();
    return true;
}

void CThroughputDlg::DoDataExchange(DataExchange& dx) {
    dx.Index(IdcTpPort, portIndex_);
    dx.Check(IdcTpSynchronous, synchronous_);
    dx.Index(IdcTpSleep, sleepIndex_);
    dx.Radio(IdcTpTenSeconds, lengthMode_);
    dx.Text(IdcTpSeconds, seconds_);
    // progress() divides by the target, so a length of 0 must not get through.
    dx.MinMax(seconds_, 1, INT_MAX);
    dx.Text(IdcTpPackets, packets_);
    dx.MinMax(packets_, 1, INT_MAX);
    dx.Check(IdcTpXonXoff, xonXoff_);
}

// Reads the list itself and not sleepIndex_, so the interval shown follows a choice before the
// data is exchanged.
int CThroughputDlg::sleepMs() const {
    const int index = Item(IdcTpSleep)->Selection();
    return index >= 0 && index < 8 ? kSleeps[index] : -1;
}

// The sleep comes once per burst, so it is divided by the multiplier: 50 ms with a multiplier of 4
// shows 12.50 ms.
void CThroughputDlg::showInterval() {
    const int ms = sleepMs();
    const int m = std::max(1, Item(IdcTpMultiplier)->Pos());
    char text[32];
    if (ms < 0)
        std::snprintf(text, sizeof text, "min");
    else
        std::snprintf(text, sizeof text, "%.2f ms", double(ms) / m);
    SetItemText(IdcTpInterval, text);
}

// Only signals the end: the traffic thread leaves its loop and closes the port some time later,
// which is why start() checks trafficIdle_.
void CThroughputDlg::stopRun() {
    stop_.store(true);
    SetItemText(IdcTpStart, "Start");
    running_ = false;
}

// Copies the settings and resets the counters while the traffic thread is idle. Raising runs_
// under the mutex comes last, as it releases the thread to read them.
void CThroughputDlg::start() {
    if (!UpdateData(true)) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!trafficIdle_) return; // the last run is still closing its port
    }
    timeBased_ = lengthMode_ != 2;
    target_ = lengthMode_ == 0 ? 10 : lengthMode_ == 1 ? seconds_ : packets_;
    runSleepMs_ = kSleeps[std::clamp(sleepIndex_, 0, 7)];
    multiplier_ = std::max(1, At(IdcTpMultiplier).Pos());
    runSynchronous_ = synchronous_;
    if (port_.Open(("COM" + std::to_string(portIndex_ + 1)).c_str()) != 0) {
        MessageBox(this, "Error opening specified port", kBoxCaption);
        return;
    }
    port_.SetFlow(xonXoff_ ? vkplatform::SerialFlow::Software : vkplatform::SerialFlow::None, 0xF7,
                  0xF8);
    port_.SetDtr(true);
    port_.SetRts(true);
    SetItemText(IdcTpStart, "Stop");
    sent_ = 0;
    acks_ = 0;
    outstanding_ = 0;
    startTime_ = now();
    running_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(false);
        // Cleared here and not by the thread, so that a second start cannot slip in before the
        // thread wakes.
        trafficIdle_ = false;
        ++runs_;
    }
    wake_.notify_all();
}

void CThroughputDlg::traffic() {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            trafficIdle_ = true;
            // wake_ can also return without a new run; comparing runs_ with the last number seen
            // tells the two apart.
            wake_.wait(lock, [&] { return exit_.load() || runs_ != seen; });
            if (exit_.load()) return;
            seen = runs_;
        }
        const double end = startTime_ + target_;
        // Kept across packets, because a reply may be split over several rounds of reading.
        int have = 0;
        while (!stop_.load()) {
            for (int m = multiplier_; m >= 1 && !stop_.load(); --m) {
                // Once the target is reached nothing more is sent, but the loop goes on collecting
                // replies until stop_ is set.
                const bool want = timeBased_ ? now() < end : sent_.load() < target_;
                bool sent = false;
                if (want) {
                    const long n = port_.Write(kPacket, sizeof kPacket);
                    if (n == long(sizeof kPacket)) {
                        ++sent_;
                        ++outstanding_;
                        sent = true;
                    } else if (n > 0) {
                        PostMessage(kSizeMessage);
                    }
                }
                // Sleeps after the last packet of a burst only: with a multiplier of 4, after m
                // has counted 4, 3, 2 and 1.
                if (sent && m == 1 && runSleepMs_ >= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(runSleepMs_));
                // Replies: 0xF0 and ten bytes more, possibly in pieces.
                bool read = false;
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                for (;;) {
                    uint8_t b = 0;
                    const long r = port_.Read(&b, 1);
                    if (r == 1) {
                        read = true;
                        // Outside a reply, bytes other than 0xF0 are skipped; inside one, each
                        // byte just counts towards the eleven.
                        if (have == 0 && b != 0xF0) continue;
                        if (++have == kReplySize) {
                            have = 0;
                            ++acks_;
                            --outstanding_;
                        }
                        continue;
                    }
                    // A synchronous run waits here until no reply is outstanding, for one second
                    // at most; otherwise the first empty read ends the round.
                    const bool waiting = runSynchronous_ && outstanding_.load() > 0;
                    if (!waiting || stop_.load() || std::chrono::steady_clock::now() > giveUp)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                // Keeps the loop from spinning when a round neither sent nor received anything.
                if (!read && !sent) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        port_.Close();
    }
}

void CThroughputDlg::progressLoop() {
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (exit_.load()) return;
        if (!stop_.load()) PostMessage(kProgressMessage);
    }
}

// A message may still be queued after a run has ended, so it is ignored unless running_ is set. In
// a ten-second run, 2.5 seconds give 25 percent. The run ends here only when the target is reached
// and no reply is outstanding.
void CThroughputDlg::progress() {
    if (!running_) return;
    const int sent = sent_.load(), acks = acks_.load(), outstanding = outstanding_.load();
    SetItemText(IdcTpSent, std::to_string(sent));
    SetItemText(IdcTpAcks, std::to_string(acks));
    SetItemText(IdcTpOutstanding, std::to_string(outstanding));
    if (sent > 0) At(IdcTpAckProgress).SetPos(acks * 100 / sent);
    const double elapsed = now() - startTime_;
    At(IdcTpSendProgress)
        .SetPos(timeBased_ ? int(elapsed * 100 / target_) : int(int64_t(sent) * 100 / target_));
    const bool reached = timeBased_ ? elapsed >= target_ : sent >= target_;
    if (reached && outstanding == 0) stopRun();
}

void CThroughputDlg::OnCancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // progressLoop tests stop_ and posts under the same mutex, so no progress message is
        // posted after this.
        stop_.store(true);
    }
    running_ = false;
    EndDialog(IdCancel);
}

} // namespace comsleuth
