// A recursive lock that its holder can give up entirely for a while (to let a thread that
// needs it finish) and take back at the same depth.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class ServerLock {
public:
    void lock();
    void unlock();
    bool HeldBySelf();
    // Gives up every level this thread holds; the depth to hand to Reacquire.
    int ReleaseAll();
    void Reacquire(int depth);

private:
    std::mutex mutex_;
    std::condition_variable free_;
    std::thread::id owner_;
    int depth_ = 0;
};

// Gives the lock up for the life of the object.
class ServerUnlock {
public:
    explicit ServerUnlock(ServerLock& lock) : lock_(lock), depth_(lock.ReleaseAll()) {}
    ~ServerUnlock() { lock_.Reacquire(depth_); }
    ServerUnlock(const ServerUnlock&) = delete;
    ServerUnlock& operator=(const ServerUnlock&) = delete;

private:
    ServerLock& lock_;
    int depth_;
};
