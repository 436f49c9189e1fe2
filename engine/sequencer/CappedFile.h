// Reads a whole file of bounded size: the cap is checked as the bytes arrive, so an endless
// or huge file costs at most the cap.
#pragma once

#include <cstddef>
#include <string>

enum class CappedRead { Ok, Unopened, TooLong, Failed };

// The file at path into text (emptied first); TooLong once more than cap bytes have come.
CappedRead ReadCappedFile(const std::string& path, size_t cap, std::string& text);

// "path:  unable to open file", "path:  longer than N bytes" or "path:  read error".
std::string CappedReadMessage(CappedRead result, const std::string& path, size_t cap);
