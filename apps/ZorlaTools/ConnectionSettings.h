// What the connection bar keeps outside the program: the recent server names (an INI file
// under the user's configuration folder), the connection text in the VANECOM grammar, the
// preset read from VANECOM at start, and VANECOM written for the user or the machine (an
// environment.d file).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorla {

// Baud commands of the "RS232 baudrate" menu, fastest first.
enum BaudCommand : int {
    kBaud1152 = 32794,
    kBaud576 = 32795,
    kBaud384 = 32796,
    kBaud192 = 32797,
    kBaud96 = 32798,
    kBaud24 = 32799,
};

// $VK_CONFIG_ROOT, else $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigRoot();
// The program's INI file: <root>/Velkor/ZorlaTools.ini.
std::string SettingsPath();
// The environment.d file that VANECOM goes into: <root>/environment.d/ for the user; for the
// machine <root>/etc/environment.d/ when the root is moved, else /etc/environment.d/.
std::string EnvironmentFile(bool machine);

// The recent names of one family ("USB" or "Network"), most recent first.
std::vector<std::string> ReadServerNames(const std::string& iniPath, const std::string& value);
bool WriteServerNames(const std::string& iniPath, const std::string& value,
                      const std::vector<std::string>& names);

// Puts name at the head of names (once) and keeps the first 10; false for a name that the
// stored form cannot hold (a ";" or a line end).
bool RememberName(std::vector<std::string>& names, const std::string& name);

// The connection text of the bar's choice; nothing for an unknown interface or a server name
// that is not a plain name (spaces, quotes, "@", "$" ...).
std::optional<std::string> BuildConnectionText(int interfaceIndex, const std::string& server,
                                               int serviceIndex, int baudCommand);

struct ConnectionPreset {
    int interfaceIndex = 0; // USB
    int serviceIndex = 0;   // AUTO
    std::string server;
    int baudCommand = kBaud1152;
};
// The bar's preset from a VANECOM value (null: unset).
ConnectionPreset PresetFromVanecom(const char* vanecom);

// Sets NAME=text in the environment file (other lines kept); false when it cannot be written.
bool WriteEnvironmentValue(const std::string& file, const std::string& name,
                           const std::string& text);
// The value of NAME in an environment file, as it was written.
std::optional<std::string> ReadEnvironmentValue(const std::string& file, const std::string& name);

} // namespace zorla
