// Finding a client's file name in a store folder.
#pragma once

#include <platform/UniqueFd.h>

#include <string>
#include <sys/types.h>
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

// Opens `parts` (from SplitStoreName) below the folder `root` without ever leaving it: no link
// is followed in any part, the last one included. `flags` are the open flags of the last part;
// with `makeFolders` missing folders on the way are made. Invalid with errno set on failure.
vkplatform::UniqueFd OpenInStore(const std::string& root, const std::vector<std::string>& parts,
                                 int flags, mode_t mode = 0644, bool makeFolders = false);
// The folder that holds the last of `parts`, opened the same way, for calls that take a folder
// and a name (unlinkat, renameat, fstatat with AT_SYMLINK_NOFOLLOW).
vkplatform::UniqueFd OpenStoreFolder(const std::string& root, const std::vector<std::string>& parts,
                                     bool makeFolders = false);

} // namespace vkrender
