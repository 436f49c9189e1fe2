/*
 * Keeps bytes in a fixed block with separate read and write positions that wrap at its end. Equal
 * positions can mean empty or full, so count_ tells them apart. There is no locking; callers must
 * serialise access.
 */
#include "UsbRing.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vkusbh {

bool UsbRing::Allocate(size_t capacity) {
    // The old contents are gone even when the new allocation fails.
    Free();
    if (capacity < 2) return false;
    storage_.reset(new (std::nothrow) uint8_t[capacity]);
    if (!storage_) return false;
    capacity_ = capacity;
    return true;
}

void UsbRing::Free() {
    storage_.reset();
    capacity_ = 0;
    read_ = write_ = count_ = 0;
}

size_t UsbRing::Put(const uint8_t* bytes, size_t length) {
    size_t n = std::min(length, space());
    size_t done = 0;
    while (done < n) {
        // Each run stops at the block's end: with capacity 8 and write_ 6, 5 bytes go as 2 at 6
        // and 3 at 0, leaving write_ at 3.
        size_t run = std::min(n - done, capacity_ - write_);
        std::memcpy(storage_.get() + write_, bytes + done, run);
        write_ = (write_ + run) % capacity_;
        done += run;
    }
    count_ += n;
    return n;
}

size_t UsbRing::Peek(uint8_t* bytes, size_t length) const {
    size_t n = std::min(length, count_);
    size_t done = 0, at = read_;
    while (done < n) {
        size_t run = std::min(n - done, capacity_ - at);
        std::memcpy(bytes + done, storage_.get() + at, run);
        at = (at + run) % capacity_;
        done += run;
    }
    return n;
}

size_t UsbRing::Discard(size_t length) {
    size_t n = std::min(length, count_);
    // Without storage n is 0, and the test avoids a remainder by zero.
    if (n) read_ = (read_ + n) % capacity_;
    count_ -= n;
    return n;
}

size_t UsbRing::Get(uint8_t* bytes, size_t length) {
    return Discard(Peek(bytes, length));
}

} // namespace vkusbh
