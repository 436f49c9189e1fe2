// What an accept loop does when accept fails.
#pragma once

#include <cerrno>

namespace vkplatform {

// Pause after a failed accept for this long: the listening socket stays readable while the
// failure lasts, so waiting on it again would spin.
constexpr int kAcceptPauseMs = 100;

// True for failures that last until descriptors or memory are freed (the descriptor limit,
// the system's file table, socket buffers); other failures concern one connection only.
inline bool AcceptMustWait(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace vkplatform
