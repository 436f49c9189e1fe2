// One mapping of a tracking server: a station of a bin of a shared-memory slot.
#pragma once

#include <cstdint>

struct MappingId {
    int32_t id = 0;      // shared-memory id
    int32_t bin = 0;     // 0..15
    int32_t station = 0; // 0..31
};
static_assert(sizeof(MappingId) == 12);
