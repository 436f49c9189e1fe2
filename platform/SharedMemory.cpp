#include "platform/SharedMemory.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Owns a descriptor until it is handed on.
struct OwnedFd {
    int fd = -1;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

int openOrCreate(const std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::fchmod(fd, 0666); // the creation mode is masked by the umask
            return fd;
        }
        if (errno != EEXIST) return -1;
        fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd >= 0) return fd;
        if (errno != ENOENT) return -1;
        // removed between the two calls: try again
    }
    return -1;
}

} // namespace

std::string SharedMemory::ObjectName(const char* base) {
    const char* prefix = std::getenv("VK_SHM_PREFIX");
    std::string name = "/";
    if (prefix) name += prefix;
    name += base ? base : "";
    return name;
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const char* base, size_t size,
                                                 const Initialiser& init, int waitMs) {
    if (!base || !*base || size == 0) return nullptr;
    const std::string name = ObjectName(base);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
    for (;;) {
        OwnedFd fd{openOrCreate(name)};
        if (fd.fd < 0) return nullptr;
        bool first = false;
        for (;;) {
            if (::flock(fd.fd, LOCK_EX | LOCK_NB) == 0) {
                first = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
            if (::flock(fd.fd, LOCK_SH | LOCK_NB) == 0) break;
            if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
            // another opener holds it exclusively while it initialises or removes it
            if (std::chrono::steady_clock::now() >= deadline) return nullptr;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        struct stat st {};
        if (::fstat(fd.fd, &st) != 0) return nullptr;
        if (st.st_nlink == 0) continue; // the last holder removed this one: open the name again
        if (first) {
            if (::ftruncate(fd.fd, 0) != 0 || ::ftruncate(fd.fd, off_t(size)) != 0) return nullptr;
        } else if (size_t(st.st_size) < size) {
            return nullptr;
        }
        void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.fd, 0);
        if (data == MAP_FAILED) return nullptr;
        if (first) {
            if (init) init(data, size);
            ::flock(fd.fd, LOCK_SH); // a downgrade never conflicts: others only hold shared
        }
        return std::unique_ptr<SharedMemory>(
            new SharedMemory(name, fd.release(), data, size, first));
    }
}

SharedMemory::SharedMemory(std::string name, int fd, void* data, size_t size, bool fresh)
    : name_(std::move(name)), fd_(fd), data_(data), size_(size), fresh_(fresh) {}

SharedMemory::~SharedMemory() {
    ::munmap(data_, size_);
    // The last holder removes the name; an opener that got the descriptor meanwhile sees the
    // link count 0 and opens the name afresh.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) ::shm_unlink(name_.c_str());
    ::close(fd_);
}
