/*
 * Turns a workspace text into a list of server argument lines. ReadWorkspaceFile opens the file
 * and hands the stream to ReadWorkspace, which gathers the whole text under the size limit before
 * it splits any line. Lines are added to the caller's vector, which should arrive empty, since the
 * final check looks at the whole vector.
 */
#include "Workspace.h"

#include <fstream>

namespace zetmanager {

bool ReadWorkspace(std::istream& in, const std::string& name, std::vector<std::string>& servers,
                   std::string& error) {
    std::string text;
    char chunk[4096];
    while (in) {
        in.read(chunk, sizeof chunk);
        const size_t got = size_t(in.gcount());
        // The text never exceeds the limit, so this subtraction cannot wrap.
        if (got > kMaxWorkspaceBytes - text.size()) {
            error = "the workspace " + name + " is longer than 64 KiB";
            return false;
        }
        text.append(chunk, got);
    }
    // End of file also ends the loop; only bad() marks a real read error.
    if (in.bad()) {
        error = "cannot read the workspace " + name;
        return false;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Accepts files with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] == '#') continue;
        servers.push_back(line.substr(at));
    }
    if (servers.empty()) {
        error = "the workspace " + name + " names no server";
        return false;
    }
    return true;
}

bool ReadWorkspaceFile(const std::string& path, std::vector<std::string>& servers,
                       std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the workspace " + path;
        return false;
    }
    return ReadWorkspace(in, path, servers, error);
}

} // namespace zetmanager
