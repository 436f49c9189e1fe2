// The kind of a launcher file from its extension.
#pragma once

#include <string>

enum FileKind { FileKindUnknown = 0, FileKindData = 1, FileKindSequence = 2, FileKindPlaylist = 3 };

// ".spl" 3, ".seq" 2, ".mld" 1, otherwise 0 (case-insensitive). For any other extension,
// "Unrecognized extension: " and the extension are added to message when one is given.
int FileKindFromExtension(const char* path, std::string* message = nullptr);
