/*
 * Turns the argument words into a setup file name and ready-made usage texts in one pass that no
 * word ends early, so a usage switch and a file name can both take effect.
 */
#include "PemberlinCommandLine.h"

#include <cstdio>

const char* const kPemberlinUsageCaption = "Pemberlin command line usage";

std::string PemberlinUsageText(float version) {
    char line[128];
    std::snprintf(line, sizeof line, "Pemberlin v%5.3f - Velkor3D Demo Applet\n", double(version));
    return std::string(line) + "\n" + "USAGE:> Pemberlin [/S SETUPFILENAME]\n";
}

PemberlinCommandLine ParsePemberlinCommandLine(const std::vector<std::string>& words,
                                               float version) {
    PemberlinCommandLine result;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty()) continue;
        if (word[0] != '/' && word[0] != '-') {
            result.setupFile = word;
            continue;
        }
        // A lone "-" or "/" gives the zero character and so ends up as unrecognized.
        const char name = word.size() > 1 ? word[1] : '\0';
        if (name == 'S' || name == 's') {
            if (word.size() > 2)
                result.setupFile = word.substr(2);
            else if (i + 1 < words.size())
                result.setupFile = words[++i];
        } else if (name == '?' || name == 'H' || name == 'h') {
            result.usageTexts.push_back(PemberlinUsageText(version));
        } else {
            result.usageTexts.push_back(PemberlinUsageText(version) + "\n\tUnrecognized = \"" +
                                        word + "\"");
        }
    }
    return result;
}
