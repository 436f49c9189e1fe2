// The throughput test: bursts of 10-byte packets on one port, counting the peer's replies.
// A traffic thread moves the bytes; a progress thread asks the window to show the counters.
#pragma once

#include "Dialog.h"
#include "platform/SerialDevice.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace comsleuth {

class CThroughputDlg : public vkui::Dialog {
public:
    explicit CThroughputDlg(vkui::Dialog* parent = nullptr);
    ~CThroughputDlg() override;

    enum : unsigned { kProgressMessage = 0x401, kSizeMessage = 0x402 };

    int Sent() const { return sent_.load(); }
    int Acks() const { return acks_.load(); }
    int Outstanding() const { return outstanding_.load(); }
    bool Running() const { return running_; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(vkui::DataExchange& dx) override;
    void OnCancel() override;

private:
    void showInterval();
    void start();
    void stopRun();
    void progress();
    void traffic();
    void progressLoop();
    int sleepMs() const;

    // Dialog data
    int portIndex_ = 0;
    bool synchronous_ = false;
    int sleepIndex_ = 0;
    int lengthMode_ = 0;
    int seconds_ = 20;
    int packets_ = 1000;
    bool xonXoff_ = false;

    // The run, fixed when it starts.
    vkplatform::SerialDevice port_;
    bool timeBased_ = true;
    int target_ = 10;
    int runSleepMs_ = -1;
    int multiplier_ = 1;
    bool runSynchronous_ = false;
    double startTime_ = -1.0;

    std::atomic<int> sent_{0}, acks_{0}, outstanding_{0};
    std::atomic<bool> stop_{true}, exit_{false};
    bool running_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    unsigned runs_ = 0; // runs started, guarded by mutex_
    bool trafficIdle_ = true;
    std::thread trafficThread_, progressThread_;
};

} // namespace comsleuth
