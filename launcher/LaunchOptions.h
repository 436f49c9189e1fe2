// The launcher's options from its command line, and the usage box of a refused one.
#pragma once

#include <string>

class SwitchParser;

struct LaunchOptions {
    bool loop = true;
    bool playlist = false;
    std::string file;
    int joystickPort = -1;
    std::string workspace;
    std::string recordFile;
    bool exitAfterPlay = false;
    bool debugRecording = false; // /D with /R: inputs and paths are recorded too
};

struct SwitchResult {
    LaunchOptions options;
    bool ok = true;     // false: show usageText and start nothing
    std::string parsed; // one line per accepted switch
    std::string usageText;
};

extern const char* const kUsageCaption;

// Examines and removes the known switches of parser in their fixed order. commandLine is the
// process's full command line, which heads the usage text.
SwitchResult ProcessSwitches(SwitchParser& parser, const std::string& commandLine);

// argv joined with blanks, words holding blanks or quotes quoted.
std::string JoinCommandLine(int argc, char** argv);
