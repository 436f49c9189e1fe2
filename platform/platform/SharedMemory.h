// Named shared memory with the lifetime of the original platform's file mappings: the object
// lives while some process holds it. Every holder keeps a shared flock on the object; whoever
// opens it while nobody else holds it (a fresh object, or one left behind by processes that
// died) initialises it under an exclusive lock, and the last holder to close removes the name.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class SharedMemory {
public:
    using Initialiser = std::function<void(void* data, size_t size)>;

    // How long an opener waits for another process that is initialising the same object.
    static constexpr int kOpenWaitMs = 2000;

    // The POSIX name of an object: "/" followed by VK_SHM_PREFIX and the base name.
    static std::string ObjectName(const char* base);

    // Creates or opens the object of the base name, size bytes, mode 0666. When no other
    // process holds it, its bytes are zeroed and init (if any) runs before anyone else can map
    // it. Null on failure.
    static std::unique_ptr<SharedMemory>
    Open(const char* base, size_t size, const Initialiser& init = {}, int waitMs = kOpenWaitMs);

    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* Data() const { return data_; }
    size_t Size() const { return size_; }
    // True when this opener found no other holder and initialised the object.
    bool Fresh() const { return fresh_; }
    const std::string& Name() const { return name_; }
    int Fd() const { return fd_; }

private:
    SharedMemory(std::string name, int fd, void* data, size_t size, bool fresh);

    std::string name_;
    int fd_;
    void* data_;
    size_t size_;
    bool fresh_;
};
