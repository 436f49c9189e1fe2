/*
 * Builds a pseudo-terminal pair, makes its slave raw and publishes it as a symlink; the object
 * owns both descriptors and the link until it is destroyed.
 */
#include "PtyLink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vkstandin {

std::unique_ptr<PtyLink> PtyLink::Create(const std::string& linkPath, std::string* error) {
    std::unique_ptr<PtyLink> p(new PtyLink);
    // Returning early destroys p, whose destructor closes the descriptors opened so far.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return nullptr;
    };
    p->master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->master_ < 0) return fail("posix_openpt");
    if (::grantpt(p->master_) != 0 || ::unlockpt(p->master_) != 0) return fail("unlockpt");
    char name[128];
    if (::ptsname_r(p->master_, name, sizeof name) != 0) return fail("ptsname");
    p->slave_ = name;
    p->heldSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p->heldSlave_ < 0) return fail("open slave");
    // raw from the start, so that nothing is echoed before a client sets the line up
    struct termios t;
    if (::tcgetattr(p->heldSlave_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(p->heldSlave_, TCSANOW, &t);
    }
    ::unlink(linkPath.c_str());
    if (::symlink(name, linkPath.c_str()) != 0) return fail("symlink");
    // Set only once the symlink exists, so that after a failure the destructor removes no link.
    p->link_ = linkPath;
    return p;
}

// TCIFLUSH discards only input unread at the given end, so both directions need both ends.
void PtyLink::Flush() {
    ::tcflush(master_, TCIFLUSH);
    ::tcflush(heldSlave_, TCIFLUSH);
}

PtyLink::~PtyLink() {
    if (!link_.empty()) ::unlink(link_.c_str());
    if (heldSlave_ >= 0) ::close(heldSlave_);
    if (master_ >= 0) ::close(master_);
}

} // namespace vkstandin
