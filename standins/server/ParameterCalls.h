// Answers of the generic parameter call (Execute) and of the wave messages.
#pragma once

#include "ServerState.h"
#include "WireProtocol.h"

namespace vkserver {

void AnswerExecute(ServerState& state, const WireRequest& request, WireAnswer& answer);
void AnswerOpenWave(ServerState& state, const WireRequest& request, WireAnswer& answer);
void AnswerCtrlWave(ServerState& state, const WireRequest& request, WireAnswer& answer);
void AnswerCloseWave(ServerState& state, const WireRequest& request, WireAnswer& answer);

} // namespace vkserver
