/*
 * Checks how the text lists of a server become typed lists on the client, by way of a cache folder
 * on disk. The line readers are tried on single lines first. The cache cases then run through
 * FakeServer, which is asked for a list name and revision and hands out the file in chunks through
 * QueryFile; the client keeps it as a .dat file and records it in a config file of key:value
 * lines. The fixture points TEMP at a fresh folder before a list is asked for, so its cases do not
 * see each other's cache.
 */
#include "QsaVaneNone.h"
#include "ServerListCache.h"
#include "ZSDBListPrivate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(ListLines, WaveLines) {
    // A line runs tag, name, time, rate, frames, bits, description, channels, while the rows here
    // put the description last.
    struct Case {
        const char* line;
        bool accepted;
        const char* name;
        int64_t time;
        double rate;
        // A line without a channels field counts as 1 channel, and a number field that does not
        // parse, such as junk or x, gives 0 without the line being refused.
        int frames, bits, channels;
        const char* description;
    } cases[] = {
        {"WAV;velkor.wav;1700000000;48000;96000;16;Test tone;2", true, "velkor.wav", 1700000000,
         48000, 96000, 16, 2, "Test tone"},
        {"WAV;a\\b.wav;5;44100;10;24;desc", true, "a\\b.wav", 5, 44100, 10, 24, 1, "desc"},
        {"WAV;x.wav;1;2;3;4;d;1\r", true, "x.wav", 1, 2, 3, 4, 1, "d"},
        {"WAV;big.wav;4102444800;48000;1;16;;1", true, "big.wav", 4102444800LL, 48000, 1, 16, 1,
         ""},
        {"WAV;short.wv", true, "short.wv", 0, 0, 0, 0, 1, ""},        // 13 with the line end
        {"WAV;short.w", false, "", 0, 0, 0, 0, 0, ""},                // 12 with the line end
        {"AHM;velkor.wav;1;2;3;4;d;1", false, "", 0, 0, 0, 0, 0, ""}, // another kind's tag
        {"wav;velkor.wav;1;2;3;4;d;1", false, "", 0, 0, 0, 0, 0, ""},
        {"WAV;n.wav;junk;48000;x;16;d", true, "n.wav", 0, 48000, 0, 16, 1, "d"},
    };
    for (const auto& c : cases) {
        WaveEntry e;
        ASSERT_EQ(ReadWaveLine(c.line, e), c.accepted) << c.line;
        if (!c.accepted) continue;
        EXPECT_EQ(e.fileName, c.name) << c.line;
        EXPECT_EQ(e.creationTime, c.time) << c.line;
        EXPECT_EQ(e.sampleRate, c.rate) << c.line;
        EXPECT_EQ(e.lengthFrames, c.frames) << c.line;
        EXPECT_EQ(e.bitDepth, c.bits) << c.line;
        EXPECT_EQ(e.channels, c.channels) << c.line;
        EXPECT_EQ(e.description, c.description) << c.line;
    }
}

TEST(ListLines, OtherKinds) {
    ChannelEntry ch;
    ASSERT_TRUE(ReadChannelLine("CHL;3;Mic A;Card 0;48000;24;5;256;Front mic", ch));
    EXPECT_EQ(ch.channelId, 3);
    EXPECT_EQ(ch.channelName, "Mic A");
    EXPECT_EQ(ch.device, "Card 0");
    EXPECT_EQ(ch.sampleRate, 48000.0);
    EXPECT_EQ(ch.bitDepth, 24);
    EXPECT_EQ(ch.latency, 5);
    EXPECT_EQ(ch.bufferSize, 256);
    EXPECT_EQ(ch.description, "Front mic");
    ASSERT_TRUE(ReadChannelLine("CHL;1", ch)); // no minimum length for channel lines

    HeadMapEntry h;
    ASSERT_TRUE(ReadHeadMapLine(
        "AHM;kemar.sofa;100;44100;32;-3.14159;0.0872;72;-0.7;0.174;10;256;1;2;KEMAR;c;x\r", h));
    EXPECT_EQ(h.fileName, "kemar.sofa");
    EXPECT_DOUBLE_EQ(h.azimLead, -3.14159);
    EXPECT_DOUBLE_EQ(h.azimInterval, 0.0872);
    EXPECT_EQ(h.azimTotal, 72);
    EXPECT_EQ(h.elevTotal, 10);
    EXPECT_EQ(h.coefs, 256);
    EXPECT_EQ(h.subject, "KEMAR");
    EXPECT_EQ(h.extraText, "x");

    EqualizerEntry q;
    // The two semicolons in a row are an empty extraText that keeps its place; skipping it would
    // shift the 3 out of measuredFilters.
    ASSERT_TRUE(ReadEqualizerLine("EQF;hd600.eqf;7;48000;32;512;HD600;flat;;3", q));
    EXPECT_EQ(q.coefs, 512);
    EXPECT_EQ(q.measuredFilters, 3);
    EXPECT_EQ(q.extraText, "");
}

// A server reachable through the connection interface, with lists held in memory.
class FakeServer : public QsaVaneNone {
public:
    std::string name = "Studio";
    std::string address = "127.0.0.1";
    std::string connKind = "TCP5471";
    std::map<int, std::pair<std::string, std::string>> lists; // kind -> list name, revision
    std::map<std::string, std::string> files;                 // list name -> content
    std::map<std::string, int> queries;                       // list name -> QueryFile calls at 0
    std::vector<int> described;                               // kinds asked for, in order

    // Answers true even for a kind it does not hold; the empty list name is then what tells the
    // caller that nothing is offered.
    bool ServerDescription(int kind, QsaServerDescription* d) override {
        described.push_back(kind);
        std::snprintf(d->server, sizeof d->server, "%s", name.c_str());
        auto it = lists.find(kind);
        std::snprintf(d->list, sizeof d->list, "%s",
                      it == lists.end() ? "" : it->second.first.c_str());
        std::snprintf(d->revision, sizeof d->revision, "%s",
                      it == lists.end() ? "" : it->second.second.c_str());
        return true;
    }
    bool ConnectionDescription(QsaConnectionDescription* d) override {
        std::snprintf(d->address, sizeof d->address, "%s", address.c_str());
        std::snprintf(d->transport, sizeof d->transport, "%s", connKind.c_str());
        return true;
    }
    // size goes in as the room in out and comes back as the bytes written. The end of the file
    // shows as fewer bytes than asked for, down to 0, still with result 0; a result of 2 means
    // there is no such file.
    int QueryFile(const char* name, int, int offset, unsigned* size, unsigned char* out) override {
        auto it = files.find(name);
        if (it == files.end()) return 2;
        // Counted at offset 0 only, so a file that takes several chunks still counts as one
        // download.
        if (offset == 0) queries[name]++;
        const std::string& f = it->second;
        // Clamped, as f.size() - at is unsigned and would wrap: with 10 bytes and offset 12, at
        // becomes 10 and 0 bytes are copied.
        size_t at = size_t(offset) < f.size() ? size_t(offset) : f.size();
        size_t n = std::min<size_t>(*size, f.size() - at);
        std::memcpy(out, f.data() + at, n);
        *size = unsigned(n);
        return 0;
    }
    // The return value carries meaning too: code 7 returns 3 with its text, which the system list
    // shows as "3 - Memory". Five codes are answered here, which is why that list has five
    // entries; other codes give -3.
    int query_system(int, int what, int count, void* out) override {
        switch (what) {
        case 0:
            *static_cast<float*>(out) = 48000;
            return 1;
        case 2:
            *static_cast<int*>(out) = 8;
            return 1;
        case 5:
            std::snprintf(static_cast<char*>(out), size_t(count), "Studio");
            return 1;
        case 6: {
            int64_t v = 17179869184LL;
            std::memcpy(out, &v, 8);
            return 1;
        }
        case 7:
            std::snprintf(static_cast<char*>(out), size_t(count), "Memory");
            return 3;
        default:
            return -3;
        }
    }
};

class ServerListCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vkcache-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // The cache folder is derived from TEMP, so this has to come before the first list call.
        setenv("TEMP", root_.c_str(), 1);
        server_.lists[ZSDB_WAV] = {"Waves.lst", "r1"};
        server_.lists[ZSDB_CHL] = {"Channels.lst", "c1"};
        server_.files["Waves.lst"] = "WAV;velkor.wav;1;48000;96000;16;tone;2\n"
                                     "WAV;hihat.wav;2;44100;100;24;hat\r\n";
        server_.files["Channels.lst"] = "CHL;3;Mic A;Card 0;48000;24;5;256;Front mic\n";
    }
    void TearDown() override {
        unsetenv("TEMP");
        fs::remove_all(root_);
    }
    std::string cacheDir() const { return root_ + "/VelkorCache/"; }
    // Throws if the cache folder does not exist, so it can be called only after a list call has
    // made it. The order of the names is up to the file system.
    std::vector<std::string> datFiles() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(cacheDir()))
            if (e.path().extension() == ".dat") out.push_back(e.path().filename());
        return out;
    }
    std::string config() const {
        std::ifstream in(cacheDir() + ServerListCache::kConfigName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root_;
    FakeServer server_;
};

TEST_F(ServerListCacheTest, WaveListDownloadedOncePerRevision) {
    WAVList* a = server_.GetWAVList();
    ASSERT_EQ(a->Count(), 2u);
    EXPECT_STREQ(a->FileName(0), "velkor.wav");
    EXPECT_EQ(a->Channels(0), 2);
    EXPECT_STREQ(a->Description(1), "hat"); // the CR of a CR LF line is not part of the text
    EXPECT_EQ(a->Channels(1), 1);
    EXPECT_EQ(a->Spare64(0), 0);
    EXPECT_EQ(a->FileName(2), nullptr);
    EXPECT_EQ(a->SampleRate(2), 0.0);
    server_.ReleaseWAVList(a);
    WAVList* b = server_.GetWAVList();
    EXPECT_EQ(b->Count(), 2u);
    server_.ReleaseList(b);
    // Still 1 after two lists: the revision is unchanged, so the second came from the cached file.
    EXPECT_EQ(server_.queries["Waves.lst"], 1);
    EXPECT_EQ(config().rfind(ServerListCache::kHeader, 0), 0u);

    // a new revision: a new file is recorded and the old one goes
    server_.lists[ZSDB_WAV].second = "r2";
    server_.files["Waves.lst"] += "WAV;new.wav;3;48000;1;16;new\n";
    WAVList* c = server_.GetWAVList();
    EXPECT_EQ(c->Count(), 3u);
    server_.ReleaseWAVList(c);
    EXPECT_EQ(server_.queries["Waves.lst"], 2);
    // The name is built from the kind, server name, connection kind and revision, and the r1 file
    // is gone.
    EXPECT_EQ(datFiles(), std::vector<std::string>{"ZSDBWAVFiles_Studio_TCP5471_r2.dat"});

    // a recorded file that went missing is fetched again
    fs::remove(cacheDir() + "ZSDBWAVFiles_Studio_TCP5471_r2.dat");
    WAVList* d = server_.GetWAVList();
    EXPECT_EQ(d->Count(), 3u);
    server_.ReleaseWAVList(d);
    EXPECT_EQ(server_.queries["Waves.lst"], 3);
}

TEST_F(ServerListCacheTest, ChannelListFetchedEveryTime) {
    for (int i = 0; i < 2; ++i) {
        CHLList* l = server_.GetCHLList();
        ASSERT_EQ(l->Count(), 1u);
        EXPECT_EQ(l->ChannelId(0), 3);
        EXPECT_EQ(l->BufferSize(0), 256);
        EXPECT_STREQ(l->Name(0), "Mic A");
        server_.ReleaseCHLList(l);
    }
    // Unlike wave lists, channels are downloaded again although the revision is still c1, and the
    // new download takes the place of the old file.
    EXPECT_EQ(server_.queries["Channels.lst"], 2);
    EXPECT_EQ(datFiles().size(), 1u);
}

TEST_F(ServerListCacheTest, ListsInChunks) {
    std::string big;
    for (int i = 0; big.size() < 150000; ++i)
        big += "WAV;file" + std::to_string(i) + ".wav;1;48000;100;16;some description;1\n";
    server_.files["Waves.lst"] = big;
    WAVList* l = server_.GetWAVList();
    EXPECT_GT(l->Count(), 2000u);
    // Each name carries its line number, so a line lost, doubled or torn at a chunk border would
    // put the last name out of step with the count.
    EXPECT_STREQ(l->FileName(l->Count() - 1),
                 ("file" + std::to_string(l->Count() - 1) + ".wav").c_str());
    server_.ReleaseWAVList(l);
}

// A server that answers every chunk in full, for ever.
class EndlessServer : public FakeServer {
public:
    // size is left as asked, so no chunk looks like the last one and the client has to stop by a
    // limit of its own.
    int QueryFile(const char*, int, int, unsigned* size, unsigned char* out) override {
        std::memset(out, 'W', *size);
        return 0;
    }
};

// The download is given up and the list comes back empty but not null. In the cache folder only
// files whose names begin with the config name may remain.
TEST_F(ServerListCacheTest, AListThatNeverEndsIsRefused) {
    EndlessServer endless;
    endless.lists = server_.lists;
    WAVList* l = endless.GetWAVList();
    EXPECT_EQ(l->Count(), 0u);
    endless.ReleaseWAVList(l);
    // the partial file is gone
    for (auto& e : fs::directory_iterator(cacheDir()))
        EXPECT_EQ(e.path().filename().string().rfind(ServerListCache::kConfigName, 0), 0u)
            << e.path();
}

TEST_F(ServerListCacheTest, UnofferedListsAreEmpty) {
    // The name is offered but QueryFile answers 2 for it, so this takes the path of a failed
    // download, while the head map list below has no name to ask for.
    server_.lists[ZSDB_WAV] = {"not_here", "r1"};
    WAVList* l = server_.GetWAVList();
    EXPECT_EQ(l->Count(), 0u);
    server_.ReleaseWAVList(l);
    AHMList* h = server_.GetAHMList(); // no list name at all
    EXPECT_EQ(h->Count(), 0u);
    EXPECT_EQ(h->Sinks(0), 0);
    server_.ReleaseAHMList(h);
    EXPECT_TRUE(datFiles().empty());
    EXPECT_EQ(config(), std::string(ServerListCache::kHeader) + "\n");
}

TEST_F(ServerListCacheTest, ServerNamesCannotLeaveTheCacheFolder) {
    // Name and revision both go into the cache file name, so their slashes must not reach the path
    // as they are, or it would lead out of the folder.
    server_.name = "../../evil/x";
    server_.lists[ZSDB_WAV].second = "../../r";
    WAVList* l = server_.GetWAVList();
    EXPECT_EQ(l->Count(), 2u);
    server_.ReleaseWAVList(l);
    ASSERT_EQ(datFiles().size(), 1u);
    EXPECT_EQ(fs::path(datFiles()[0]).filename().string().find('/'), std::string::npos);
    EXPECT_FALSE(fs::exists(root_ + "/evil"));

    // key pieces with colons and line breaks stay one key each
    server_.name = "a:b\nc";
    WAVList* m = server_.GetWAVList();
    EXPECT_EQ(m->Count(), 2u);
    server_.ReleaseWAVList(m);
    ServerListCache cache;
    std::string v;
    EXPECT_TRUE(cache.CacheReadKey("AddressNames\\127.0.0.1", &v));
    EXPECT_EQ(v, "a:b\nc");
}

TEST_F(ServerListCacheTest, DummyAndSystemLists) {
    // Kind 9 gets an empty dummy list. Its release does not use it up: asking again gives the same
    // pointer.
    ZSDBList* d = server_.GetList(9);
    EXPECT_EQ(d->Count(), 0u);
    EXPECT_EQ(d->WhatAmI(), 8u);
    server_.ReleaseList(d);
    EXPECT_EQ(server_.GetList(9), d);

    SYSList* s = server_.GetSYSList();
    ASSERT_EQ(s->Count(), 5u);
    EXPECT_STREQ(s->FieldName(0), "Velkor3D System Name");
    EXPECT_STREQ(s->TextValue(0), "Studio");
    int cores = 0;
    EXPECT_TRUE(s->IntValue(1, &cores));
    EXPECT_EQ(cores, 8);
    float f = 7;
    // Entry 1 holds an integer, so asking for a real fails and leaves f as it was.
    EXPECT_FALSE(s->RealValue(1, &f));
    EXPECT_EQ(f, 7);
    EXPECT_STREQ(s->TextValue(2), "17179869184");
    EXPECT_EQ(s->TextValue(3), nullptr);
    EXPECT_STREQ(s->Units(3), "Hz");
    EXPECT_STREQ(s->TextValue(4), "3 - Memory");
    server_.ReleaseList(s);
    // the cache is asked about the kind first; the queries follow whatever it answers
    EXPECT_EQ(server_.described, std::vector<int>{ZSDB_SYS});

    AFMList* a = server_.GetAFMList();
    EXPECT_EQ(a->Count(), 0u);
    EXPECT_EQ(a->DimValueA(0, 5), 0.0);
    server_.ReleaseList(a);
}

// Without a cache configuration there is no list, not even of the live queries.
TEST_F(ServerListCacheTest, NoConfigurationNoSystemList) {
    const std::string file = root_ + "/plain-file";
    std::ofstream(file) << "x";
    setenv("TEMP", file.c_str(), 1); // the cache folder cannot be made below a file
    SYSList* s = server_.GetSYSList();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Count(), 0u);
    server_.ReleaseList(s);
}

TEST_F(ServerListCacheTest, KeyWrites) {
    ServerListCache cache;
    ASSERT_TRUE(cache.CacheOpenConfig());
    cache.CacheWriteKey("k", "longer value");
    cache.CacheWriteKey("k", "v");
    std::string before = config();
    EXPECT_EQ(before, std::string(ServerListCache::kHeader) + "\nk:v\n");
    cache.CacheWriteKey("k", "v");
    EXPECT_EQ(config(), before);

    // Hand-written content with CR LF, leading blanks and k twice. Reading takes the first k;
    // writing drops both, adds the new one at the end and leaves plain LF line ends.
    std::ofstream(cacheDir() + ServerListCache::kConfigName)
        << ServerListCache::kHeader << "\r\n  k:first\r\nx:1\r\nk:second\r\n";
    std::string v;
    EXPECT_TRUE(cache.CacheReadKey("k", &v));
    EXPECT_EQ(v, "first");
    cache.CacheWriteKey("k", "third");
    EXPECT_EQ(config(), std::string(ServerListCache::kHeader) + "\nx:1\nk:third\n");

    // Without the header the whole content is ignored: the read fails and the next write starts
    // afresh, so k is gone.
    std::ofstream(cacheDir() + ServerListCache::kConfigName) << "no header\nk:v\n";
    EXPECT_FALSE(cache.CacheReadKey("k", &v));
    cache.CacheWriteKey("y", "2");
    EXPECT_EQ(config(), std::string(ServerListCache::kHeader) + "\ny:2\n");

    // This key reads successfully though nothing here wrote it, and v ends up empty.
    EXPECT_TRUE(cache.CacheReadKey("*LastWAV*", &v));
    EXPECT_EQ(v, "");
}

TEST_F(ServerListCacheTest, TwoProcessesKeepEachOthersKeys) {
    ServerListCache cache;
    ASSERT_TRUE(cache.CacheOpenConfig());
    pid_t kids[2];
    for (int p = 0; p < 2; ++p) {
        kids[p] = fork();
        ASSERT_GE(kids[p], 0);
        if (kids[p] == 0) {
            // Both children change one shared file, so without taking turns one could write back a
            // state that lacks the other's latest key.
            ServerListCache mine;
            for (int k = 0; k < 200; ++k)
                mine.CacheWriteKey("p" + std::to_string(p) + "k" + std::to_string(k), "v");
            // _exit skips the fixture's TearDown and the gtest reporting, which belong to the
            // parent; a normal return would delete the folder under the other process.
            _exit(0);
        }
    }
    for (pid_t k : kids) {
        int status = 0;
        waitpid(k, &status, 0);
        EXPECT_EQ(status, 0);
    }
    std::string v;
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 200; ++k)
            EXPECT_TRUE(cache.CacheReadKey("p" + std::to_string(p) + "k" + std::to_string(k), &v))
                << p << " " << k;
    EXPECT_EQ(config().rfind(ServerListCache::kHeader, 0), 0u);
}

// Two processes list the channels of two servers with one name and different revisions: each
// fetch replaces the other's file, and neither ever gets an empty list.
TEST_F(ServerListCacheTest, SameNamedServersInTwoProcessesNeverEmptyEachOthersList) {
    pid_t kids[2];
    for (int p = 0; p < 2; ++p) {
        kids[p] = fork();
        ASSERT_GE(kids[p], 0);
        if (kids[p] == 0) {
            // Changes the child's own copy only, as memory is separate after fork; the cache
            // folder is what the two share.
            server_.lists[ZSDB_CHL].second = "c" + std::to_string(p);
            int empty = 0;
            for (int k = 0; k < 300; ++k) {
                CHLList* l = server_.GetCHLList();
                empty += l->Count() == 0;
                server_.ReleaseCHLList(l);
            }
            // A failed check inside a child would not reach the parent's results, so the exit code
            // carries the answer.
            _exit(empty == 0 ? 0 : 1);
        }
    }
    for (pid_t k : kids) {
        int status = 0;
        waitpid(k, &status, 0);
        EXPECT_EQ(status, 0);
    }
}

TEST(ServerListCacheFolder, NeverTheCurrentFolderOrRoot) {
    const char* home = std::getenv("HOME");
    // Copied, because setenv may invalidate the pointer from getenv.
    std::string savedHome = home ? home : "";
    unsetenv("TEMP");
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", "/", 1);
    // HOME set to / gives an empty string instead of a folder in the root.
    EXPECT_EQ(ServerListCache::DefaultFolder(), "");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ServerListCache::DefaultFolder(), "/home/someone/.cache/VelkorCache/");
    setenv("TEMP", "/var/tmp", 1);
    EXPECT_EQ(ServerListCache::DefaultFolder(), "/var/tmp/VelkorCache/");
    unsetenv("TEMP");
    if (home) setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
