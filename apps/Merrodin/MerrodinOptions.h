// The sequence player's options from its command line, and the usage box of a refused one.
#pragma once

#include "PlayerOptions.h"

#include <string>

class SwitchParser;

using MerrodinOptions = PlayerOptions;

struct MerrodinSwitches {
    MerrodinOptions options;
    bool ok = true;     // false: show usageText and start nothing
    std::string parsed; // one line per accepted switch
    std::string usageText;
};

extern const char* const kMerrodinUsageCaption;

// Examines and removes the known switches of parser; commandLine heads the usage text.
MerrodinSwitches ProcessMerrodinSwitches(SwitchParser& parser, const std::string& commandLine);
