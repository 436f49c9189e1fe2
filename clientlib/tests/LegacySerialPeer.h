// Test fixture: the stand-in server's legacy serial face on the master of a pseudo-terminal
// whose slave is linked as COM4 in a port folder; VANECOM and VK_COMPORT_DIR point there.
#pragma once

#include "LegacySerialServer.h"
#include "PtyLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

class LegacySerialPeer : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vkcomXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::string error;
        pty = vkstandin::PtyLink::Create(dir + "/COM4", &error);
        ASSERT_TRUE(pty) << error;
        setenv("VK_COMPORT_DIR", dir.c_str(), 1);
        setenv("VANECOM", "4@1152", 1);
    }
    void TearDown() override {
        StopServer();
        pty.reset();
        rmdir(dir.c_str());
        unsetenv("VK_COMPORT_DIR");
        unsetenv("VANECOM");
    }
    void StartServer(vkstandin::LegacySerialServer::Options options = {}) {
        server =
            std::make_unique<vkstandin::LegacySerialServer>(scene, pty->Master(), nullptr, options);
        thread = std::thread([this] { server->Run(); });
    }
    void StopServer() {
        if (!server) return;
        server->Stop();
        thread.join();
        server.reset();
    }
    // The n-th frame the server handled (waiting for it), or "" when none came.
    std::string Frame(size_t n) {
        if (!server->WaitFrames(n + 1, 5000)) return "";
        return server->Frames()[n];
    }
    size_t FrameCount() { return server->Frames().size(); }

    std::string dir;
    std::unique_ptr<vkstandin::PtyLink> pty;
    std::chrono::steady_clock::time_point now{};
    vkstandin::SceneState scene{[this] { return now; }};
    std::unique_ptr<vkstandin::LegacySerialServer> server;
    std::thread thread;
};
