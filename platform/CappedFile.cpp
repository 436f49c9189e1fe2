/*
 * Reads a whole file into a string unless it is longer than a cap, and words the outcome as a
 * message. The limit is checked on the bytes that arrive, not on a size asked for beforehand, so
 * it also holds for pipes and growing files. After any failure the string is empty.
 */
#include "platform/CappedFile.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vkplatform {

CappedRead ReadFileCapped(const std::string& path, size_t cap, std::string& out) {
    out.clear();
    // Not blocking on a FIFO without a writer; reads block again once it is open.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return CappedRead::CannotOpen;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        return CappedRead::ReadError;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.clear();
            return CappedRead::ReadError;
        }
        if (n == 0) return CappedRead::Ok;
        // out never grows past cap, so the subtraction cannot wrap. With a cap of 10 and 8 bytes
        // held, 2 more fit and 3 give TooLarge.
        if (size_t(n) > cap - out.size()) {
            out.clear();
            return CappedRead::TooLarge;
        }
        out.append(buffer, size_t(n));
    }
}

std::string CappedReadMessage(CappedRead result, const std::string& path, size_t cap) {
    switch (result) {
    case CappedRead::Ok:
        return {};
    case CappedRead::CannotOpen:
        return path + ":  unable to open file";
    case CappedRead::TooLarge:
        return path + ":  longer than " + std::to_string(cap) + " bytes";
    case CappedRead::ReadError:
        break;
    }
    return path + ":  read error";
}

} // namespace vkplatform
