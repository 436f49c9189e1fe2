// The workspace reader: servers line by line, comments and blank lines skipped, the size cap
// checked as the bytes arrive.
#include "Workspace.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using zetmanager::kMaxWorkspaceBytes;

TEST(Workspace, ServersLineByLineWithinTheCap) {
    const std::string atCap = "-d 8\n" + std::string(kMaxWorkspaceBytes - 5, '#');
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> servers; // empty: refused
        const char* error;
    } cases[] = {
        {"comments, blanks, CR LF",
         "# trackers\r\n\n  -d 8 -s 0x7 -w 1\r\n",
         {"-d 8 -s 0x7 -w 1"},
         ""},
        {"no final newline", "-d 8 -w 1\n\t-d 9", {"-d 8 -w 1", "-d 9"}, ""},
        {"a comment after blanks", " \t# -d 8\n-d 9\n", {"-d 9"}, ""},
        {"only comments", "# nothing\n\n", {}, "names no server"},
        {"empty", "", {}, "names no server"},
        {"a NUL is part of a line", std::string("-d 8\0x\n", 7), {std::string("-d 8\0x", 6)}, ""},
        {"exactly the cap", atCap, {"-d 8"}, ""},
        {"one byte over", atCap + "#", {}, "longer than 64 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        std::vector<std::string> servers;
        std::string error;
        EXPECT_EQ(zetmanager::ReadWorkspace(in, "w", servers, error), !c.servers.empty());
        EXPECT_EQ(servers, c.servers);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// An endless source is refused once the cap is passed, having read little more than the cap.
TEST(Workspace, AnEndlessSourceIsRefusedAsItArrives) {
    struct Endless : std::streambuf {
        size_t given = 0;
        char block[4096] = {};
        int_type underflow() override {
            given += sizeof block;
            setg(block, block, block + sizeof block);
            return '\0';
        }
    } source;
    std::istream in(&source);
    std::vector<std::string> servers;
    std::string error;
    EXPECT_FALSE(zetmanager::ReadWorkspace(in, "w", servers, error));
    EXPECT_NE(error.find("longer than 64 KiB"), std::string::npos);
    EXPECT_LE(source.given, kMaxWorkspaceBytes + 8192);
}

} // namespace
