// A tracking service in the test's own process whose answers the test writes.
#pragma once

#include "ZetService.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace vktest {

using rpc::NdrReader;
using rpc::NdrWriter;
using Script = std::function<uint32_t(uint16_t, NdrReader&, NdrWriter&)>;

// An in-process service on a free loopback port whose answers the test writes.
class ScriptedService {
public:
    ScriptedService() {
        server_.Register(
            zetservice::Interface(), zetservice::OpCount,
            [this](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                std::lock_guard<std::mutex> hold(lock_);
                NdrReader r(in);
                NdrWriter w(out);
                lastOp_ = op;
                lastIn_.assign(in.begin(), in.end());
                return script_ ? script_(op, r, w) : 0u;
            });
        EXPECT_TRUE(server_.Listen(0));
        EXPECT_TRUE(server_.Start());
    }
    // Connection threads end before the members they use.
    ~ScriptedService() { Stop(); }
    void Stop() { server_.Stop(); }
    void Answer(Script s) {
        std::lock_guard<std::mutex> hold(lock_);
        script_ = std::move(s);
    }
    int Port() const { return server_.Port(); }
    int LastOp() {
        std::lock_guard<std::mutex> hold(lock_);
        return lastOp_;
    }
    std::vector<uint8_t> LastIn() {
        std::lock_guard<std::mutex> hold(lock_);
        return lastIn_;
    }

private:
    rpc::Server server_;
    std::mutex lock_;
    Script script_;
    int lastOp_ = -1;
    std::vector<uint8_t> lastIn_;
};

// A port nobody listens on: one the kernel gave and took back.
inline int freePort() {
    rpc::Server s;
    EXPECT_TRUE(s.Listen(0));
    return s.Port();
}

} // namespace vktest
