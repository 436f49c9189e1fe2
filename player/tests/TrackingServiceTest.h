// Test fixture for the players' calls to the tracking service: a sequencer on an engine with an
// in-process server, and the tracking-service manager with simulated trackers served on the
// service's own port (the test runs in a network of its own).
#pragma once

#include "AttributeIds.h"
#include "BackgroundProcess.h"
#include "CritSecLock.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "ModelBackend.h"
#include "RecordingConnection.h"
#include "ShmTestEnv.h"
#include "ZetManager.h"
#include "ZetService.h"
#include "ZetServiceClient.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace vktest {

// A filter of a type the players do not use, to stand before the offset filter.
class OtherFilter : public ATFilter {
public:
    OtherFilter() : ATFilter(7) {}
    ATFilter* Clone() const override { return new OtherFilter(*this); }
    void Filter(vctr3&, quaternion&) override {}
};

// Filters of type 7 (OtherFilter) and 3 (the offset filter).
inline ATFilter* TwoFilterKinds(int type) {
    if (type == 7) return new OtherFilter;
    return type == 3 ? new OffsetFilter : nullptr;
}

inline void ExpectNear(const std::vector<float>& got, std::initializer_list<float> want) {
    ASSERT_EQ(got.size(), want.size());
    size_t i = 0;
    for (float w : want) EXPECT_NEAR(got[i++], w, 1e-3f) << "index " << i - 1;
}

class TrackingServiceTest : public ShmTest {
protected:
    void SetUp() override {
        ShmTest::SetUp();
        seq.SetPreload(false);
        connection.record = false;
    }
    // The dialog under test goes first: it uses the sequencer and the service.
    virtual void CloseDialog() = 0;
    void TearDown() override {
        CloseDialog();
        {
            CritSecLock lock(engine.GetLock());
            engine.Stop(); // lets go of the tracking shared memory
        }
        server.Stop();
        manager.StopAll();
        ShmTest::TearDown();
    }
    // The manager on the service's own port, with simulated trackers.
    void Serve(std::initializer_list<const char*> servers) {
        for (const char* s : servers) {
            std::string error;
            ASSERT_TRUE(manager.AddServer(zetmanager::SplitArgs(s), error)) << error;
        }
        server.Register(
            zetservice::Interface(), zetservice::OpCount,
            [this](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                return manager.Dispatch(op, in, out);
            });
        ASSERT_TRUE(server.Listen(zetservice::kDefaultPort));
        ASSERT_TRUE(server.Start());
        ASSERT_EQ(client.Bind("127.0.0.1", zetservice::kDefaultPort), 0);
    }
    // One listener and the given number of sources, lengths in metres.
    void StartEngine(int sources) {
        ASSERT_TRUE(seq.SetInt(0, vkattr::NumListeners, 1));
        ASSERT_TRUE(seq.SetInt(0, vkattr::NumSources, sources));
        ASSERT_TRUE(seq.SetInt(0, vkattr::Units, 4));
        // the timer thread stays out of the way
        ASSERT_TRUE(seq.SetInt(0, vkattr::HeartBeatRate, 1000));
        ASSERT_TRUE(seq.Control(0, 136));
        ASSERT_TRUE(seq.IsStarted());
    }
    std::vector<float> Floats(MappingId m, int filter, int attr) {
        std::vector<float> v(3, -99.0f);
        EXPECT_EQ(client.GetFilterAttributeFloatArray(m, filter, attr, 3, v.data()), 0);
        return v;
    }
    int Int(MappingId m, int filter, int attr) {
        int v = -99;
        EXPECT_EQ(client.GetFilterAttributeInt(m, filter, attr, &v), 0);
        return v;
    }
    bool Enabled(MappingId m, int filter) {
        bool on = false;
        EXPECT_EQ(client.GetFilterEnabled(m, filter, &on), 0);
        return on;
    }

    RecordingConnection connection; // an in-process server for the engine to start on
    MLEngine engine{&connection};
    ML2Seq seq{&engine};
    vkui::UiDriver drv;
    zetmanager::ZetManager manager;
    rpc::Server server;
    ZetServiceClient client;
};

} // namespace vktest
