// vkseq against the real rendering stand-in in a network namespace of its own: a walk played in
// order, a seek, play lists in their modes, a refused file, copy and edit, and MIDI time code
// through a FIFO.
#include "SequencerJournal.h"

#include "AttributeValue.h"
#include "ML2Seq.h"
#include "MLEngine.h"
#include "Sequence.h"

#include <QsaVaneSelectInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

using namespace seqtest;

namespace {

vktest::ProcessResult vkseq(const RenderServer& s, std::vector<std::string> args,
                            std::map<std::string, std::string> env = {}) {
    args.insert(args.begin(), vktest::BinDir() + "/vkseq");
    for (auto& kv : s.Env()) env[kv.first] = kv.second;
    return vktest::RunProcess(args, env);
}

// How late the events come is measured by bench/sequencer.
TEST(SequencerProcess, AWalkPlaysEveryEventOnceInOrder) {
    RenderServer server;
    ASSERT_TRUE(server.ok) << server.process->Err();
    WriteWalk(server.dir / "walk.seq", 200, 0.05);
    auto r = vkseq(server, {"play", (server.dir / "walk.seq").string(), "--for", "11", "--stats"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("events 200\n"), std::string::npos) << r.out;
    // the three figures come from one measurement
    double mean = -1, p99late = -1, max = -1;
    const size_t at = r.out.find("lateness mean");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "lateness mean %lf ms p99 %lf ms max %lf ms", &mean,
                          &p99late, &max),
              3)
        << r.out;
    EXPECT_LE(mean, max) << r.out;
    EXPECT_LE(p99late, max) << r.out;

    std::vector<Line> walk = WalkLocates(server.Journal());
    // each event once, in order
    ASSERT_EQ(walk.size(), 200u);
    for (size_t k = 0; k < walk.size(); ++k) {
        EXPECT_NEAR(walk[k].pose[0], 0.05 * double(k), 1e-4) << walk[k].raw;
        if (k > 0) EXPECT_GE(walk[k].t, walk[k - 1].t) << walk[k].raw;
    }
}

TEST(SequencerProcess, ASeekStartsFromTheTarget) {
    RenderServer server;
    ASSERT_TRUE(server.ok);
    WriteWalk(server.dir / "walk.seq", 200, 0.05);
    auto r =
        vkseq(server, {"play", (server.dir / "walk.seq").string(), "--seek", "5", "--for", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<Line> all = server.Journal();
    std::vector<Line> walk = WalkLocates(all);
    ASSERT_GT(walk.size(), 5u);
    EXPECT_EQ(walk[0].pose[0], 5.0) << walk[0].raw; // nothing of the way there
    EXPECT_NEAR(walk[1].pose[0], 5.05, 1e-4);
    // the event clock is started at the target and reads on from there
    auto set = std::find_if(all.begin(), all.end(),
                            [](const Line& l) { return l.op == "set_clock" && l.time > 0; });
    ASSERT_NE(set, all.end());
    EXPECT_EQ(set->time, 5.0) << set->raw;
    EXPECT_NEAR(walk[1].clock, 5.05, 0.02) << walk[1].raw;
}

// Three entries marked 11, 12 and 13, each 1.2 s long.
struct ThreeEntries {
    explicit ThreeEntries(const fs::path& folder) {
        fs::create_directories(folder);
        for (int i = 0; i < 3; ++i) {
            std::ofstream out(folder / ("e" + std::to_string(i) + ".seq"));
            out << "MLSEQv2 2009 MixLane Sequence Format \n";
            for (int k = 0; k < 4; ++k)
                out << "SrcLocation\t0\t" << 0.4 * k << "\t" << k << "\t" << 11 + i << "\t0\n";
        }
    }
};

// The entries in the order their first locates came, one per played entry.
std::vector<int> playedEntries(const std::vector<Line>& all) {
    std::vector<int> order;
    for (const Line& l : all) {
        if (l.op != "locate_source" || l.pose.size() < 2 || l.pose[0] != 0) continue;
        const int mark = int(std::lround(l.pose[1]));
        if (mark >= 11 && mark <= 13) order.push_back(mark - 11);
    }
    return order;
}

TEST(SequencerProcess, PlayListsPlayInOrderAndLoopOrStop) {
    RenderServer server;
    ASSERT_TRUE(server.ok);
    const fs::path a = server.dir / "a";
    ThreeEntries entries(a);
    {
        std::ofstream list(a / "first.spl");
        list << "e0.seq\n" << (a / "e1.seq").string() << "\n\"e2.seq\"\n";
    }
    // the list written by vkseq is relative to its folder: moved whole, it loads from there
    auto saved = vkseq(server, {"copy", (a / "first.spl").string(), (a / "list.spl").string()});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    std::ifstream written(a / "list.spl");
    std::string text((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(text, "e0.seq\ne1.seq\ne2.seq\n");
    const fs::path b = server.dir / "b";
    fs::rename(a, b);

    server.process->Stop();
    auto run = [&](const char* mode) {
        RenderServer own;
        EXPECT_TRUE(own.ok);
        auto r = vkseq(own, {"play", (b / "list.spl").string(), "--mode", mode, "--for", "6"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return playedEntries(own.Journal());
    };
    const std::vector<int> loop = run("3");
    ASSERT_GE(loop.size(), 4u);
    for (size_t i = 0; i < loop.size(); ++i) EXPECT_EQ(loop[i], int(i % 3)) << i;
    EXPECT_EQ(run("2"), (std::vector<int>{0, 1, 2}));
}

// Objects and times a sequence cannot hold, and files without end, fail the load with the line
// (or the size) and exit 1 before anything plays or is written.
TEST(SequencerProcess, HostileFilesAreRefusedWithTheirLine) {
    RenderServer server;
    ASSERT_TRUE(server.ok);
    const std::string header = "MLSEQv2 2009 MixLane Sequence Format \n";
    fs::create_symlink("/dev/zero", server.dir / "zero.seq");
    fs::create_symlink("/dev/zero", server.dir / "zero.spl");
    struct Row {
        const char* command;
        const char* name;
        std::string text; // empty: the file exists already
        const char* message;
    } rows[] = {
        {"play", "object.seq", header + "SrcLocation\t-3\t0.5\t1\t2\t3\n",
         "Load Sequence Failed: Line 0: Parse error: \"SrcLocation\t-3"},
        {"play", "minus.seq", header + "SrcAmplitude 0 0 -6\nSrcAmplitude 0 -5 -6\n",
         "Load Sequence Failed: Line 1: Parse error: \"SrcAmplitude 0 -5 -6\". The time"},
        {"play", "far.seq", header + "SrcAmplitude 0 1e308 -6\n", "Line 0: Parse error"},
        {"copy", "tiny.seq", header + "SrcAmplitude 0 -1e300 -6\n", "Line 0: Parse error"},
        {"copy", "zero.seq", "", "zero.seq:  longer than 33554432 bytes"},
        {"copy", "zero.spl", "", "zero.spl:  longer than 1048576 bytes"},
    };
    for (const Row& r : rows) {
        const fs::path in = server.dir / r.name;
        if (!r.text.empty()) std::ofstream(in) << r.text;
        const fs::path out = server.dir / (std::string("out-") + r.name);
        auto result = std::string(r.command) == "play"
                          ? vkseq(server, {"play", in.string(), "--for", "1"})
                          : vkseq(server, {"copy", in.string(), out.string()});
        EXPECT_EQ(result.exitCode, 1) << r.name;
        EXPECT_NE(result.err.find(r.message), std::string::npos) << r.name << ": " << result.err;
        EXPECT_FALSE(fs::exists(out)) << r.name;
    }
    // times on the command line are bounded as in a file
    WriteWalk(server.dir / "walk.seq", 4, 0.5);
    for (std::vector<std::string> extra : {std::vector<std::string>{"--for", "1e308"},
                                           {"--seek", "nan"},
                                           {"--seek", "-5"},
                                           {"--mode", "inf"},
                                           {"--seek", "2e6"}}) {
        std::vector<std::string> args{"play", (server.dir / "walk.seq").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(vkseq(server, args).exitCode, 2) << extra[0] << " " << extra[1];
    }
}

TEST(SequencerProcess, CopyAndEditWriteWhatTheyRead) {
    RenderServer server;
    ASSERT_TRUE(server.ok);
    const fs::path walk = server.dir / "walk.seq", out = server.dir / "out.seq";
    WriteWalk(walk, 10, 0.5);
    auto shifted =
        vkseq(server, {"edit", walk.string(), out.string(), "--time", "1", "2", "--shift", "10"});
    ASSERT_EQ(shifted.exitCode, 0) << shifted.err;
    auto deleted =
        vkseq(server, {"edit", out.string(), out.string(), "--time", "0", "0.6", "--delete"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    std::ifstream in(out);
    std::vector<double> times;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "MLSEQv2 2009 MixLane Sequence Format ");
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        int object = -1;
        double t = -1;
        if (fields >> name >> object >> t && name == "SrcLocation") times.push_back(t);
    }
    EXPECT_EQ(times, (std::vector<double>{2.5, 3, 3.5, 4, 4.5, 11, 11.5, 12}));
    auto missing = vkseq(server, {"copy", (server.dir / "none.seq").string(), out.string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("unable to open file"), std::string::npos) << missing.err;
}

TEST(SequencerProcess, MidiTimeCodeLocatesThenAFullFrameStopsAndRewinds) {
    RenderServer server;
    ASSERT_TRUE(server.ok);
    WriteWalk(server.dir / "walk.seq", 200, 0.05);
    const std::string fifo = (server.dir / "m").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::map<std::string, std::string> env = server.Env();
    env["VK_MIDI_IN1"] = "fifo:" + fifo;
    vktest::BackgroundProcess play({vktest::BinDir() + "/vkseq", "play",
                                    (server.dir / "walk.seq").string(), "--mtc", "1", "--for", "8"},
                                   env);
    ASSERT_TRUE(play.WaitForOutput("ready")) << play.Err();
    const std::string send = vktest::BinDir() + "/vkmidisend";
    auto mtc = vktest::RunProcess(
        {send, "--out", "fifo:" + fifo, "--mtc", "25", "--from", "00:00:03:00", "--for", "5"});
    ASSERT_EQ(mtc.exitCode, 0) << mtc.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto full = vktest::RunProcess({send, "--out", "fifo:" + fifo, "--full-frame", "00:00:00:00"});
    ASSERT_EQ(full.exitCode, 0) << full.err;
    EXPECT_EQ(play.Wait(std::chrono::seconds(15)), 0) << play.Err();

    std::vector<Line> all = server.Journal();
    std::vector<Line> walk = WalkLocates(all);
    ASSERT_GT(walk.size(), 50u);
    EXPECT_EQ(walk[0].pose[0], 3.0) << walk[0].raw;
    // followed the time code for its five seconds
    EXPECT_GT(walk.back().pose[0], 7.0) << walk.back().raw;
    EXPECT_LT(walk.back().pose[0], 9.0) << walk.back().raw;
    // the stop sets the server's clock to no time the sequence never reached
    for (const Line& l : all)
        if (l.op == "set_clock") EXPECT_TRUE(l.time >= -0.001 && l.time <= 10.0) << l.raw;
}

// The player sits in a server call that is never answered: transport calls give up after
// their bound and answer false instead of freezing the caller.
TEST(SequencerProcess, APauseAgainstASilentServerAnswersInBoundedTime) {
    RenderServer server({"--fault", "silent"});
    ASSERT_TRUE(server.ok);
    ::setenv("VANECOM", "TCP@127.0.0.1$1", 1);
    QsaVaneSelectInterface connection;
    ASSERT_NE(connection.Ptr(), nullptr);
    MLEngine engine(connection.Ptr());
    {
        ML2Seq seq(&engine);
        seq.SetMessageSink([](const char*, const char*) {});
        // events put in place without a server call; playing starts the engine on the server
        std::vector<AttributeValue*> events;
        for (int k = 0; k < 20; ++k) {
            events.push_back(new AttributeValue(387, 0, 0.05 * k));
            events.back()->SetVector(float(k), 1, 0);
        }
        ASSERT_TRUE(seq.CurrentSequence()->MergeEvents(events));
        for (AttributeValue* e : events) delete e;
        ASSERT_TRUE(seq.Play()); // taken at once
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double bound = Sequence::kTransportWaitMs / 1000.0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(seq.Pause());
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(waited, bound - 0.1);
        EXPECT_LT(waited, bound + 1.0);
        server.process->Stop(); // the call fails, the player goes on
    }
    ::unsetenv("VANECOM");
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
