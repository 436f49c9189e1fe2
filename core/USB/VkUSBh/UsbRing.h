// Byte ring buffer: puts never overwrite, gets never invent bytes; both wrap around the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vkusbh {

class UsbRing {
public:
    UsbRing() = default;
    // Capacity must be above 1; returns false when it is not or the memory cannot be had.
    bool Allocate(size_t capacity);
    void Free();
    bool allocated() const { return capacity_ > 0; }

    size_t Put(const uint8_t* bytes, size_t length);
    size_t Get(uint8_t* bytes, size_t length);
    // Copies without taking; returns the number copied.
    size_t Peek(uint8_t* bytes, size_t length) const;
    size_t Discard(size_t length);

    size_t capacity() const { return capacity_; }
    size_t count() const { return count_; }
    size_t space() const { return capacity_ - count_; }

private:
    // Left unfilled: bytes are only read after they were put, so even the largest ring is had
    // at once, its pages taken only as data reaches them.
    std::unique_ptr<uint8_t[]> storage_;
    size_t capacity_ = 0;
    size_t read_ = 0;
    size_t write_ = 0;
    size_t count_ = 0;
};

} // namespace vkusbh
