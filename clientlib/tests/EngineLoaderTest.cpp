// The engine library loader, run through vkcall in a child process so that the library search
// path can be chosen.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

namespace {

using vktest::RunProcess;

// Runs one init call in a child process and returns its exit code, output and error text. An empty
// libDir adds no search path, so the child uses its default lookup.
vktest::ProcessResult vkcallWith(const std::string& libDir) {
    std::map<std::string, std::string> env{{"VANECOM", "ENG"}};
    if (!libDir.empty()) env["LD_LIBRARY_PATH"] = vktest::LibDir() + "/" + libDir;
    return RunProcess({vktest::BinDir() + "/vkcall", "init", "12", "0", "4", "0"}, env);
}

// The empty name stands for the default library. Error output must be empty too, so a warning box
// would fail the test even with the right result.
TEST(EngineLoader, AcceptsGoodVersions) {
    for (const char* dir : {"", "engine-beta"}) {
        auto r = vkcallWith(dir);
        EXPECT_EQ(r.exitCode, 0) << dir << r.err;
        EXPECT_EQ(r.out, "4\n") << dir;
        EXPECT_EQ(r.err, "") << dir;
    }
}

TEST(EngineLoader, VersionMismatchShowsTheBox) {
    for (const char* dir : {"engine-old", "engine-bad"}) {
        auto r = vkcallWith(dir);
        // The result code is printed on standard output, while the text of the box arrives on the
        // error stream.
        EXPECT_EQ(r.out, "-1101\n") << dir;
        EXPECT_NE(r.err.find("Version Mismatch"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("However, this client DLL v2.800 expects version 1.988"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(dir), std::string::npos) << "full path missing: " << r.err;
    }
}

// Gives the same -1101 as a version mismatch, so the empty error text is what tells the two apart.
TEST(EngineLoader, MissingCreateFunctionIsSilent) {
    auto r = vkcallWith("engine-nocreate");
    EXPECT_EQ(r.out, "-1101\n");
    EXPECT_EQ(r.err, "");
}

} // namespace

namespace {
TEST(EngineLoader, MissingLibraryShowsTheBox) {
    // a copy of the program and client library in a folder without the engine library
    char dir[] = "/tmp/vkengine-missing-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why dir is a writable array and is
    // copied into d only afterwards.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    auto cp = vktest::RunProcess(
        {"cp", vktest::BinDir() + "/vkcall", vktest::LibDir() + "/libVkClient.so", d});
    // Stops here if the copy failed, since the run below would then say nothing about the loader.
    ASSERT_EQ(cp.exitCode, 0) << cp.err;
    auto r = vktest::RunProcess({d + "/vkcall", "init", "12", "0", "4", "0"},
                                {{"VANECOM", "ENG"}, {"-LD_LIBRARY_PATH", ""}});
    vktest::RunProcess({"rm", "-rf", d});
    EXPECT_EQ(r.out, "-1101\n") << r.err;
    EXPECT_EQ(r.err, "Velkor3D.dll Missing: Failed to find Velkor3D.dll in the path.\n");
}
} // namespace
