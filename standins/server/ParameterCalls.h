// Answers of the generic parameter call (Execute).
#pragma once

#include "ServerState.h"
#include "WireProtocol.h"

#include <string>
#include <vector>

namespace vkserver {

// The generic parameter call apart from its message, for every face.
struct ExecuteCall {
    std::vector<int32_t> address; // kind, then the values
    int cls = 0;
    int command = 0;
    std::vector<int32_t> ints;
    bool hasText = false;
    std::string text;
    std::vector<double> reals;
    int intCapacity = 0; // integers the caller takes back
};
struct ExecuteReply {
    int result = 0;
    std::vector<int32_t> ints;
    std::string text;
    std::vector<double> reals;
};
// The renderer's calls (recorders) are answered by it, the others by the scene.
ExecuteReply RunExecute(ServerState& state, const ExecuteCall& call);

void AnswerExecute(ServerState& state, const WireRequest& request, WireAnswer& answer);

} // namespace vkserver
