#include "PiMutex.h"

namespace vkrender {

PiMutex::PiMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // where the system has no priority inheritance this stays a plain mutex
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&mutex_, &attr) != 0) pthread_mutex_init(&mutex_, nullptr);
    pthread_mutexattr_destroy(&attr);
}

PiMutex::~PiMutex() {
    pthread_mutex_destroy(&mutex_);
}

void PiMutex::lock() {
    pthread_mutex_lock(&mutex_);
}

bool PiMutex::try_lock() {
    return pthread_mutex_trylock(&mutex_) == 0;
}

void PiMutex::unlock() {
    pthread_mutex_unlock(&mutex_);
}

} // namespace vkrender
