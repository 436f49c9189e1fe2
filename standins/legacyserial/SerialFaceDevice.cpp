/*
 * Turns a spec string into an opened pseudo-terminal or serial device, returning null if any step
 * fails.
 */
#include "SerialFaceDevice.h"

namespace vkstandin {

std::unique_ptr<SerialFaceDevice> SerialFaceDevice::Open(const std::string& spec,
                                                         std::string* error) {
    auto d = std::make_unique<SerialFaceDevice>();
    if (spec.rfind("pty:", 0) == 0) {
        // For "pty:/tmp/COM3" the link path is "/tmp/COM3".
        d->pty_ = PtyLink::Create(spec.substr(4), error);
        if (!d->pty_) return nullptr;
        return d;
    }
    int r = d->device_.Open(spec.c_str());
    if (r == vkplatform::SerialError::Success)
        r = d->device_.SetFlow(vkplatform::SerialFlow::Software, 0xF7, 0xF8);
    // r is the open error, or the flow control error if opening succeeded.
    if (r != vkplatform::SerialError::Success) {
        if (error) *error = "cannot open " + spec + " (error " + std::to_string(r) + ")";
        return nullptr;
    }
    return d;
}

} // namespace vkstandin
