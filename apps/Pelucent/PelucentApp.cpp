/*
 * Starts the analysis tool: asks the client library for its version text, turns the tokens into a
 * head map name or a usage request, and runs the dialog modally. The version test comes before the
 * command line is read, so a refused library ends the run with 1 even when the tokens ask for
 * usage. The dialog path is the one that returns 0, whatever was done in the dialog.
 */
#include "PelucentApp.h"

#include "CPelucentDlg.h"
#include "Prompter.h"
#include "qsa_api.h"

#include <cstdio>
#include <cstring>

namespace pelucent {

bool LibraryAccepted(const std::string& text) {
    if (text.compare(0, 16, "QSA_VANE Wrapper") == 0) return true;
    // the library names its transport only once it has one: "VkClient v2.800" is read too
    float version = 0;
    // "%*s" skips a word without counting it, so either pattern gives 1 once the number is read.
    const bool read = std::sscanf(text.c_str(), "VkClient v%f", &version) == 1 ||
                      std::sscanf(text.c_str(), "VkClient %*s v%f", &version) == 1;
    // The limit lies a little under 2.506, so a text of "2.506" passes however it rounds to float,
    // while "2.505" fails.
    return read && version >= 2.50599f;
}

std::string LibraryRefusedText(const std::string& text) {
    return "Application requires client library \"VkClient.dll\" in version 2.506 or higher.\n"
           "Found: " +
           text;
}

// A later head map replaces an earlier one, whether it came bare or with /A.
CommandLine ParseCommandLine(const std::vector<std::string>& tokens) {
    CommandLine line;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t.empty()) continue;
        if (t[0] != '/' && t[0] != '-') {
            line.headMap = t;
            continue;
        }
        const char option = t.size() > 1 ? t[1] : '\0';
        if (option == '?' || option == 'H' || option == 'h') {
            line.usage = true;
        } else if (option == 'A' || option == 'a') {
            // "/Amap.ahm" and "/A map.ahm" give the same result. The second form consumes the next
            // token unseen, even one that starts with a slash; a final "/A" changes nothing.
            if (t.size() > 2)
                line.headMap = t.substr(2);
            else if (i + 1 < tokens.size())
                line.headMap = tokens[++i];
        } else {
            // A lone "/" or "-" has the option '\0' and ends here too.
            line.usage = true;
            line.unrecognized = t;
        }
    }
    return line;
}

std::string UsageText(const CommandLine& line) {
    char b[256];
    std::snprintf(b, sizeof b,
                  "Pelucent v%5.3f - Velkor3D Acoustic Head Map Renderer\n\nUSAGE:> Pelucent "
                  "[/A AHMFILENAME]\n",
                  double(kVersion));
    std::string text = b;
    if (!line.unrecognized.empty()) text += "\n\tUnrecognized = \"" + line.unrecognized + "\"";
    return text;
}

int RunPelucent(const std::vector<std::string>& tokens) {
    char version[128] = {};
    qsa_fetch_version(0, version, 127);
    if (!LibraryAccepted(version)) {
        vkui::MessageBox(nullptr, LibraryRefusedText(version), "Pelucent");
        return 1;
    }
    const CommandLine line = ParseCommandLine(tokens);
    if (line.usage) {
        vkui::MessageBox(nullptr, UsageText(line), "Pelucent command line usage");
        return 1;
    }
    CPelucentDlg dialog(line.headMap);
    dialog.DoModal();
    return 0;
}

} // namespace pelucent
