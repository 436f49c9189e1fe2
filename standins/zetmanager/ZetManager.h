// The tracking-service manager stand-in: hosts tracking-server cores, each addressed by its
// shared-memory id, and serves the tracking service's procedures over them. Calls come from
// several connection threads at once; each core takes its own lock. Of the procedures no
// caller uses: 0 answers true, 1 the service version, 2 the number of cores, 4 a core's device
// type and port, 6 and 7 start and stop its sampling, 8 and 9 zero and unzero its azimuth, 10
// its message count.
#pragma once

#include "ZetServer.h"
#include "rpc/Ndr.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace zetmanager {

struct Fault {
    enum class Mode { None, Refuse, Slow, CloseMid, False } mode = Mode::None;
    int slowMs = 0;
    int falseOp = -1;
};

// "refuse", "slow:MS", "close-mid" or "false:PROC"; false for anything else.
bool ParseFault(const std::string& text, Fault& out);
// Splits a server command line at blanks.
std::vector<std::string> SplitArgs(const std::string& text);

class ZetManager {
public:
    ZetManager();
    ~ZetManager();

    // Makes and opens one core from VkZET_LT's options and starts its sampling; false with a
    // reason when the options are refused, the device does not open or the id is taken.
    // `drivers`, when given, makes the core's drivers in place of the built-in ones.
    bool AddServer(const std::vector<std::string>& args, std::string& error,
                   ZetServer::DriverFactory drivers = nullptr);
    void SetFault(const Fault& fault);
    bool OpenJournal(const std::string& path);

    // One call: 0 with the answer in `out`, or a fault status.
    uint32_t Dispatch(uint16_t opnum, std::span<const uint8_t> in, std::vector<uint8_t>& out);

    ZetServer* Core(int id);
    size_t CoreCount() const { return cores_.size(); }
    void StopAll();

private:
    bool call(uint16_t opnum, const Fault& fault, rpc::NdrReader& r, rpc::NdrWriter& w,
              int32_t& ret);
    void journal(uint16_t opnum, int32_t ret, bool ok);

    std::vector<std::unique_ptr<ZetServer>> cores_; // fixed once serving
    std::mutex faultLock_;
    Fault fault_;
    std::mutex journalLock_;
    std::unique_ptr<FILE, int (*)(FILE*)> journal_{nullptr, &std::fclose};
};

} // namespace zetmanager
