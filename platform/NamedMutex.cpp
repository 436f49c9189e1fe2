/*
 * Shares a mutex between processes by placing a pthread mutex in named shared memory, where the
 * initialiser handed to SharedMemory::Open sets it up. Locking tries without waiting, then spins
 * briefly, then sleeps for as long as the caller allows. holds_ counts the locks taken through
 * this object, so Unlock refuses a surplus call and the destructor can give back what is left.
 */
#include "platform/NamedMutex.h"

#include "platform/SharedMemory.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

constexpr int kSpinTries = 40;

pthread_mutex_t* mutexOf(const SharedMemory& m) {
    return static_cast<pthread_mutex_t*>(m.Data());
}

void initialise(void* data, size_t) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Process-shared lets other processes that map the memory use the mutex; robust gives the next
    // locker EOWNERDEAD when a holder dies, where it would otherwise wait forever.
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(static_cast<pthread_mutex_t*>(data), &attr);
    pthread_mutexattr_destroy(&attr);
}

int timedLock(pthread_mutex_t* m, int ms) {
#if defined(__SANITIZE_THREAD__)
    // the thread sanitizer follows timedlock only
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
#else
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
#endif
    t.tv_sec += ms / 1000;
    t.tv_nsec += long(ms % 1000) * 1000000L;
    // The nanoseconds must stay below one second: 1500 ms added to 0.7 s gives 1 s and
    // 1,200,000,000 ns, carried to 2 s and 200,000,000 ns.
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
#if defined(__SANITIZE_THREAD__)
    const int rc = pthread_mutex_timedlock(m, &t);
    // its interceptor records only a plain success
    if (rc == EOWNERDEAD) __tsan_mutex_post_lock(m, __tsan_mutex_try_lock, 0);
    return rc;
#else
    return pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &t);
#endif
}

} // namespace

std::unique_ptr<NamedMutex> NamedMutex::Open(const char* base) {
    auto memory = SharedMemory::Open(base, sizeof(pthread_mutex_t), initialise);
    if (!memory) return nullptr;
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(memory)));
}

NamedMutex::NamedMutex(std::unique_ptr<SharedMemory> memory) : memory_(std::move(memory)) {}

NamedMutex::~NamedMutex() {
    // Stops at the first failed unlock, so a thread that doesn't own the mutex can't loop here.
    while (holds_ > 0 && Unlock()) {
    }
}

NamedMutex::LockResult NamedMutex::Lock(int ms) {
    pthread_mutex_t* m = mutexOf(*memory_);
    int rc;
    rc = pthread_mutex_trylock(m);
    // Holders keep it for a few copies only: a short spin spares most waits their sleep.
    for (int spin = 0; rc == EBUSY && ms != 0 && spin < kSpinTries; ++spin) {
        for (int i = 0; i < 4; ++i) __builtin_ia32_pause();
        rc = pthread_mutex_trylock(m);
    }
    if (rc == EBUSY && ms < 0)
        rc = pthread_mutex_lock(m);
    else if (rc == EBUSY && ms > 0)
        rc = timedLock(m, ms);
    switch (rc) {
    case 0:
        ++holds_;
        return LockResult::Acquired;
    case EOWNERDEAD:
        // The lock is held here, but unlocking it without this call would make the mutex
        // permanently unusable. Recovered tells the caller that the guarded data may be half
        // written.
        if (pthread_mutex_consistent(m) != 0) {
            pthread_mutex_unlock(m);
            return LockResult::Failed;
        }
        ++holds_;
        return LockResult::Recovered;
    case EBUSY:
    case ETIMEDOUT:
        return LockResult::TimedOut;
    default:
        return LockResult::Failed;
    }
}

bool NamedMutex::Unlock() {
    if (holds_ <= 0) return false;
    if (pthread_mutex_unlock(mutexOf(*memory_)) != 0) return false;
    --holds_;
    return true;
}
