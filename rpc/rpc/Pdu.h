// Connection-oriented DCE/RPC 5.0 PDUs: the common header, the bodies this runtime uses, their
// parsing (every length checked against the fragment) and their encoding.
#pragma once

#include "rpc/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rpc {

enum class PType : uint8_t {
    Request = 0,
    Response = 2,
    Fault = 3,
    Bind = 11,
    BindAck = 12,
    BindNak = 13,
    AlterContext = 14,
    AlterContextResp = 15,
    Shutdown = 17,
    CoCancel = 18,
    Orphaned = 19,
};

namespace pfc {
constexpr uint8_t kFirstFrag = 0x01;
constexpr uint8_t kLastFrag = 0x02;
constexpr uint8_t kPendingCancel = 0x04;
constexpr uint8_t kConcMpx = 0x10;
constexpr uint8_t kDidNotExecute = 0x20;
constexpr uint8_t kMaybe = 0x40;
constexpr uint8_t kObjectUuid = 0x80;
} // namespace pfc

constexpr size_t kHeaderSize = 16;
constexpr size_t kRequestHeaderSize = 24;  // common header, alloc hint, context id, opnum
constexpr size_t kResponseHeaderSize = 24; // common header, alloc hint, context id, cancel count
constexpr uint16_t kMinFragment = 1432;    // every peer must take fragments this long
constexpr uint16_t kMaxFragment = 5840;    // what this runtime offers to send and receive

// Results and reasons of a bind acknowledgement's result list.
namespace bindres {
constexpr uint16_t kAcceptance = 0;
constexpr uint16_t kUserRejection = 1;
constexpr uint16_t kProviderRejection = 2;
constexpr uint16_t kReasonNotSpecified = 0;
constexpr uint16_t kAbstractSyntaxNotSupported = 1;
constexpr uint16_t kTransferSyntaxesNotSupported = 2;
} // namespace bindres

// Reasons of a bind rejection.
namespace nakreason {
constexpr uint16_t kNotSpecified = 0;
constexpr uint16_t kLocalLimitExceeded = 2;
constexpr uint16_t kProtocolVersionNotSupported = 4;
constexpr uint16_t kAuthenticationTypeNotRecognized = 8;
} // namespace nakreason

struct Header {
    PType type = PType::Request;
    uint8_t flags = 0;
    uint8_t minorVersion = 0;
    uint8_t drep[4] = {0x10, 0, 0, 0};
    uint16_t fragLength = 0;
    uint16_t authLength = 0;
    uint32_t callId = 0;
};

enum class HeaderState { NeedMore, Ready, Bad };

// Reads the common header at the front of a byte stream. Ready: `out` holds it and the
// fragment is out->fragLength bytes long (possibly not all received yet). Bad: not a version 5
// PDU in little-endian ASCII/IEEE representation, or a length shorter than the header.
HeaderState PeekHeader(std::span<const uint8_t> data, Header* out);

struct ContextElement {
    uint16_t contextId = 0;
    SyntaxId abstract;
    std::vector<SyntaxId> transfers;
};

// bind and alter_context
struct BindPdu {
    uint16_t maxXmit = kMaxFragment;
    uint16_t maxRecv = kMaxFragment;
    uint32_t assocGroup = 0;
    std::vector<ContextElement> contexts;
};

struct BindResult {
    uint16_t result = bindres::kAcceptance;
    uint16_t reason = 0;
    SyntaxId transfer;
};

// bind_ack and alter_context_resp
struct BindAckPdu {
    uint16_t maxXmit = kMaxFragment;
    uint16_t maxRecv = kMaxFragment;
    uint32_t assocGroup = 0;
    std::string secondaryAddress;
    std::vector<BindResult> results;
};

struct BindNakPdu {
    uint16_t reason = 0;
};

struct RequestPdu {
    uint32_t allocHint = 0;
    uint16_t contextId = 0;
    uint16_t opnum = 0;
    bool hasObject = false;
    Uuid object;
    std::span<const uint8_t> stub; // into the parsed fragment
};

struct ResponsePdu {
    uint32_t allocHint = 0;
    uint16_t contextId = 0;
    uint8_t cancelCount = 0;
    std::span<const uint8_t> stub; // into the parsed fragment
};

struct FaultPdu {
    uint32_t allocHint = 0;
    uint16_t contextId = 0;
    uint8_t cancelCount = 0;
    uint32_t status = 0;
};

// Body parsers. `fragment` is the whole fragment of header `h`; false when malformed.
bool ParseBind(const Header& h, std::span<const uint8_t> fragment, BindPdu* out);
bool ParseBindAck(const Header& h, std::span<const uint8_t> fragment, BindAckPdu* out);
bool ParseBindNak(const Header& h, std::span<const uint8_t> fragment, BindNakPdu* out);
bool ParseRequest(const Header& h, std::span<const uint8_t> fragment, RequestPdu* out);
bool ParseResponse(const Header& h, std::span<const uint8_t> fragment, ResponsePdu* out);
bool ParseFault(const Header& h, std::span<const uint8_t> fragment, FaultPdu* out);

// Encoders append one or more whole fragments to `out`.
void EncodeBind(PType type, uint32_t callId, const BindPdu& pdu, std::vector<uint8_t>& out);
void EncodeBindAck(PType type, uint32_t callId, const BindAckPdu& pdu, std::vector<uint8_t>& out);
void EncodeBindNak(uint32_t callId, const BindNakPdu& pdu, std::vector<uint8_t>& out);
void EncodeFault(uint32_t callId, uint16_t contextId, uint32_t status, bool didNotExecute,
                 std::vector<uint8_t>& out);
void EncodeShutdown(uint32_t callId, std::vector<uint8_t>& out);
// Requests and responses are cut into fragments of at most maxFrag bytes, the stub part of every
// fragment but the last a multiple of 8 bytes.
void EncodeRequest(uint32_t callId, uint16_t contextId, uint16_t opnum,
                   std::span<const uint8_t> stub, uint16_t maxFrag, std::vector<uint8_t>& out);
void EncodeResponse(uint32_t callId, uint16_t contextId, std::span<const uint8_t> stub,
                    uint16_t maxFrag, std::vector<uint8_t>& out);

} // namespace rpc
