// Every face of the server reaches the renderer through the one scene-operation layer: the
// same pose sent over TCP, over RPC and over the legacy serial line leaves the same renderer
// state. The server runs in this process, in a network namespace of its own (its ports are
// fixed).
#include "BackgroundProcess.h"
#include "LegacyEncoding.h"
#include "LegacyLink.h"
#include "LegacySerialFace.h"
#include "QsaVane232.h"
#include "QsaVaneRPC.h"
#include "QsaVaneTCP.h"
#include "RpcFace.h"
#include "ServerState.h"
#include "TcpFace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

using vkrender::Pose;

// A pose the serial line carries exactly: centimetres and whole steps of its angle unit.
Pose linePose() {
    auto angle = [](int steps) { return float(steps / legacy::kAngleScale); };
    return {1.25f, -0.5f, 0.75f, angle(1000), angle(-500), angle(250)};
}

class SceneFaces : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vkfacesXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        vkserver::ServerOptions o;
        o.store = dir_ + "/store";
        state_ = std::make_unique<vkserver::ServerState>(
            o, vkstandin::SceneState::Clock{}, std::make_shared<vkrender::ManualRenderClock>());
        tcp_ = std::make_unique<vkserver::TcpFace>(*state_, "127.0.0.1", 5471);
        rpc_ = std::make_unique<vkserver::RpcFace>(*state_, "127.0.0.1", 5441);
        vkstandin::LegacySerialServer::Options serial;
        serial.operations = &state_->Ops();
        serial_ = std::make_unique<vkstandin::LegacySerialFace>(
            state_->Scene(), "pty:" + dir_ + "/COM5", nullptr, serial);
        std::string error;
        ASSERT_TRUE(tcp_->Start(error)) << error;
        ASSERT_TRUE(rpc_->Start(error)) << error;
        ASSERT_TRUE(serial_->Start(error)) << error;
        setenv("VK_COMPORT_DIR", dir_.c_str(), 1);
        setenv("VANECOM", "5@1152", 1);
    }
    void TearDown() override {
        unsetenv("VK_COMPORT_DIR");
        unsetenv("VANECOM");
        serial_.reset();
        rpc_.reset();
        tcp_.reset();
        state_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Through one client: a listener and a source placed, then an answered call, so that the
    // face has handled everything before the renderer is read.
    void Place(QsaVaneUni& client, const Pose& head, const Pose& source) {
        state_->Ops().Reset();
        ASSERT_EQ(client.init(12, 0, 4, 0), 4);
        client.locate_head(0, head.data());
        client.locate_source(2, source.data());
        client.update_audio();
        EXPECT_EQ(client.query_head(0, 22, 0, nullptr), 2); // the renderer's sinks
    }
    Pose Head() {
        Pose p{};
        EXPECT_TRUE(state_->Render().Renderer().ListenerPose(0, &p));
        return p;
    }
    Pose Source() {
        Pose p{};
        EXPECT_TRUE(state_->Render().Renderer().SourcePose(2, &p));
        return p;
    }

    std::string dir_;
    std::unique_ptr<vkserver::ServerState> state_;
    std::unique_ptr<vkserver::TcpFace> tcp_;
    std::unique_ptr<vkserver::RpcFace> rpc_;
    std::unique_ptr<vkstandin::LegacySerialFace> serial_;
};

TEST_F(SceneFaces, OnePoseOverEveryFaceLeavesTheSameRendererState) {
    const Pose pose = linePose();
    // the legacy line carries a source's position alone while no orientation is defined for it
    const Pose position = {pose[0], pose[1], pose[2], 0, 0, 0};
    LegacyLink link;
    std::unique_ptr<QsaVaneUni> clients[] = {std::make_unique<QsaVaneTCP>("127.0.0.1", 1),
                                             std::make_unique<QsaVaneRPC>("127.0.0.1", 1),
                                             std::make_unique<QsaVane232>(link)};
    const char* names[] = {"TCP", "RPC", "serial"};
    for (size_t i = 0; i < std::size(clients); ++i) {
        SCOPED_TRACE(names[i]);
        Place(*clients[i], pose, position);
        EXPECT_EQ(Head(), pose);
        EXPECT_EQ(Source(), position);
        vkstandin::Listener l;
        ASSERT_TRUE(state_->Scene().GetListener(0, &l));
        EXPECT_EQ(l.pose, pose) << "the scene holds what the renderer holds";
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!vktest::EnterPrivateNetwork() && !GTEST_FLAG_GET(list_tests)) return 1;
    return RUN_ALL_TESTS();
}
