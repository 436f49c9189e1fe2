// The device the legacy serial face serves: a serial device path (opened raw and exclusive), or
// "pty:LINK" for a pseudo-terminal whose slave is linked at LINK.
#pragma once

#include "PtyLink.h"
#include "platform/SerialDevice.h"

#include <memory>
#include <string>

namespace vkstandin {

class SerialFaceDevice {
public:
    // Null with `error` set on failure.
    static std::unique_ptr<SerialFaceDevice> Open(const std::string& spec, std::string* error);

    int Fd() const { return pty_ ? pty_->Master() : device_.Handle(); }
    // What clients open: the link of a pty, else the device path.
    std::string ClientPath() const { return pty_ ? pty_->LinkPath() : device_.Path(); }
    // Drops what waits in the line both ways.
    void Flush() {
        if (pty_)
            pty_->Flush();
        else
            device_.Purge(true, true);
    }

private:
    std::unique_ptr<PtyLink> pty_;
    vkplatform::SerialDevice device_;
};

} // namespace vkstandin
