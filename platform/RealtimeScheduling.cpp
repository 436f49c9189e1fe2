/*
 * Moves the calling thread to SCHED_FIFO; on refusal it writes the reason to stderr and returns
 * the same line, so an empty string means success.
 */
#include "platform/RealtimeScheduling.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace vk {

std::string SayRealtimeRefused(const std::string& who, int error) {
    std::string line = who + ": real-time scheduling refused (" + std::strerror(error) +
                       (error == EPERM ? "; no rtprio limit for this user" : "") +
                       "); running at normal priority";
    std::fprintf(stderr, "%s\n", line.c_str());
    return line;
}

std::string RequestRealtime(int priority, const std::string& who) {
    sched_param param{};
    // An out-of-range priority is pulled to the nearest valid one: with Linux's range of 1 to 99,
    // 150 becomes 99.
    param.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO),
                                      sched_get_priority_max(SCHED_FIFO));
    // The pthread call returns its error code directly, not through errno.
    const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    return error == 0 ? std::string() : SayRealtimeRefused(who, error);
}

bool ThreadIsRealtime() {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return false;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

} // namespace vk
