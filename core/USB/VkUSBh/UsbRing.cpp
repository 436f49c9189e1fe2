#include "UsbRing.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vkusbh {

bool UsbRing::Allocate(size_t capacity) {
    Free();
    if (capacity < 2) return false;
    try {
        storage_.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void UsbRing::Free() {
    std::vector<uint8_t>().swap(storage_);
    read_ = write_ = count_ = 0;
}

size_t UsbRing::Put(const uint8_t* bytes, size_t length) {
    size_t n = std::min(length, space());
    size_t done = 0;
    while (done < n) {
        size_t run = std::min(n - done, storage_.size() - write_);
        std::memcpy(storage_.data() + write_, bytes + done, run);
        write_ = (write_ + run) % storage_.size();
        done += run;
    }
    count_ += n;
    return n;
}

size_t UsbRing::Peek(uint8_t* bytes, size_t length) const {
    size_t n = std::min(length, count_);
    size_t done = 0, at = read_;
    while (done < n) {
        size_t run = std::min(n - done, storage_.size() - at);
        std::memcpy(bytes + done, storage_.data() + at, run);
        at = (at + run) % storage_.size();
        done += run;
    }
    return n;
}

size_t UsbRing::Discard(size_t length) {
    size_t n = std::min(length, count_);
    if (n) read_ = (read_ + n) % storage_.size();
    count_ -= n;
    return n;
}

size_t UsbRing::Get(uint8_t* bytes, size_t length) {
    return Discard(Peek(bytes, length));
}

} // namespace vkusbh
