/*
 * Translates a fault code into a local status through a small table; nonzero codes outside it pass
 * through unchanged.
 */
#include "rpc/Status.h"

namespace rpc {

Status FromFault(uint32_t ncaStatus) {
    struct Row {
        uint32_t nca;
        Status status;
    };
    static constexpr Row kRows[] = {
        {nca::kOpRangeError, status::kProcnumOutOfRange},
        {nca::kUnknownInterface, status::kUnknownInterface},
        {nca::kProtocolError, status::kProtocolError},
        {nca::kOutOfMemory, status::kOutOfMemory},
        {nca::kUnspecifiedReject, status::kCallFailed},
    };
    for (const Row& r : kRows)
        if (r.nca == ncaStatus) return r.status;
    // A fault of zero must still report a failure, so it becomes kCallFailed.
    return ncaStatus == 0 ? status::kCallFailed : ncaStatus;
}

} // namespace rpc
