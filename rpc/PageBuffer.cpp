/*
 * Holds bytes in whole pages mapped straight from the kernel, so growth can remap them and Drop
 * hands them back at once.
 */
#include "rpc/PageBuffer.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace rpc {

// n is the total capacity wanted, not an increment. Growth may move the block, so older pointers
// into it become invalid.
bool PageBuffer::Reserve(size_t n) {
    if (n <= capacity_) return true;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 becomes 8192.
    const size_t cap = (n + page - 1) / page * page;
    void* p =
        data_ ? ::mremap(data_, capacity_, cap, MREMAP_MAYMOVE)
              : ::mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<uint8_t*>(p);
    capacity_ = cap;
    return true;
}

// The caller must have reserved size_ plus these bytes.
void PageBuffer::Append(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void PageBuffer::Drop() {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

} // namespace rpc
