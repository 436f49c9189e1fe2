// Real-time scheduling for threads that feed audio or sample trackers: SCHED_FIFO at a given
// priority, and where the system refuses it (no rtprio limit for the user) one line saying so,
// after which the thread runs on at normal priority.
#pragma once

#include <string>

namespace vk {

// Asks for SCHED_FIFO at `priority` (clamped to the policy's range) for the calling thread.
// Empty when granted; otherwise the line written once to stderr, "<who>: real-time scheduling
// refused (...); running at normal priority", for the caller's own log.
std::string RequestRealtime(int priority, const std::string& who);

// The line RequestRealtime writes for a refusal with `error` (an errno value), written to stderr
// here too: for threads another library starts with the policy already asked for.
std::string SayRealtimeRefused(const std::string& who, int error);

// Whether the calling thread runs under SCHED_FIFO or SCHED_RR.
bool ThreadIsRealtime();

} // namespace vk
