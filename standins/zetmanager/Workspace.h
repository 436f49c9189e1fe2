// A workspace file: one server's arguments per line; blank lines and lines starting with '#' are
// skipped. At most kMaxWorkspaceBytes, checked as the bytes arrive.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace zetmanager {

constexpr size_t kMaxWorkspaceBytes = 64u << 10;

// The servers of the workspace read from `in` (`name` is the file's, for messages), in order;
// false with a message when it is too long, cannot be read or names no server.
bool ReadWorkspace(std::istream& in, const std::string& name, std::vector<std::string>& servers,
                   std::string& error);
bool ReadWorkspaceFile(const std::string& path, std::vector<std::string>& servers,
                       std::string& error);

} // namespace zetmanager
