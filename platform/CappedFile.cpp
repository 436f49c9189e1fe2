#include "platform/CappedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vkplatform {

CappedRead ReadFileCapped(const std::string& path, size_t cap, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CappedRead::CannotOpen;
    char buffer[65536];
    CappedRead result = CappedRead::Ok;
    for (;;) {
        // One byte past the cap tells a file of exactly cap bytes from a larger one.
        const size_t want = std::min(sizeof buffer, cap + 1 - out.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.clear();
            result = CappedRead::ReadError;
            break;
        }
        if (n == 0) break;
        out.append(buffer, size_t(n));
        if (out.size() > cap) {
            out.resize(cap);
            result = CappedRead::TooLarge;
            break;
        }
    }
    ::close(fd);
    return result;
}

std::string CappedReadMessage(CappedRead result, const std::string& path, size_t cap) {
    switch (result) {
    case CappedRead::Ok:
        return {};
    case CappedRead::CannotOpen:
        return path + ": cannot be opened";
    case CappedRead::TooLarge:
        return path + ": larger than " + std::to_string(cap) + " bytes";
    case CappedRead::ReadError:
        break;
    }
    return path + ": cannot be read";
}

} // namespace vkplatform
