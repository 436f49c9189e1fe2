// Packets between the driver and a simulated device on the simulated bus socket (sequenced
// packets; the first byte of each is its kind).
#pragma once

#include <cstdint>

namespace vkusbh {

enum : uint8_t {
    // device -> driver, first packet: the device's descriptors as records
    // {uint8 type, uint8 index, uint16 length, bytes}
    kSimHello = 'H',
    kSimIn = 'I',     // device -> driver: one bulk IN transfer
    kSimLeave = 'L',  // device -> driver: the device is about to go (an orderly removal)
    kSimOut = 'O',    // driver -> device: one bulk OUT transfer
    kSimConfig = 'C', // driver -> device: configuration selected (value) or 0 deconfigured
};

} // namespace vkusbh
