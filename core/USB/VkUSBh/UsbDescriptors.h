// Standard USB descriptors as the device state machine reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vkusbh {

enum : uint8_t {
    kDescriptorDevice = 1,
    kDescriptorConfiguration = 2,
    kDescriptorString = 3,
    kDescriptorInterface = 4,
    kDescriptorEndpoint = 5,
};

struct EndpointInfo {
    uint8_t address = 0;
    uint8_t attributes = 0;
    bool bulk() const { return (attributes & 3) == 2; }
};

struct InterfaceInfo {
    bool found = false;
    uint8_t number = 0;
    uint8_t alternate = 0;
    uint8_t nameIndex = 0;
    uint8_t declaredEndpoints = 0;
    std::vector<EndpointInfo> endpoints;
};

// The first interface of a configuration descriptor and its endpoints.
InterfaceInfo FirstInterface(const uint8_t* config, size_t length);

// Text of a string descriptor read into a 256-byte buffer: (bLength - 2) / 2 UTF-16 characters,
// 127 when bLength is below 2, never beyond the bytes read.
std::string StringDescriptorText(const uint8_t* bytes, size_t length);

} // namespace vkusbh
