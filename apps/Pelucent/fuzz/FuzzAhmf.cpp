// libFuzzer entry for the head-map header record: 400 bytes taken with FromBytes, then what the
// tool does with a record (unit changes, sizes, the bytes written back), steered by the bytes
// that follow.
#include "VkAHMF.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using pelucent::VkAHMF;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(pelucent::VkAHMFRecord)) return 0;
    VkAHMF r;
    if (!r.FromBytes(data, sizeof(pelucent::VkAHMFRecord))) return 0;
    if (r.Bytes().size() != sizeof(pelucent::VkAHMFRecord)) std::abort();
    for (size_t i = sizeof(pelucent::VkAHMFRecord); i < size; ++i) {
        const int op = data[i] % 8, unit = int(data[i] / 8) % 24 - 1;
        switch (op) {
        case 0:
            r.SetDistanceUnit(unit);
            break;
        case 1:
            r.SetAngleUnit(unit);
            break;
        case 2:
            r.ComputeSizes();
            break;
        case 3:
            (void)r.LengthFactor(unit, data[i] & 1);
            break;
        case 4:
            (void)r.AngleFactor(unit, data[i] & 1);
            break;
        case 5:
            r.SetAxisAFirst(float(data[i]) - 100, unit);
            break;
        case 6:
            r.SetLength(float(data[i]), unit);
            break;
        case 7:
            r.SetAxisBStep(float(data[i]) / 7, unit);
            break;
        }
    }
    r.ComputeSizes();
    VkAHMF back;
    const std::string bytes = r.Bytes();
    (void)back.FromBytes(bytes.data(), bytes.size());
    return 0;
}
