// Byte ring buffer: puts never overwrite, gets never invent bytes; both wrap around the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vkusbh {

class UsbRing {
public:
    UsbRing() = default;
    // Capacity must be above 1; returns false when it is not or the memory cannot be had.
    bool Allocate(size_t capacity);
    void Free();
    bool allocated() const { return !storage_.empty(); }

    size_t Put(const uint8_t* bytes, size_t length);
    size_t Get(uint8_t* bytes, size_t length);
    // Copies without taking; returns the number copied.
    size_t Peek(uint8_t* bytes, size_t length) const;
    size_t Discard(size_t length);

    size_t capacity() const { return storage_.size(); }
    size_t count() const { return count_; }
    size_t space() const { return storage_.size() - count_; }

private:
    std::vector<uint8_t> storage_;
    size_t read_ = 0;
    size_t write_ = 0;
    size_t count_ = 0;
};

} // namespace vkusbh
