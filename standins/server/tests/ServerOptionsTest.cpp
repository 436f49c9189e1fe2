// --jack takes a server name or stands alone.
#include "ServerOptions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vkserver;

namespace {

TEST(ServerOptions, JackNameIsOptional) {
    struct Case {
        std::vector<const char*> args;
        bool jack;
        const char* server;
        int tcp;
    };
    // With "--jack --tcp 3" the word after --jack is itself an option, so it must not be taken as
    // the server name: the name stays empty and tcp becomes 3. Without arguments tcp is 1.
    const Case cases[] = {
        {{}, false, "", 1},
        {{"--jack"}, true, "", 1},
        {{"--jack", "--tcp", "3"}, true, "", 3},
        {{"--jack", "studio", "--tcp", "3"}, true, "studio", 3},
        {{"--tcp", "3", "--jack", "studio"}, true, "studio", 3},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("vkrenderd")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        // Fresh options for each case, so a name or count parsed earlier cannot satisfy a later
        // row.
        ServerOptions o;
        std::string error;
        ASSERT_TRUE(ParseOptions(int(argv.size()), argv.data(), o, error)) << error;
        EXPECT_EQ(o.jack, c.jack) << c.args.size();
        EXPECT_EQ(o.jackServer, c.server);
        EXPECT_EQ(o.tcp, c.tcp);
    }
    // An option that needs a value but ends the line fails, and the message names it.
    std::vector<char*> bad = {const_cast<char*>("vkrenderd"), const_cast<char*>("--out")};
    ServerOptions o;
    std::string error;
    EXPECT_FALSE(ParseOptions(int(bad.size()), bad.data(), o, error));
    EXPECT_EQ(error, "--out needs DIR");
}

} // namespace
