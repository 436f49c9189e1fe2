// The legacy serial face running on its own thread: the device (see SerialFaceDevice) and the
// server that answers on it.
#pragma once

#include "LegacySerialServer.h"
#include "SerialFaceDevice.h"

#include <memory>
#include <string>
#include <thread>

namespace vkstandin {

class LegacySerialFace {
public:
    LegacySerialFace(SceneState& scene, std::string device, LegacySerialServer::FrameLog log,
                     LegacySerialServer::Options options);
    ~LegacySerialFace();
    LegacySerialFace(const LegacySerialFace&) = delete;
    LegacySerialFace& operator=(const LegacySerialFace&) = delete;

    // Opens the device and starts serving; false with a message when the device cannot be had.
    bool Start(std::string& error);
    // Stops serving and joins the thread.
    void Stop();
    // What clients open.
    std::string ClientPath() const { return device_ ? device_->ClientPath() : std::string(); }

private:
    SceneState& scene_;
    std::string spec_;
    LegacySerialServer::FrameLog log_;
    LegacySerialServer::Options options_;
    std::unique_ptr<SerialFaceDevice> device_;
    std::unique_ptr<LegacySerialServer> server_;
    std::thread thread_;
};

} // namespace vkstandin
