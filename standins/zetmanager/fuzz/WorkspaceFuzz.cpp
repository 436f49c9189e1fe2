// libFuzzer entry: the workspace reader on any bytes. Accepted workspaces fit the cap and give
// servers that are neither blank nor comments nor span lines.
#include "Workspace.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> servers;
    std::string error;
    const bool ok = zetmanager::ReadWorkspace(in, "fuzz", servers, error);
    if (ok != error.empty() || ok == servers.empty()) std::abort();
    if (ok && size > zetmanager::kMaxWorkspaceBytes) std::abort();
    for (const std::string& s : servers)
        if (s.empty() || s[0] == ' ' || s[0] == '\t' || s[0] == '#' ||
            s.find('\n') != std::string::npos)
            std::abort();
    return 0;
}
