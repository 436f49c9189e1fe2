// A recording server of the rendering server's procedure interface for the RPC transport's
// tests: every call becomes a line of text, answered with a chosen result.
#pragma once

#include "QsaVaneRPC.h"
#include "VaneRpcServer.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rpcfixture {

// What the server answers and the calls it took, each as a line of text.
class Recorder {
public:
    int result = 1;
    std::vector<uint8_t> queryAnswer; // bytes put into a query's buffer
    vanerpc::HandleImage image = {};
    vanerpc::ExecuteOut executeOut;
    vanerpc::ExecuteIn executeIn;
    uint32_t fileSize = 0;
    std::vector<uint8_t> fileData;

    std::vector<std::string> Calls();
    std::string Last();
    void Clear();
    // Adds a call; the result to answer.
    int Record(const std::string& call);
    void SetExecuteIn(const vanerpc::ExecuteIn& in);

private:
    std::mutex m_;
    std::vector<std::string> calls_;
};

// A recording server on a free port, and the number n that reaches it (5440 + n).
struct Served {
    Served();
    ~Served();
    void start(uint16_t port);
    Recorder recorder;
    std::unique_ptr<vanerpc::Handler> handler;
    std::unique_ptr<rpc::Server> server;
    bool ok = false;
    int number = 0;
};

// One call of the transport: its result, and the procedure call it makes (null: none).
struct CallCase {
    std::function<int()> call;
    int result;
    const char* record;
};

class RpcTransport : public ::testing::Test {
protected:
    RpcTransport() : rpc("127.0.0.1", served.number, [this] { return now; }) {}
    // Each case's result and the one line it records, or none.
    template <size_t N> void ExpectCalls(CallCase (&cases)[N]) {
        for (auto& c : cases) {
            rec().Clear();
            EXPECT_EQ(c.call(), c.result) << (c.record ? c.record : "");
            auto calls = rec().Calls();
            if (c.record) {
                ASSERT_EQ(calls.size(), 1u) << c.record;
                EXPECT_EQ(calls[0], c.record);
            } else {
                EXPECT_TRUE(calls.empty()) << calls[0];
            }
        }
    }
    Served served;
    int64_t now = 1000;
    QsaVaneRPC rpc;
    Recorder& rec() { return served.recorder; }
};

} // namespace rpcfixture
