// A growable byte buffer in pages of its own mapping: growing does not copy, and what it held
// goes back to the system as soon as it is dropped, so the bytes a server counts against its
// bound are the bytes it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rpc {

class PageBuffer {
public:
    PageBuffer() = default;
    ~PageBuffer() { Drop(); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    // Capacity for at least n bytes (whole pages); false when the system has none.
    bool Reserve(size_t n);
    // Appends; the capacity must suffice.
    void Append(std::span<const uint8_t> bytes);
    // Gives the pages back; empty afterwards.
    void Drop();

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace rpc
