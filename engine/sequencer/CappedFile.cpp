/*
 * Reads a file in 64 KiB pieces into a string and turns the outcome into a message. A local owner
 * closes the descriptor on each return path. TooLong leaves the text empty, while Failed can leave
 * what had been read before the error.
 */
#include "CappedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Closes the descriptor it holds.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

CappedRead ReadCappedFile(const std::string& path, size_t cap, std::string& text) {
    text.clear();
    // not blocking on a FIFO without a writer; reads block again once open
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return CappedRead::Unopened;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return CappedRead::Failed;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return CappedRead::Failed;
        if (n == 0) return CappedRead::Ok;
        // The text never grows past cap, so the subtraction cannot wrap. With cap 100000, a first
        // piece of 65536 leaves 34464; a next piece of 34465 is TooLong, one of 34464 still fits.
        if (size_t(n) > cap - text.size()) {
            text.clear();
            return CappedRead::TooLong;
        }
        text.append(buffer, size_t(n));
    }
}

std::string CappedReadMessage(CappedRead result, const std::string& path, size_t cap) {
    switch (result) {
    case CappedRead::Ok:
        return {};
    case CappedRead::Unopened:
        return path + ":  unable to open file";
    case CappedRead::TooLong:
        return path + ":  longer than " + std::to_string(cap) + " bytes";
    case CappedRead::Failed:
        break;
    }
    return path + ":  read error";
}
