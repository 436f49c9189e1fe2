// The C client program, run as its own process against the stand-in server over TCP and on the
// embedded engine library. The test runs in a network namespace of its own, so the server's
// fixed port never collides with other tests.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

const char* const kClient = "/qsa_c_client";

TEST(QsaCClient, JournalShowsExactlyTheCallsInOrder) {
    char dir[] = "/tmp/vkqsa-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string journal = std::string(dir) + "/journal.jsonl";
    {
        vktest::BackgroundProcess server(
            {vktest::BinDir() + "/vkrenderd", "--tcp", "3", "--journal", journal});
        ASSERT_TRUE(server.WaitForOutput("listening")) << server.Err();

        auto r = vktest::RunProcess({vktest::BinDir() + kClient}, {{"VANECOM", "TCP@127.0.0.1$3"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "init 6\nlocate_head 1\nlocate_source 1\nupdate_audio 1\nclose 1\n");
        // close waits for its answer, so every earlier line is written by then
        EXPECT_NE(vktest::WaitForFileLine(journal, "\"op\":\"close\""), "");
        server.Stop();
    }
    std::ifstream in(journal);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(vktest::WithoutJournalStamps(l));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         R"({"op":"init","id":1,"driver":12,"head":1,"sources":6,"flags":32768})",
                         R"({"op":"locate_head","id":6,"head":1,"pose":[1.5,-2.25,3,90,10,-5]})",
                         R"({"op":"locate_source","id":9,"source":2,"pose":[4,5.5,-6,45,0,0]})",
                         R"({"op":"update_audio","id":2})",
                         R"({"op":"close","id":4,"driver":12,"head":1})",
                     }));
    vktest::RunProcess({"rm", "-rf", dir});
}

TEST(QsaCClient, RunsOnTheEngineLibrary) {
    // the library folder named explicitly: a sanitizer's dlopen does not search the caller's path
    auto r = vktest::RunProcess({vktest::BinDir() + kClient},
                                {{"VANECOM", "ENG"}, {"LD_LIBRARY_PATH", vktest::LibDir()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "init 6\nlocate_head 1\nlocate_source 1\nupdate_audio 1\nclose 1\n");
    EXPECT_EQ(r.err, "");
}

TEST(QsaCClient, ReportsTheTransportsFailure) {
    // no server on the port: every call answers the transport's code for its function
    auto r = vktest::RunProcess({vktest::BinDir() + kClient}, {{"VANECOM", "TCP@127.0.0.1$4"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "init -1301\nlocate_head -1306\nlocate_source -1309\nupdate_audio "
                     "-1302\nclose -1304\n");
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
