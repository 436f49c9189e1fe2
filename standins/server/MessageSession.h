// Serving the message protocol on one connected stream (a TCP connection, or any other stream
// socket a face hands over).
#pragma once

#include "ServerState.h"
#include "WireProtocol.h"

#include "rpc/ConnectionSlots.h"

#include <string>

namespace vkserver {

// The server's own values (query_system's types); false for a type it has none of.
bool SystemValue(ServerState& state, int type, vkstandin::PropertyValue& value);

// The text fetch_version answers.
std::string VersionText();

// Fills the answer of one request; false for requests that are never answered.
bool HandleRequest(ServerState& state, const WireRequest& request, WireAnswer& answer);
// The pose of an extended pose request (locate_head_ex, locate_source_ex); false when the
// record carries none.
bool ExtendedPose(const WireRequest& request, vkstandin::Pose* pose);

// The connection's slot, when its face has slots: each request is carried out under Begin/End.
struct SlotUse {
    rpc::ConnectionSlots* slots = nullptr;
    rpc::ConnectionSlots::Slot* slot = nullptr;
};

// Reads, journals and answers requests until the peer closes, a request cannot be read, an
// unknown id arrives (that connection is closed and the id logged) or the slot is given away.
// Applies the fault mode.
void ServeConnection(ServerState& state, int fd, SlotUse use = {});

} // namespace vkserver
