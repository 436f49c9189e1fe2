// Sequences rendered on vkrenderd into recordings: the mix of a tone that starts at its event
// time, the inputs and every path, and a preparation that fails releasing what it made.
#include "SequencerJournal.h"

#include <gtest/gtest.h>

#include <chrono>

#include <thread>

#include <map>
#include <set>

#include <sndfile.h>

#include <sstream>

using namespace seqtest;

namespace {

struct Wave {
    int rate = 0, channels = 0;
    std::vector<float> samples;
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
    // First frame whose absolute value on any channel passes `level`.
    size_t onset(float level) const {
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > level) return i / size_t(channels);
        return frames();
    }
    double peak(size_t from, size_t to) const {
        double p = 0;
        for (size_t i = from * size_t(channels); i < std::min(to, frames()) * size_t(channels); ++i)
            p = std::max(p, double(std::fabs(samples[i])));
        return p;
    }
};

bool readWave(const fs::path& path, Wave* w) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return false;
    w->rate = info.samplerate;
    w->channels = info.channels;
    w->samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(f, w->samples.data(), info.frames);
    sf_close(f);
    return true;
}

// Recordings are saved on the server's clock, which may still be short of the sequence's end
// when vkseq leaves: waits until `count` files, `name` among them when given, stand in `dir`
// and none of them grows any more.
bool waitForRecordings(const fs::path& dir, size_t count, const std::string& name = {}) {
    std::map<std::string, uintmax_t> last;
    for (int round = 0; round < 200; ++round) {
        std::map<std::string, uintmax_t> now;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file()) now[e.path().string()] = e.file_size(ec);
        if (now.size() >= count && now == last &&
            (name.empty() || now.count((dir / name).string())))
            return true;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A store folder of its own, for vkrenderd's --store.
struct Store {
    Store() {
        char templ[] = "/tmp/vkseq-store-XXXXXX";
        path = ::mkdtemp(templ);
    }
    ~Store() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::vector<std::string> Args() const { return {"--store", path.string()}; }
    fs::path path;
};

vktest::ProcessResult vkseq(const RenderServer& s, std::vector<std::string> args) {
    args.insert(args.begin(), vktest::BinDir() + "/vkseq");
    return vktest::RunProcess(args, s.Env());
}

// What a run made on the server and released again, from the journal.
struct Made {
    int recorders = 0, destroyed = 0, waves = 0, closed = 0;
};
Made madeAndReleased(const std::vector<Line>& journal) {
    Made m;
    for (const Line& l : journal) {
        m.waves += l.op == "open_wave" || l.op == "open_wave_ex";
        m.closed += l.op == "close_wave";
        if (l.op != "Execute" || field(l.raw, "class", 0) != 8) continue;
        const int command = int(field(l.raw, "command", 0));
        m.recorders += command == 1;
        m.destroyed += command == 4;
    }
    return m;
}

constexpr int kBlock = 256; // the server's render block

// Sanitizer builds render in real time too slowly to keep up: there lengths and onsets are not
// checked.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

// `sources` sources each start the store's white noise at `start` + its index; the sequence
// ends at `end`.
void writeTones(const fs::path& path, int listeners, int sources, int walls, double start,
                double end) {
    std::ofstream out(path);
    out << "MLSEQv2 2009 MixLane Sequence Format \n"
        << "NumListeners\t0\t0\t" << listeners << "\n"
        << "NumSources\t0\t0\t" << sources << "\n"
        << "NumWalls\t0\t0\t" << walls << "\n";
    for (int s = 0; s < sources; ++s)
        out << "SrcLocation\t" << s << "\t0\t0\t" << (s % 2 ? -2 : 2) << "\t0\n"
            << "WavefileName\t" << s << "\t0\ttest\\whitenoise.wav\n"
            << "ControlWavefile\t" << s << "\t" << start + s << "\tLoop\n";
    out << "SrcAmplitude\t0\t" << end << "\t0\n";
}

TEST(ServerRecording, TheMixIsTheSequencesLengthWithTheOnsetAtItsEventTime) {
    Store store;
    RenderServer server(store.Args());
    ASSERT_TRUE(server.ok) << server.process->Err();
    writeTones(server.dir / "tone.seq", 1, 1, 0, 1.0, 2.5);
    auto r = vkseq(server, {"play", (server.dir / "tone.seq").string(), "--server-record", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(waitForRecordings(store.path / "waves", 1, "out.wav")) << r.err;
    Wave w;
    ASSERT_TRUE(readWave(store.path / "waves/out.wav", &w));
    EXPECT_EQ(w.rate, 48000);
    // the recorder goes once its recording is saved, the preloaded wave with it
    const Made m = madeAndReleased(server.Journal());
    EXPECT_EQ(m.recorders, 1);
    EXPECT_EQ(m.destroyed, 1);
    EXPECT_EQ(m.waves, 1);
    EXPECT_EQ(m.closed, 1);
    if (!kTimed) return;
    EXPECT_NEAR(double(w.frames()), 2.5 * 48000 + 1, kBlock);
    // the recorder's start and the wave's each land on a render block of the real-time clock
    EXPECT_NEAR(double(w.onset(1e-3)), 48000.0, 2 * kBlock);
}

TEST(ServerRecording, InputsAndPathsAreRecordedForEveryListenerSourceAndWall) {
    Store store;
    RenderServer server(store.Args());
    ASSERT_TRUE(server.ok) << server.process->Err();
    // source s starts at 0.2 + s
    writeTones(server.dir / "three.seq", 2, 3, 1, 0.2, 3.5);
    auto r = vkseq(server, {"play", (server.dir / "three.seq").string(), "--server-record",
                            "take\\t", "--inputs-paths"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const fs::path waves = store.path / "waves/take";
    ASSERT_TRUE(waitForRecordings(waves, 1u + 3u + 12u)) << r.err;
    auto heard = [](const Wave& w, double from, double to) {
        return w.peak(size_t(from * 48000), size_t(to * 48000));
    };
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        Wave in;
        ASSERT_TRUE(readWave(waves / ("t.input" + std::to_string(s) + ".wav"), &in)) << r.err;
        EXPECT_EQ(in.channels, 1);
        EXPECT_LT(heard(in, 0, 0.1 + s), 1e-6);   // silent before its start
        EXPECT_GT(heard(in, 0.3 + s, 3.4), 0.05); // the noise after it
        for (int l = 0; l < 2; ++l)
            for (const std::string& k : {std::string("D"), std::string("0")}) {
                Wave p;
                const std::string name =
                    "t.path" + std::to_string(l) + "-" + std::to_string(s) + "-" + k + ".wav";
                ASSERT_TRUE(readWave(waves / name, &p)) << name;
                EXPECT_EQ(p.channels, 2) << name;
                if (kTimed) {
                    EXPECT_NEAR(double(p.frames()), 3.5 * 48000 + 1, kBlock) << name;
                }
                EXPECT_LT(heard(p, 0, 0.1 + s), 1e-6) << name;
                EXPECT_GT(heard(p, 0.3 + s, 3.4), 0.01) << name;
            }
    }
    size_t files = 0;
    for (auto& e : fs::directory_iterator(waves)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u + 3u + 12u);
    const Made m = madeAndReleased(server.Journal());
    EXPECT_EQ(m.recorders, 1 + 3 + 12);
    EXPECT_EQ(m.destroyed, m.recorders);
}

// A preparation that fails after it opened waves, and maybe made recorders, closes and destroys
// them, and vkseq says why.
TEST(ServerRecording, AFailedPreparationReleasesWhatItMade) {
    struct Case {
        const char* what;
        bool channelList;
        int listeners;
        const char* message;
        int recorders;
    } cases[] = {
        // no listener: no paths, after the output and both inputs were made
        {"no paths", true, 0, "Unable to create path recorders", 3},
        // a file where the live channels' folder would be: the server lists no channel, and
        // so gives no sample rate to size the recordings by
        {"no channel list", false, 1, "no sample rate", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store store;
        if (!c.channelList) std::ofstream(store.path / "live") << "no channels\n";
        RenderServer server(store.Args());
        ASSERT_TRUE(server.ok) << server.process->Err();
        writeTones(server.dir / "two.seq", c.listeners, 2, 0, 0.2, 1.0);
        auto r = vkseq(server, {"play", (server.dir / "two.seq").string(), "--server-record", "x",
                                "--inputs-paths"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const Made m = madeAndReleased(server.Journal());
        EXPECT_EQ(m.recorders, c.recorders);
        EXPECT_EQ(m.destroyed, m.recorders);
        EXPECT_GT(m.waves, 0);
        EXPECT_EQ(m.closed, m.waves);
        EXPECT_FALSE(fs::exists(store.path / "waves/x.wav"));
    }
}

// The files of the store's wave folder and below.
std::set<fs::path> waves(const Store& store) {
    std::set<fs::path> out;
    for (auto& e : fs::recursive_directory_iterator(store.path / "waves")) out.insert(e.path());
    return out;
}

// A name the server's store refuses fails the preparation (exit 1, what was made released,
// nothing saved); a name it took then but whose save is refused at the end time fails the run.
TEST(ServerRecording, RefusedRecordingNamesFailThePreparationOrTheEnd) {
    const std::string longName(300, 'a');
    const char* names[] = {"../x", "/tmp/vkseq-absolute", "..\\..\\x",     "link", ".",
                           "..",   "sub/../../x",         longName.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(std::string(name).substr(0, 20));
        Store store;
        RenderServer server(store.Args());
        ASSERT_TRUE(server.ok) << server.process->Err();
        const fs::path outside = server.dir / "outside.wav";
        fs::create_symlink(outside, store.path / "waves/link.wav");
        writeTones(server.dir / "one.seq", 1, 1, 0, 0.2, 1.0);
        const std::set<fs::path> before = waves(store);
        auto r =
            vkseq(server, {"play", (server.dir / "one.seq").string(), "--server-record", name});
        EXPECT_EQ(r.exitCode, 1) << r.out;
        EXPECT_EQ(r.out.find("ready"), std::string::npos);
        EXPECT_NE(r.err.find("The server refuses the recording name"), std::string::npos) << r.err;
        const Made m = madeAndReleased(server.Journal());
        EXPECT_EQ(m.destroyed, m.recorders);
        EXPECT_EQ(m.closed, m.waves);
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_FALSE(fs::exists("/tmp/vkseq-absolute.wav"));
        EXPECT_FALSE(fs::exists(server.dir / "x.wav"));
        EXPECT_EQ(waves(store), before);
    }
    // taken at the preparation, then made a link before the end: the held save is refused
    Store store;
    RenderServer server(store.Args());
    ASSERT_TRUE(server.ok) << server.process->Err();
    writeTones(server.dir / "three.seq", 1, 1, 0, 0.2, 3.0);
    vktest::BackgroundProcess run({vktest::BinDir() + "/vkseq", "play",
                                   (server.dir / "three.seq").string(), "--server-record", "late"},
                                  server.Env());
    ASSERT_TRUE(run.WaitForOutput("ready"));
    EXPECT_FALSE(fs::exists(store.path / "waves/late.wav")); // the check left nothing behind
    fs::create_symlink(server.dir / "elsewhere.wav", store.path / "waves/late.wav");
    EXPECT_EQ(run.Wait(std::chrono::seconds(30)), 1);
    EXPECT_NE(run.Err().find("Server Recording Failed: the server did not save \"late.wav\""),
              std::string::npos)
        << run.Err();
    EXPECT_FALSE(fs::exists(server.dir / "elsewhere.wav"));
}

// The events of a sequence file: attribute name, object and time of each line.
struct FileEvent {
    std::string name;
    int object = 0;
    double time = 0;
    std::string rest;
};
std::vector<FileEvent> readEvents(const fs::path& path) {
    std::vector<FileEvent> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        FileEvent e;
        if (!(s >> e.name >> e.object >> e.time) || e.name.rfind("//", 0) == 0) continue;
        std::getline(s, e.rest);
        out.push_back(e);
    }
    return out;
}

// Source 0 walks; source 1 is placed once; both loop a wave from 0.2 s. Before the take, the
// scene is changed live: source 1 moved (which the sequence set) and made quieter (which it
// never set). The take from 2 s to 4 s records source 1 only.
TEST(ServerRecording, AnOverdubKeepsTheSequenceAndAddsTheTakeOfTheRecordedSources) {
    RenderServer server;
    ASSERT_TRUE(server.ok) << server.process->Err();
    {
        std::ofstream in(server.dir / "in.seq");
        in << "MLSEQv2 2009 MixLane Sequence Format \n"
           << "NumListeners\t0\t0\t1\nNumSources\t0\t0\t2\nCtrlStart\t0\t0\n"
           << "SrcLocation\t1\t0\t0\t-1\t0\n";
        for (int s = 0; s < 2; ++s)
            in << "WavefileName\t" << s << "\t0\ttest\\whitenoise.wav\n"
               << "ControlWavefile\t" << s << "\t0.2\tLoop\n";
        for (int k = 0; k <= 10; ++k)
            in << "SrcLocation\t0\t" << 0.5 * k << "\t" << k << "\t1\t0\n";
    }
    std::ofstream(server.dir / "changes.txt") << "SrcLocation\t1\t1.0\t3\t-1\t0\n"
                                              << "SrcAmplitude\t1\t1.0\t-3\n"
                                              << "SrcAmplitude\t1\t2.5\t-6\n"
                                              << "SrcAmplitude\t1\t3.5\t-12\n"
                                              << "SrcAmplitude\t1\t4.5\t-18\n"; // after it
    auto r = vkseq(server, {"record", (server.dir / "in.seq").string(),
                            (server.dir / "out.seq").string(), "--changes",
                            (server.dir / "changes.txt").string(), "--from", "2", "--to", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<FileEvent> in = readEvents(server.dir / "in.seq");
    std::vector<FileEvent> added = readEvents(server.dir / "out.seq");
    // every original event is still there; what is left is the take
    for (const FileEvent& e : in) {
        auto kept = std::find_if(added.begin(), added.end(), [&](const FileEvent& o) {
            return o.name == e.name && o.object == e.object && std::fabs(o.time - e.time) < 1e-6;
        });
        if (kept == added.end())
            ADD_FAILURE() << "lost: " << e.name << " " << e.object << " " << e.time;
        else
            added.erase(kept);
    }
    auto find = [&](const std::string& name, int object) {
        std::vector<FileEvent> r;
        for (const FileEvent& e : added)
            if (e.name == name && e.object == object) r.push_back(e);
        return r;
    };
    auto value = [](const FileEvent& e) { return std::stod(e.rest); };
    for (const FileEvent& e : added) {
        // nothing of source 0, which was not recorded, nor the player's pacing of the engine
        EXPECT_NE(e.object, 0) << e.name << " at " << e.time;
        EXPECT_TRUE(e.name != "CtrlUpdateAudio" && e.name != "HoldAudio" && e.name != "HoldEngine")
            << e.name << " at " << e.time;
    }
    // the amplitude the sequence never set: the live value from its beginning, then the changes
    // at their clock times, none after the stop
    const std::vector<FileEvent> amps = find("SrcAmplitude", 1);
    ASSERT_EQ(amps.size(), 3u);
    EXPECT_EQ(amps[0].time, 0);
    EXPECT_EQ(value(amps[0]), -3);
    EXPECT_NEAR(amps[1].time, 2.5, 0.1);
    EXPECT_EQ(value(amps[1]), -6);
    EXPECT_NEAR(amps[2].time, 3.5, 0.1);
    EXPECT_EQ(value(amps[2]), -12);
    // the location the sequence set, moved live: put back at the start of the take
    const std::vector<FileEvent> moved = find("SrcLocation", 1);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(moved[0].time, 2.0, 0.1);
    EXPECT_EQ(value(moved[0]), 3);
    // the wave file the sequence named, unchanged: not again
    EXPECT_TRUE(find("WavefileName", 1).empty());
    // the recorded source's playing wave stopped where the take stopped
    const std::vector<FileEvent> stops = find("ControlWavefile", 1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_NEAR(stops[0].time, 4.0, 0.1);
    EXPECT_EQ(value(stops[0]), 2);
}

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
