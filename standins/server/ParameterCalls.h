// Answers of the generic parameter call (Execute) and of the wave messages.
#pragma once

#include "ServerState.h"
#include "WireProtocol.h"

#include <array>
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
};
struct ExecuteReply {
    int result = 0;
    std::vector<int32_t> ints;
    std::string text;
    std::vector<double> reals;
};
ExecuteReply RunExecute(ServerState& state, const ExecuteCall& call);

// A wave answer apart from its message: the result, the sample rate and play position, the
// seven small values the client keeps in its handle, then position and length in milliseconds.
struct WaveReply {
    int result = 0;
    float rate = 0, position = 0;
    std::array<int32_t, 7> values{};
    int32_t positionMs = 0, lengthMs = 0;
};
WaveReply RunOpenWave(ServerState& state, const std::string& name, int mode, bool extended,
                      float rate, int64_t loops);
WaveReply RunCtrlWave(ServerState& state, int wave, int source, int command, const int32_t* value);

void AnswerExecute(ServerState& state, const WireRequest& request, WireAnswer& answer);
void AnswerOpenWave(ServerState& state, const WireRequest& request, WireAnswer& answer);
void AnswerCtrlWave(ServerState& state, const WireRequest& request, WireAnswer& answer);
void AnswerCloseWave(ServerState& state, const WireRequest& request, WireAnswer& answer);

} // namespace vkserver
