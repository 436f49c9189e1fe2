// Reading a whole file that may be hostile: the bytes are counted as they arrive, so an endless
// or huge file (a FIFO, /dev/zero, a sparse file) costs no more than the cap.
#pragma once

#include <cstddef>
#include <string>

namespace vkplatform {

enum class CappedRead { Ok, CannotOpen, TooLarge, ReadError };

// Reads path into out, at most cap bytes. TooLarge when the file holds more (out then holds the
// first cap bytes); out is empty for the other failures.
CappedRead ReadFileCapped(const std::string& path, size_t cap, std::string& out);

// A message for a failed read: "<path>: cannot be opened", "<path>: larger than N bytes", ...
std::string CappedReadMessage(CappedRead result, const std::string& path, size_t cap);

} // namespace vkplatform
