// Finding a client's file name in a store folder.
#pragma once

#include <string>
#include <vector>

namespace vkrender {

// Maps a name as clients send it ("test\\pinknoise.wav", "velkor", "FatVirus.wav") to a file
// under `root`: "\" and "/" separate folders, each part matches ignoring case, and a name
// without an extension also finds "<name><defaultExtension>". Absolute names are taken as they
// stand only when `allowAbsolute`; names that climb out of the root are refused. Empty when
// nothing matches.
// The folders and the file of a relative name as clients send it: "\" and "/" separate the
// parts, "." and empty parts are dropped. False for an empty, absolute, drive-letter or
// climbing name, and for one that names no part at all.
bool SplitStoreName(const std::string& name, std::vector<std::string>* parts);

std::string ResolveStoreName(const std::string& root, const std::string& name, bool allowAbsolute,
                             const std::string& defaultExtension);

} // namespace vkrender
