// libFuzzer entry for the PDU parsers and the association state machines.
#include "FuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return RpcFuzzOne(data, size);
}
