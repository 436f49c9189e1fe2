// The standalone scene editor's command line: [/S SETUPFILENAME] or the file name alone.
#pragma once

#include <string>
#include <vector>

struct PemberlinCommandLine {
    // The setup file to load when the window opens (the last one named); empty: none.
    std::string setupFile;
    // The usage boxes to show, in order, before the editor opens.
    std::vector<std::string> usageTexts;
};

// The usage box's title and its text for the editor's version.
extern const char* const kPemberlinUsageCaption;
std::string PemberlinUsageText(float version);

// Reads the words one after another: "/S" or "-S" (either case) takes the rest of the word, or
// else the next word, as the setup file; "/?", "/H" show the usage; any other switch shows it
// with an "Unrecognized" line; a word that is no switch is the setup file.
PemberlinCommandLine ParsePemberlinCommandLine(const std::vector<std::string>& words,
                                               float version);
