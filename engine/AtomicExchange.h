// Interlocked exchange of a 32-bit cell.
#pragma once

#include <atomic>
#include <cstdint>

// Stores *value into the cell atomically and returns what the cell held before.
inline int32_t AtomicExchange(int32_t* cell, const int32_t* value) {
    return std::atomic_ref<int32_t>(*cell).exchange(*value);
}
