// The file store and lists through vkrenderd, with the client library's list cache on the
// other side: each test in a private network namespace.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "TestWave.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs one vkrenderd over a fresh temporary directory. The journal, the store and the client's
// TEMP all lie below that directory, so tests share no files through them and the destructor can
// clear everything in one call.
struct StoreServer {
    StoreServer() {
        char d[] = "/tmp/vkstoresrv-XXXXXX";
        dir = mkdtemp(d);
        journal = dir + "/journal.jsonl";
        process = std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/vkrenderd", "--journal", journal,
                                     "--store", dir + "/store", "--name", "Studio"});
        // The result is kept instead of asserted, because a gtest ASSERT cannot be used in a
        // constructor; each test checks it first and prints the server's error output.
        ready = process->WaitForOutput("listening");
    }
    // The server is stopped before its directory goes, so it is not still writing there during the
    // removal.
    ~StoreServer() {
        process->Stop();
        fs::remove_all(dir);
    }
    // Each call is a new vkcall process, so what the client remembers between calls has to live
    // outside its memory; TEMP keeps that inside the test's directory.
    vktest::ProcessResult call(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {vktest::BinDir() + "/vkcall"};
        argv.insert(argv.end(), args.begin(), args.end());
        return vktest::RunProcess(argv, {{"VANECOM", "TCP@127.0.0.1$1"}, {"TEMP", dir}});
    }
    // Counts lines holding both texts, in either order; a line counts once however often they
    // occur.
    int journalCount(const std::string& a, const std::string& b) {
        std::ifstream in(journal);
        int n = 0;
        for (std::string l; std::getline(in, l);)
            n += l.find(a) != std::string::npos && l.find(b) != std::string::npos;
        return n;
    }
    std::string dir, journal;
    std::unique_ptr<vktest::BackgroundProcess> process;
    bool ready = false;
};

TEST(StoreServer, WaveListIsDownloadedOncePerRevision) {
    StoreServer s;
    ASSERT_TRUE(s.ready) << s.process->Err();
    const std::string download = R"("op":"QueryFile")", list = R"("name":"WAVList.lst")";
    auto first = s.call({"GetList", "0"});
    auto second = s.call({"GetList", "0"});
    EXPECT_EQ(first.out, "0\n") << first.err;
    EXPECT_EQ(second.out, "0\n");
    // Two calls but one download: the second answer came without fetching the list again.
    EXPECT_EQ(s.journalCount(download, list), 1);

    ASSERT_TRUE(WriteTestWave(s.dir + "/local.wav", 48000, 9600, 1));
    EXPECT_EQ(s.call({"WriteFileChunk", "uploads\\tone.wav", "0", s.dir + "/local.wav"}).out,
              "0\n");
    EXPECT_EQ(s.call({"UpdateDatabaseEntry", "uploads\\tone.wav", "0"}).out, "0\n");
    // Waiting for the journal line puts the third GetList after the server has recorded the
    // update.
    vktest::WaitForFileLine(s.journal, R"("op":"UpdateDatabaseEntry")");
    auto third = s.call({"GetList", "0"});
    EXPECT_EQ(third.out, "1\nuploads\\tone.wav\n") << third.err;
    EXPECT_EQ(s.journalCount(download, list), 2);
    EXPECT_TRUE(fs::exists(s.dir + "/store/waves/uploads/tone.wav"));
    // The first output line is the result: 0 for the stored file, 2 for the missing one. The rest
    // is not compared.
    EXPECT_EQ(s.call({"QueryFile", "uploads/tone.wav", "0"}).out.substr(0, 2), "0\n");
    EXPECT_EQ(s.call({"QueryFile", "uploads/none.wav", "0"}).out.substr(0, 2), "2\n");
}

TEST(StoreServer, UploadsOutsideTheStoreAreRefused) {
    StoreServer s;
    ASSERT_TRUE(s.ready) << s.process->Err();
    std::ofstream(s.dir + "/payload") << "data";
    for (const char* name : {"..\\x.wav", "/etc/x", "..\\..\\x.wav", "C:\\x.wav"}) {
        auto r = s.call({"WriteFileChunk", name, "0", s.dir + "/payload"});
        EXPECT_NE(r.out, "0\n") << name;
    }
    // Waves lie in store/waves, so one step up would end in store/x.wav and two steps up in the
    // test directory itself.
    EXPECT_FALSE(fs::exists(s.dir + "/store/x.wav"));
    EXPECT_FALSE(fs::exists(s.dir + "/x.wav"));
    EXPECT_FALSE(fs::exists("/etc/x"));
    EXPECT_NE(s.call({"RenameFile", "..\\x.wav", "0", "y.wav", "0"}).out, "0\n");
}

TEST(StoreServer, ChannelsAndSystemLists) {
    StoreServer s;
    ASSERT_TRUE(s.ready) << s.process->Err();
    fs::create_directories(s.dir + "/store/live");
    ASSERT_TRUE(WriteTestWave(s.dir + "/store/live/live2.wav", 48000, 480, 1));
    auto ch = s.call({"GetList", "2"});
    EXPECT_EQ(ch.out, "1\nLive 2\n") << ch.err;
    auto sys = s.call({"GetList", "4"});
    EXPECT_NE(sys.out.find("Velkor3D System Name"), std::string::npos) << sys.out;
    EXPECT_NE(sys.out.find("SampleRate"), std::string::npos) << sys.out;
    EXPECT_NE(sys.out.find("Physical Memory Available"), std::string::npos) << sys.out;
}

} // namespace

int main(int argc, char** argv) {
    // This has to come before a test starts a server, since the tests talk to one fixed loopback
    // address.
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
