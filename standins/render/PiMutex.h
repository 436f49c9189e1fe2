// A mutex with priority inheritance: a thread of normal priority that holds it runs at the
// priority of a real-time thread waiting for it until it lets go, so busy processes beside it
// cannot keep the real-time thread waiting. Holders keep it for copies and short loops only.
#pragma once

#include <pthread.h>

namespace vkrender {

class PiMutex {
public:
    PiMutex();
    ~PiMutex();
    PiMutex(const PiMutex&) = delete;
    PiMutex& operator=(const PiMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
};

} // namespace vkrender
