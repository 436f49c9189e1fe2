// The C client program, run as its own process on the embedded engine library.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

namespace {

TEST(QsaCClient, RunsOnTheEngineLibrary) {
    // the library folder named explicitly: a sanitizer's dlopen does not search the caller's path
    auto r = vktest::RunProcess({vktest::BinDir() + "/qsa_c_client"},
                                {{"VANECOM", "ENG"}, {"LD_LIBRARY_PATH", vktest::LibDir()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "init 6\nlocate_head 1\nlocate_source 1\nupdate_audio 1\nclose 1\n");
    EXPECT_EQ(r.err, "");
}

TEST(QsaCClient, ReportsTheTransportsFailure) {
    // the engine library's folder emptied of it: the null transport answers every call
    auto r = vktest::RunProcess(
        {vktest::BinDir() + "/qsa_c_client"},
        {{"VANECOM", "ENG"}, {"LD_LIBRARY_PATH", vktest::LibDir() + "/engine-nocreate"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "init -1101\nlocate_head -1106\nlocate_source -1109\nupdate_audio "
                     "-1102\nclose -1104\n");
}

} // namespace
