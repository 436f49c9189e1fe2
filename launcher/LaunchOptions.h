// The launcher's options from its command line, and the usage box of a refused one.
#pragma once

#include "PlayerOptions.h"

#include <string>

class SwitchParser;

// The players' options (/J also turns on the play-list mode without looping) and the
// launcher's own.
struct LaunchOptions : PlayerOptions {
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
