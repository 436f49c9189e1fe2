/*
 * Runs the file store on a temporary folder and checks its results against the real file system.
 * The cases cover refused names, chunked uploads, links that point outside the store, and list
 * text that changes with its revision. Wave files come from WriteTestWave, and the head map case
 * needs a SOFA file installed on the machine. Each test builds its own store, whose constructor
 * makes the type folders that the tests then write into directly.
 */
#include "FileStore.h"
#include "StoreLists.h"
#include "TestWave.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using vkstandin::FileStore;

namespace {

// The store sits one level below the temporary folder, so a name that climbed out of it would
// still land inside top_, where the tests can see it and TearDown removes it.
class FileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char dir[] = "/tmp/vkstore-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        top_ = dir;
        root_ = top_ + "/store";
    }
    void TearDown() override { fs::remove_all(top_); }
    std::string top_, root_;
};

TEST_F(FileStoreTest, NamesStayInsideTheStore) {
    FileStore s(root_);
    // Backslash and slash both separate folders, and "." and empty parts drop out: "a/./b//c.wav"
    // gives a/b/c.wav. Names with "..", a leading separator or a drive letter are refused, as are
    // names with nothing left.
    struct {
        const char* name;
        int type;
        const char* resolved; // relative to the root; null: refused
    } cases[] = {
        {"velkor.wav", 0, "waves/velkor.wav"},
        {"test\\pinknoise.wav", 0, "waves/test/pinknoise.wav"},
        {"a/./b//c.wav", 0, "waves/a/b/c.wav"},
        {"kemar.sofa", 1, "headmaps/kemar.sofa"},
        {"flat.eqf", 4, "filters/flat.eqf"},
        {"..\\x.wav", 0, nullptr},
        {"a/../../x.wav", 0, nullptr},
        {"/etc/x", 0, nullptr},
        {"\\etc\\x", 0, nullptr},
        {"C:\\x.wav", 0, nullptr},
        {"", 0, nullptr},
        {".", 0, nullptr},
        {"x.wav", 2, nullptr}, // no such file type
        {"x.wav", -1, nullptr},
    };
    for (const auto& c : cases) {
        std::string r = s.Resolve(c.type, c.name);
        if (c.resolved)
            EXPECT_EQ(r, root_ + "/" + c.resolved) << c.name;
        else
            EXPECT_EQ(r, "") << c.name;
    }
    EXPECT_EQ(s.WriteChunk("..\\x.wav", 0, 0, "data"), FileStore::BadName);
    EXPECT_EQ(s.WriteChunk("/etc/x", 0, 0, "data"), FileStore::BadName);
    // The explicit length keeps the zero byte inside the name; built from the literal alone, the
    // string would be just "a".
    EXPECT_EQ(s.WriteChunk(std::string("a\0b", 3), 0, 0, "data"), FileStore::BadName);
    // From the waves folder, one ".." would put x.wav in the root and two would put it in top_, so
    // both places are checked.
    EXPECT_FALSE(fs::exists(top_ + "/x.wav"));
    EXPECT_FALSE(fs::exists(root_ + "/x.wav"));
    EXPECT_EQ(s.Rename("..\\x.wav", 0, "y.wav", 0), FileStore::BadName);
    EXPECT_EQ(s.Remove("../store", 0), FileStore::BadName);
}

TEST_F(FileStoreTest, ChunksRenameRemove) {
    FileStore s(root_);
    EXPECT_EQ(s.WriteChunk("up\\load.bin", 7, 0, "hello "), FileStore::Ok);
    // "hello " is six bytes long, so the second chunk continues at offset 6.
    EXPECT_EQ(s.WriteChunk("up\\load.bin", 7, 6, "world"), FileStore::Ok);
    std::ifstream in(root_ + "/plugins/up/load.bin");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "hello world");
    EXPECT_EQ(s.WriteChunk("up\\load.bin", 7, 0, "new"), FileStore::Ok); // offset 0 starts over
    // Three bytes, not eleven: the old "hello world" was truncated before "new" was written.
    EXPECT_EQ(fs::file_size(root_ + "/plugins/up/load.bin"), 3u);
    // With no data the write loop does not run, but opening the file has already created it.
    EXPECT_EQ(s.WriteChunk("empty.bin", 7, 0, ""), FileStore::Ok);
    EXPECT_TRUE(s.Exists("empty.bin", 7));
    EXPECT_EQ(s.WriteChunk("x.bin", 7, -5, "a"), FileStore::IoError);

    // A rename may also change the type: the file moves from the plugins folder to the eventlists
    // folder.
    EXPECT_EQ(s.Rename("up\\load.bin", 7, "moved.bin", 6), FileStore::Ok);
    EXPECT_TRUE(s.Exists("moved.bin", 6));
    // The same file as "up\load.bin", written with the other separator.
    EXPECT_FALSE(s.Exists("up/load.bin", 7));
    EXPECT_EQ(s.Rename("missing.bin", 7, "m.bin", 7), FileStore::NotFound);
    EXPECT_EQ(s.Remove("moved.bin", 6), FileStore::Ok);
    // Removing a file twice is reported, not silently accepted.
    EXPECT_EQ(s.Remove("moved.bin", 6), FileStore::NotFound);
}

// Links planted in the store, to a folder and to a file outside it, lead nowhere: every
// operation refuses to pass through them, and removing a link removes only the link.
TEST_F(FileStoreTest, LinksInTheStoreAreNeverFollowed) {
    FileStore s(root_);
    const std::string outside = top_ + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/victim.wav") << "keep";
    fs::create_directory_symlink(outside, root_ + "/waves/dirlink");
    fs::create_symlink(outside + "/victim.wav", root_ + "/waves/filelink.wav");
    // The target does not exist. Following this link with O_CREAT would create new.wav outside the
    // store, which the count at the end of the test would reveal.
    fs::create_symlink(outside + "/new.wav", root_ + "/waves/dangling.wav");
    std::ofstream(root_ + "/waves/inside.wav") << "mine";

    EXPECT_NE(s.WriteChunk("dirlink\\created.wav", 0, 0, "x"), FileStore::Ok);
    EXPECT_NE(s.WriteChunk("dirlink\\sub\\created.wav", 0, 0, "x"), FileStore::Ok);
    EXPECT_NE(s.WriteChunk("filelink.wav", 0, 0, "x"), FileStore::Ok);
    EXPECT_NE(s.WriteChunk("dangling.wav", 0, 0, "x"), FileStore::Ok);
    EXPECT_FALSE(s.Exists("dirlink\\victim.wav", 0));
    EXPECT_FALSE(s.Exists("filelink.wav", 0));
    std::string bytes;
    EXPECT_EQ(s.Query(0, "dirlink\\victim.wav", 0, 100, &bytes), FileStore::NotFound);
    EXPECT_NE(s.Remove("dirlink\\victim.wav", 0), FileStore::Ok);
    // Links are refused on both sides of a rename: first as a way to the source, then as a way to
    // the destination. The refused second rename must leave inside.wav where it was.
    EXPECT_NE(s.Rename("dirlink\\victim.wav", 0, "stolen.wav", 0), FileStore::Ok);
    EXPECT_NE(s.Rename("inside.wav", 0, "dirlink\\victim.wav", 0), FileStore::Ok);
    EXPECT_TRUE(fs::exists(root_ + "/waves/inside.wav"));
    // renaming onto a link replaces the link, not the file it names
    EXPECT_EQ(s.Rename("inside.wav", 0, "filelink.wav", 0), FileStore::Ok);
    EXPECT_FALSE(fs::is_symlink(root_ + "/waves/filelink.wav"));
    EXPECT_EQ(s.Remove("dangling.wav", 0), FileStore::Ok);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(root_ + "/waves/dangling.wav")));

    std::string list;
    ASSERT_TRUE(s.ListChunk("WAVList.lst", 0, 64000, &list));
    // The list must not reach through dirlink either, or the outside file's name would show up
    // here.
    EXPECT_EQ(list.find("victim"), std::string::npos) << list;

    std::ifstream in(outside + "/victim.wav");
    // Covers the write and the rename aimed at filelink.wav: had either gone through the link,
    // this text would differ.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep");
    // One entry means that nothing was created next to victim.wav.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

TEST_F(FileStoreTest, ListsFollowRevisions) {
    FileStore s(root_, "Studio");
    ASSERT_TRUE(WriteTestWave(root_ + "/waves/tone.wav", 44100, 4410, 2, "a tone"));
    // The first Describe sets the counter to 1, and the chunk request below stores its text under
    // that number.
    auto d1 = s.Describe(0);
    EXPECT_EQ(d1.server, "Studio");
    EXPECT_EQ(d1.list, "WAVList.lst");
    std::string text;
    ASSERT_TRUE(s.ListChunk("WAVList.lst", 0, 64000, &text));
    EXPECT_NE(text.find(";tone.wav;"), std::string::npos) << text;
    // The fields are rate, frames, bits, comment and channels; the line break shows that channels
    // closes the line.
    EXPECT_NE(text.find(";44100;4410;16;a tone;2\n"), std::string::npos) << text;

    // a new file shows only with a new revision
    fs::create_directories(root_ + "/waves/sub");
    ASSERT_TRUE(WriteTestWave(root_ + "/waves/sub/new.wav", 48000, 480, 1));
    ASSERT_TRUE(s.ListChunk("WAVList.lst", 0, 64000, &text));
    EXPECT_EQ(text.find("new.wav"), std::string::npos);
    // Raises the counter from 1 to 2, so the stored text no longer matches and the next ListChunk
    // scans the folder again.
    s.UpdateEntry(0, "sub\\new.wav");
    auto d2 = s.Describe(0);
    EXPECT_NE(d2.revision, d1.revision);
    // another store of the same name, made in the same second, never shows the same revision:
    // a client's list cache would take its list for this one's
    FileStore other(root_ + "/other", "Studio");
    EXPECT_NE(other.Describe(0).revision, d1.revision);
    ASSERT_TRUE(s.ListChunk("WAVList.lst", 0, 64000, &text));
    // The subfolder appears with a backslash, the form in which clients name it.
    EXPECT_NE(text.find("WAV;sub\\new.wav;"), std::string::npos) << text;

    std::string part;
    ASSERT_TRUE(s.ListChunk("WAVList.lst", 10, 5, &part));
    EXPECT_EQ(part, text.substr(10, 5));
    // An offset past the end is not an error: the call succeeds and the chunk is empty, unlike the
    // unknown list name below.
    ASSERT_TRUE(s.ListChunk("WAVList.lst", int(text.size()) + 5, 100, &part));
    EXPECT_EQ(part, "");
    EXPECT_FALSE(s.ListChunk("Nonsense.lst", 0, 100, &text));
    EXPECT_EQ(s.Describe(4).list, "Not_Offered");
}

TEST_F(FileStoreTest, HeadMapLineFromASofaFile) {
    const std::string kemar = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
    if (!fs::exists(kemar)) GTEST_SKIP() << "no SOFA head map installed";
    std::string line = vkstandin::HeadMapListLine(kemar, "kemar.sofa");
    // rfind with position 0 tests just the start of the line, so this checks the prefix.
    ASSERT_EQ(line.rfind("AHM;kemar.sofa;", 0), 0u) << line;
    EXPECT_NE(line.find(";44100;32;"), std::string::npos) << line;
    // azimuths of the fullest ring (5 degrees, 72 of them), elevations -40 to 90 every 10
    EXPECT_NE(line.find(";32;-3.054326;0.087266;72;-0.698132;0.174533;14;"), std::string::npos)
        << line;
    // A file that cannot be loaded gives an empty line, which listText leaves out.
    EXPECT_EQ(vkstandin::HeadMapListLine(root_ + "/none.sofa", "x"), "");
}

} // namespace
