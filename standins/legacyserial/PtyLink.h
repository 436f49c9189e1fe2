// A pseudo-terminal whose slave is linked under a chosen name (for example COM3 in a port
// folder), so that a program opening that port reaches whoever serves the master side.
#pragma once

#include <memory>
#include <string>

namespace vkstandin {

class PtyLink {
public:
    // Makes the pair and the link (replacing a stale link); null with `error` set on failure.
    static std::unique_ptr<PtyLink> Create(const std::string& linkPath, std::string* error);
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    int Master() const { return master_; }
    const std::string& SlaveName() const { return slave_; }
    const std::string& LinkPath() const { return link_; }
    // Drops what is in the line both ways: what the client wrote and the server has not read,
    // and what the server wrote and the client has not read.
    void Flush();

private:
    PtyLink() = default;
    int master_ = -1;
    int heldSlave_ = -1; // keeps the master from hanging up between the clients' opens
    std::string slave_;
    std::string link_;
};

} // namespace vkstandin
