// Status codes of the runtime: the client reports the numbers the other RPC run time uses, and
// faults carry the NCA status numbers of the wire protocol.
#pragma once

#include <cstdint>

namespace rpc {

using Status = uint32_t;

namespace status {
constexpr Status kOk = 0;
constexpr Status kOutOfMemory = 14;
constexpr Status kInvalidBinding = 1702;
constexpr Status kUnknownInterface = 1717;
constexpr Status kServerUnavailable = 1722;
constexpr Status kServerTooBusy = 1723;
constexpr Status kCallFailed = 1726;
constexpr Status kCallFailedDne = 1727;
constexpr Status kProtocolError = 1728;
constexpr Status kUnsupportedTransferSyntax = 1730;
constexpr Status kProcnumOutOfRange = 1745;
constexpr Status kNullRefPointer = 1780;
constexpr Status kBadStubData = 1783;
} // namespace status

// Fault status numbers (NCA) sent in fault PDUs.
namespace nca {
constexpr uint32_t kOpRangeError = 0x1c010002;
constexpr uint32_t kUnknownInterface = 0x1c010003;
constexpr uint32_t kProtocolError = 0x1c01000b;
constexpr uint32_t kOutOfMemory = 0x1c010012; // nca_s_fault_remote_no_memory
constexpr uint32_t kUnspecifiedReject = 0x1c000009;
constexpr uint32_t kBadStubData = 1783; // sent as the run time's own code, as peers expect
} // namespace nca

// The client status a fault status stands for.
Status FromFault(uint32_t ncaStatus);

} // namespace rpc
