// The command line: options as a table, and the usage text.
#include "SonavexOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each row holds the arguments after the program name, the expected return value and the expected
// fields. A row with no switches shows the defaults: 0 for verbose, -1 for virtualSources and
// audio, false for maximised. The switch /x flips its field rather than setting it, so {"/X",
// "/x"} ends at false while a single one gives true.
TEST(SonavexOptions, Table) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        int verbose, virtualSources;
        bool maximised;
        int audio;
        const char* scene;
    };
    const Case cases[] = {
        {{}, true, 0, -1, false, -1, nullptr},
        {{"scene.asv"}, true, 0, -1, false, -1, "scene.asv"},
        {{"-v"}, true, 1, -1, false, -1, "-v"},
        {{"/V3"}, true, 3, -1, false, -1, "/V3"},
        {{"/s"}, true, 0, 0, false, -1, "/s"},
        {{"x.asv", "-S2", "/x", "-Z"}, true, 0, 2, true, 0, "x.asv"},
        {{"/X", "/x"}, true, 0, -1, false, -1, "/X"},
        {{"/V", "scene.asv"}, true, 1, -1, false, -1, "/V"}, // the scene must come first
        {{"word", "other"}, true, 0, -1, false, -1, "word"},
        {{"/T"}, false, 0, -1, false, -1, "/T"},
        // a word with a further slash is a path, not a switch
        {{"/tmp/a.asv", "/V2"}, true, 2, -1, false, -1, "/tmp/a.asv"},
        {{"-x", "/s/x.asv"}, true, 0, -1, true, -1, "-x"},
        {{"/tmp"}, false, 0, -1, false, -1, "/tmp"},
        {{"scene.asv", "-q"}, false, 0, -1, false, -1, "scene.asv"},
    };
    for (const Case& c : cases) {
        // The parser counts the program name as the first argument, so even the empty row passes a
        // count of 1.
        std::vector<char*> argv{const_cast<char*>("Sonavex")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        SonavexOptions o;
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(ParseSonavexOptions(int(argv.size()), argv.data(), o), c.ok);
        // After a rejected command line the fields are not compared, so those columns carry no
        // expectation in the rows marked false.
        if (!c.ok) continue;
        EXPECT_EQ(o.verbose, c.verbose);
        EXPECT_EQ(o.virtualSources, c.virtualSources);
        EXPECT_EQ(o.maximised, c.maximised);
        EXPECT_EQ(o.audio, c.audio);
        EXPECT_STREQ(o.scenePath, c.scene);
    }
}

TEST(SonavexOptions, Usage) {
    SonavexOptions o;
    // The usage text shows the values now in the options. Audio 0 prints as NO AUDIO, while the
    // untouched virtualSources prints as -1.
    o.audio = 0;
    o.maximised = true;
    testing::internal::CaptureStdout();
    PrintSonavexUsage("Sonavex", o);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nSonavex [CFGfile] [/S/T/V|/X|/Z]\n\t/S[#]\tShow virtual sources level<-1>\n\t/V[#]"
              "\tVerbose console level<0>\n\t/X\tMaximum window size <MAXED>\n\t/Z\tRun vanes "
              "<NO AUDIO>");
}
