/*
 * Runs a LegacySerialServer on a serial device in a thread of its own. Start opens the device,
 * hands its descriptor and a flush callback to the server and starts the thread; while serving, a
 * second Start changes nothing. Stop undoes this and may be repeated.
 */
#include "LegacySerialFace.h"

namespace vkstandin {

LegacySerialFace::LegacySerialFace(SceneState& scene, std::string device,
                                   LegacySerialServer::FrameLog log,
                                   LegacySerialServer::Options options)
    : scene_(scene), spec_(std::move(device)), log_(std::move(log)), options_(std::move(options)) {}

LegacySerialFace::~LegacySerialFace() {
    Stop();
}

bool LegacySerialFace::Start(std::string& error) {
    if (server_) return true;
    device_ = SerialFaceDevice::Open(spec_, &error);
    if (!device_) return false;
    LegacySerialServer::Options options = options_;
    SerialFaceDevice* device = device_.get();
    options.resetLink = [device] { device->Flush(); };
    server_ = std::make_unique<LegacySerialServer>(scene_, device_->Fd(), log_, options);
    thread_ = std::thread([this] { server_->Run(); });
    return true;
}

void LegacySerialFace::Stop() {
    if (!server_) return;
    // The order matters: Stop makes Run return, join waits for that, and only then may the server
    // and the device it uses go.
    server_->Stop();
    thread_.join();
    server_.reset();
    device_.reset();
}

} // namespace vkstandin
