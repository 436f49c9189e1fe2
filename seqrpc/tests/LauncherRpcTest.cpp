// The launcher's remote procedure server through a real client over loopback.
#include "ML2Seq.h"
#include "MLEngine.h"
#include "Rpc3dServer.h"
#include "SequencerRpcTarget.h"
#include "rpc/ClientBinding.h"
#include "rpc/Ndr.h"
#include "rpc/Status.h"

#include <QsaVaneNone.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Keeps the last arguments it was called with and returns whatever answer is set to.
class Target : public Rpc3dServer {
public:
    // Stopped here, while the overrides and fields still exist; the base destructor would run
    // after both are gone.
    ~Target() override { StopServer(); }
    bool SetListenerOrientation(int listener, const float pose[6]) override {
        last = listener;
        yaw = pose[3];
        return answer;
    }
    bool PlayFromTime(double s) override {
        played = s;
        return answer;
    }
    bool PauseAtTime(double s) override {
        paused = s;
        return answer;
    }
    bool answer = true;
    // -1 stands for no call yet; the tests send listener 0 and no time of -1.
    int last = -1;
    float yaw = 0;
    double played = -1, paused = -1;
};

// 28 bytes: the listener in 4, then six floats without a count, with the yaw fourth as Target
// reads it.
std::vector<uint8_t> PoseStub(int listener, float yaw) {
    std::vector<uint8_t> in;
    rpc::NdrWriter w(in);
    w.i32(listener);
    const float pose[6] = {1, 2, 3, yaw, 0, 0};
    w.fixedArray(std::span<const float>(pose, 6));
    return in;
}

std::vector<uint8_t> TimeStub(double t) {
    std::vector<uint8_t> in;
    rpc::NdrWriter w(in);
    w.f64(t);
    return in;
}

// The result of a call, or -1000 - status for a failed one.
int32_t Call(rpc::ClientBinding& c, uint16_t op, const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    rpc::Status s = c.Call(op, in, out);
    // The low 16 bits keep failures between -66535 and -1000, clear of the answers 0 and 1.
    if (s != rpc::status::kOk) return -1000 - static_cast<int32_t>(s & 0xFFFF);
    rpc::NdrReader r(out);
    return r.i32();
}

} // namespace

TEST(LauncherRpc, ProceduresForwardToTheRegisteredTarget) {
    Target target;
    ASSERT_EQ(target.StartServer(0), 0);
    rpc::ClientBinding client("127.0.0.1", Rpc3dServer::ListeningPort(), Rpc3dServer::Interface());
    EXPECT_EQ(Call(client, 0, PoseStub(0, 0.5f)), 1);
    EXPECT_EQ(target.last, 0);
    EXPECT_FLOAT_EQ(target.yaw, 0.5f);
    EXPECT_EQ(Call(client, 1, TimeStub(4.0)), 1);
    EXPECT_EQ(target.played, 4.0);
    EXPECT_EQ(Call(client, 2, TimeStub(2.5)), 1);
    EXPECT_EQ(target.paused, 2.5);
    target.answer = false;
    // A refusal by the target is a successful call with result 0, not a fault.
    EXPECT_EQ(Call(client, 1, TimeStub(1.0)), 0);
    target.answer = true;

    // Values that are not numbers answer 0 and never reach the target.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Marks the field again, so the check below shows that the NaN call did not get through.
    target.played = -1;
    EXPECT_EQ(Call(client, 1, TimeStub(nan)), 0);
    EXPECT_EQ(Call(client, 2, TimeStub(-inf)), 0);
    EXPECT_EQ(Call(client, 0, PoseStub(0, std::numeric_limits<float>::quiet_NaN())), 0);
    EXPECT_EQ(target.played, -1);
    // A short stub is a fault.
    std::vector<uint8_t> shortStub(4, 0);
    EXPECT_LT(Call(client, 1, shortStub), -1000);
    auto cut = PoseStub(0, 1);
    // 24 of the 28 bytes are left, so the sixth float cannot be read.
    cut.resize(cut.size() - 4);
    EXPECT_LT(Call(client, 0, cut), -1000);

    // A second target is refused and the first keeps answering.
    Target second;
    // Once refused, second is not the registered instance, so its destructor leaves the first
    // one's server running.
    EXPECT_EQ(second.StartServer(0), -4);
    EXPECT_EQ(Call(client, 1, TimeStub(3.0)), 1);
}

TEST(LauncherRpc, WithoutATargetEveryProcedureAnswersZero) {
    std::vector<uint8_t> out;
    // Nothing is registered once the earlier test's target is destroyed, and a finite time then
    // gives status 0 with result 0.
    EXPECT_EQ(Rpc3dServer::Dispatch(1, TimeStub(1).data(), 8, out), 0u);
    EXPECT_EQ(rpc::NdrReader(out).i32(), 0);
    {
        Target t;
        ASSERT_EQ(t.StartServer(0), 0);
        t.StopServer();
        EXPECT_EQ(Rpc3dServer::ListeningPort(), 0);
        out.clear();
        auto stub = PoseStub(0, 1);
        EXPECT_EQ(Rpc3dServer::Dispatch(0, stub.data(), stub.size(), out), 0u);
        EXPECT_EQ(rpc::NdrReader(out).i32(), 0);
        EXPECT_EQ(t.last, -1);
        // Registering again works once the first is gone.
        Target again;
        EXPECT_EQ(again.StartServer(0), 0);
    }
    // Both targets went with the scope, and the destructor of again cleared the port.
    EXPECT_EQ(Rpc3dServer::ListeningPort(), 0);
}

TEST(LauncherRpc, TheSequencerTargetWithoutASequence) {
    QsaVaneNone none;
    // Each object refers to the one before it, so destruction in reverse order ends the target
    // first and the engine after the sequencer.
    MLEngine engine(&none);
    ML2Seq seq(&engine);
    SequencerRpcTarget target(&seq);
    const float pose[6] = {0, 0, 0, 1, 0, 0};
    EXPECT_FALSE(target.PlayFromTime(1.0));
    // This answer does not depend on the engine being started.
    EXPECT_TRUE(target.SetListenerOrientation(0, pose));
    EXPECT_TRUE(target.PauseAtTime(0.0));
}
