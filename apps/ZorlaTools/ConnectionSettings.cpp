#include "ConnectionSettings.h"

#include "platform/CappedFile.h"
#include "platform/ConfigFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zorla {

namespace {

const char* const kSection = "[ServerNames]";
constexpr size_t kStoredNames = 10;

// A settings file is a few lines; a larger one is not a settings file of ours.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

// The file's lines; false (with a message) when it is there but cannot be read whole, so that
// nothing is written over it.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::string text;
    const vkplatform::CappedRead r = vkplatform::ReadFileCapped(path, kMaxSettingsBytes, text);
    if (r == vkplatform::CappedRead::CannotOpen) return true; // none yet
    if (r != vkplatform::CappedRead::Ok) {
        std::fprintf(stderr, "%s: ignored\n",
                     vkplatform::CappedReadMessage(r, path, kMaxSettingsBytes).c_str());
        return false;
    }
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    return true;
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    readLines(path, lines);
    return lines;
}

// Writes the whole file beside itself, then moves it into place.
bool writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string temporary = path + ".new" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return false;
        for (const std::string& l : lines) out << l << '\n';
        out.flush();
        if (!out) {
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) fs::remove(temporary, ec);
    return !ec;
}

bool plainName(const std::string& s) {
    for (unsigned char ch : s)
        if (ch <= ' ' || ch >= 0x7F || std::strchr("\"'`\\$@;#=", ch)) return false;
    return true;
}

// Server name and service of "XXX[@name][$n]" as the bar reads them.
void readHostAndService(const std::string& v, ConnectionPreset& p, bool decimal) {
    const size_t dollar = v.find('$', 3), at = v.find('@', 3);
    if (at != std::string::npos && at < 80 && v.size() - at - 1 < 98) {
        if (dollar != std::string::npos && dollar > at) {
            const std::string between = v.substr(at + 1, dollar - at - 1);
            p.server = between.size() < 98 ? between : std::string();
        } else {
            p.server = v.substr(at + 1);
        }
    }
    int n = 0;
    if (dollar != std::string::npos && dollar < 90 &&
        std::sscanf(v.c_str() + dollar + 1, decimal ? "%d" : "%i", &n) == 1 && n >= 1 && n <= 32)
        p.serviceIndex = n;
}

} // namespace

std::string ConfigRoot() {
    const std::string root = vkplatform::UserConfigRoot();
    return root.empty() ? "." : root;
}

std::string SettingsPath() {
    return (fs::path(ConfigRoot()) / "Velkor" / "ZorlaTools.ini").string();
}

std::string EnvironmentFile(bool machine) {
    const char* moved = std::getenv("VK_CONFIG_ROOT");
    fs::path dir;
    if (!machine)
        dir = fs::path(ConfigRoot()) / "environment.d";
    else if (moved && *moved)
        dir = fs::path(moved) / "etc" / "environment.d";
    else
        dir = "/etc/environment.d";
    return (dir / "60-velkor-vanecom.conf").string();
}

std::vector<std::string> ReadServerNames(const std::string& iniPath, const std::string& value) {
    std::vector<std::string> names;
    bool inSection = false;
    for (const std::string& l : readLines(iniPath)) {
        if (!l.empty() && l[0] == '[') {
            inSection = l == kSection;
            continue;
        }
        if (!inSection || l.compare(0, value.size() + 1, value + "=") != 0) continue;
        std::istringstream pieces(l.substr(value.size() + 1));
        for (std::string p; std::getline(pieces, p, ';');)
            if (!p.empty()) names.push_back(p);
    }
    return names;
}

bool WriteServerNames(const std::string& iniPath, const std::string& value,
                      const std::vector<std::string>& names) {
    std::string text = value + "=";
    for (size_t i = 0; i < names.size() && i < kStoredNames; ++i) text += names[i] + ";";
    std::vector<std::string> lines;
    if (!readLines(iniPath, lines)) return false;
    auto section = std::find(lines.begin(), lines.end(), kSection);
    if (section == lines.end()) {
        lines.push_back(kSection);
        lines.push_back(text);
        return writeLines(iniPath, lines);
    }
    auto it = section + 1;
    for (; it != lines.end() && (it->empty() || (*it)[0] != '['); ++it)
        if (it->compare(0, value.size() + 1, value + "=") == 0) {
            *it = text;
            return writeLines(iniPath, lines);
        }
    lines.insert(it, text);
    return writeLines(iniPath, lines);
}

bool RememberName(std::vector<std::string>& names, const std::string& name) {
    if (name.find_first_of(";\r\n") != std::string::npos) return false;
    auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end()) names.erase(it);
    names.insert(names.begin(), name);
    if (names.size() > kStoredNames) names.resize(kStoredNames);
    return true;
}

std::optional<std::string> BuildConnectionText(int iface, const std::string& server, int service,
                                               int baud) {
    static const struct {
        int command;
        const char* code;
    } kBauds[] = {{kBaud1152, "1152"}, {kBaud576, "576"}, {kBaud384, "384"},
                  {kBaud192, "192"},   {kBaud96, "96"},   {kBaud24, "24"}};
    const char* word = iface == 0 ? "USB" : iface == 1 ? "RPC" : iface == 3 ? "TCP" : nullptr;
    if (word) {
        // the text becomes an environment value: only a plain name may stand in it
        if (!plainName(server)) return std::nullopt;
        std::string t = word;
        if (!server.empty()) t += "@" + server;
        if (service > 0) t += "$" + std::to_string(service);
        return t;
    }
    if (iface == 2) {
        const char* code = "1152";
        for (const auto& b : kBauds)
            if (b.command == baud) code = b.code;
        return std::to_string(service) + "@" + code;
    }
    if (iface == 4) return std::string("ENG");
    return std::nullopt;
}

ConnectionPreset PresetFromVanecom(const char* vanecom) {
    ConnectionPreset p;
    if (!vanecom) return p;
    const std::string v = vanecom;
    std::string head = v.substr(0, 3);
    for (char& ch : head) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (head == "USB") {
        readHostAndService(v, p, true);
    } else if (head == "RPC" || head == "TCP") {
        p.interfaceIndex = head == "RPC" ? 1 : 3;
        readHostAndService(v, p, false);
    } else if (head == "ENG") {
        p.interfaceIndex = 4;
    } else {
        p.interfaceIndex = 2;
        int port = 1, baud = 1152;
        if (!v.empty() && std::sscanf(v.c_str(), "%i@%i", &port, &baud) != 2) {
            port = 1;
            baud = 1152;
        }
        if (port >= 1 && port <= 32) p.serviceIndex = port;
        p.baudCommand = baud == 24    ? kBaud24
                        : baud == 96  ? kBaud96
                        : baud == 192 ? kBaud192
                        : baud == 384 ? kBaud384
                        : baud == 576 ? kBaud576
                                      : kBaud1152;
    }
    return p;
}

bool WriteEnvironmentValue(const std::string& file, const std::string& name,
                           const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos) return false;
    std::vector<std::string> lines;
    if (!readLines(file, lines)) return false;
    const std::string line = name + "=" + text;
    bool replaced = false;
    for (std::string& l : lines)
        if (l.compare(0, name.size() + 1, name + "=") == 0) {
            l = line;
            replaced = true;
        }
    if (!replaced) lines.push_back(line);
    return writeLines(file, lines);
}

std::optional<std::string> ReadEnvironmentValue(const std::string& file, const std::string& name) {
    std::optional<std::string> value;
    for (const std::string& l : readLines(file))
        if (l.compare(0, name.size() + 1, name + "=") == 0) value = l.substr(name.size() + 1);
    return value;
}

} // namespace zorla
