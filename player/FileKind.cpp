#include "FileKind.h"

#include <strings.h>

#include <cstring>

int FileKindFromExtension(const char* path, std::string* message) {
    if (path == nullptr) return FileKindUnknown;
    // The extension is the last dot of the last path element, as the shell's helpers find it.
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const char* dot = std::strrchr(base, '.');
    if (dot == nullptr) return FileKindUnknown;
    static const struct {
        const char* ext;
        int kind;
    } kKinds[] = {{".spl", FileKindPlaylist}, {".seq", FileKindSequence}, {".mld", FileKindData}};
    for (const auto& k : kKinds)
        if (strcasecmp(dot, k.ext) == 0) return k.kind;
    if (message) *message += std::string("Unrecognized extension: ") + dot;
    return FileKindUnknown;
}
