// The editor's command line as its users write it.
#include "PemberlinCommandLine.h"

#include <gtest/gtest.h>

namespace {

// Three decimals are expected here: the 0.94f passed to the parser below has to print as 0.940.
const std::string kUsage = "Pemberlin v0.940 - Velkor3D Demo Applet\n\nUSAGE:> Pemberlin "
                           "[/S SETUPFILENAME]\n";

// Words are given without the program's name. Boxes are expected in the order of the words that
// raise them, and parsing goes on after each, so "/x" yields a box and a.mld is still taken. "/Hx"
// counts as a plain help request, while a lone "-" is reported as unrecognized.
TEST(PemberlinCommandLine, SetupFilesAndUsageBoxes) {
    const struct {
        std::vector<std::string> words;
        std::string file;
        std::vector<std::string> boxes;
    } cases[] = {
        {{"/S", "scene.mld"}, "scene.mld", {}},
        {{"-s", "scene.mld"}, "scene.mld", {}},
        {{"/Sscene.mld"}, "scene.mld", {}},
        {{"scene.mld"}, "scene.mld", {}},
        {{"studio.mld"}, "studio.mld", {}}, // a leading s is no switch
        {{"/S"}, "", {}},
        {{"a.mld", "/S", "b.mld"}, "b.mld", {}}, // the last one wins
        {{"/x", "a.mld"}, "a.mld", {kUsage + "\n\tUnrecognized = \"/x\""}},
        {{"/?"}, "", {kUsage}},
        {{"-h", "/Hx", "-"}, "", {kUsage, kUsage, kUsage + "\n\tUnrecognized = \"-\""}},
        {{}, "", {}},
    };
    for (const auto& c : cases) {
        const PemberlinCommandLine r = ParsePemberlinCommandLine(c.words, 0.94f);
        std::string line;
        for (const std::string& w : c.words) line += w + " ";
        EXPECT_EQ(r.setupFile, c.file) << line;
        EXPECT_EQ(r.usageTexts, c.boxes) << line;
    }
}

} // namespace
