// Reading a whole file that may be hostile: the bytes are counted as they arrive, so an endless
// or huge file (a FIFO, /dev/zero, a sparse file) costs no more than the cap.
#pragma once

#include <cstddef>
#include <string>

namespace vkplatform {

enum class CappedRead { Ok, CannotOpen, TooLarge, ReadError };

// Reads path into out (emptied first), at most cap bytes; out stays empty on any failure,
// TooLarge as soon as more than cap bytes have come.
CappedRead ReadFileCapped(const std::string& path, size_t cap, std::string& out);

// "path:  unable to open file", "path:  longer than N bytes" or "path:  read error".
std::string CappedReadMessage(CappedRead result, const std::string& path, size_t cap);

} // namespace vkplatform
