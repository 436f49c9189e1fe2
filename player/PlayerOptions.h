// The command-line switches both sequence players take: /H and /? (the usage), /F file (the
// sequence or play list to play), /L- (no looping), /P (play-list mode) and /J port (the
// joystick).
#pragma once

#include <string>

class SwitchParser;

struct PlayerOptions {
    bool loop = true;
    bool playlist = false;
    std::string file;
    int joystickPort = -1;
};

// How a player words and takes its switches: the refusal of an /F without one file, and
// whether /J also turns on the play-list mode without looping.
struct PlayerSwitchRules {
    const char* needOneFile;
    bool joystickPlaysList;
};

// Examines and marks the players' switches of parser into options, with one line per accepted
// switch added to parsed; false when the usage was asked for or a switch was refused.
bool ProcessPlayerSwitches(SwitchParser& parser, const PlayerSwitchRules& rules,
                           PlayerOptions& options, std::string& parsed);

// The usage text of a command line that was refused: the line, the usage, what was parsed and
// what was not.
std::string PlayerUsageText(const std::string& commandLine, const char* usage,
                            const std::string& parsed, const std::string& remaining);

// strtol with the base taken from the text; false when text is left over, there is no number
// at all, or the value does not fit an int.
bool SwitchInt(const std::string& text, int* out);

// argv joined with blanks, words holding blanks or quotes quoted.
std::string JoinCommandLine(int argc, char** argv);
