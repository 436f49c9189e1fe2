// Device type 11: follows one mapping of another tracking service over its remote procedure
// interface and presents its orientation as station 0. Reads are paced by a timer at the device
// rate; connection attempts are at most one per kRetrySeconds and each problem is logged once.
#pragma once

#include "MappingId.h"
#include "Tracker.h"
#include "ZetServiceClient.h"

#include "platform/WaitableTimer.h"

#include <memory>
#include <mutex>
#include <string>

class ZetRelayTracker : public Tracker {
public:
    static constexpr double kRetrySeconds = 0.5;
    static constexpr int kCallTimeoutMs = 250;
    static constexpr unsigned kRecheckReads = 240;

    ZetRelayTracker();
    ~ZetRelayTracker() override;

    int OpenPort(const char* name, int baud, int bits, int parity, int stop) override;
    int Open(int port, int baud) override;
    int Port() override;
    int Boot(int reset) override;
    int DeviceStatus(char* buf, int len) override;
    int Read(double* time) override;
    void Poll() override {}
    void Stream() override {}
    unsigned SetStationMask(unsigned mask, int count) override;
    unsigned SetComponents(unsigned mask) override;
    bool SendString(const char* text) override;
    bool ControlString(char* buf, int len) override;

    int PeriodMs() const { return periodMs_; }
    // The service port used by later connections (tests run services on other ports).
    void SetServicePort(int port) { servicePort_ = port; }

private:
    bool connect();
    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    ZetServiceClient client_;
    std::shared_ptr<vk::WaitableTimer> timer_;
    int periodMs_ = 10;
    bool report_ = true;
    unsigned reads_ = 0;
    double lastAttempt_ = -1e9;
    int remoteId_ = 0;
    int servicePort_ = 0;

    std::mutex targetLock_; // the target, set by the core while the sampling thread reads
    std::string host_ = "hostname";
    MappingId mapping_{};
    bool reconnect_ = true;
    bool retarget_ = false;
};
