// mlengine against the real rendering stand-in, in a network namespace of its own: orbit
// ticks in the journal, a refused start, tracking with a mute box, and shared waves.
#include "BackgroundProcess.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "ProcessRunner.h"
#include "RecordingConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the mlengine program as a child process against a vkrenderd server and judges it by exit
// code, output and the server's journal. The fixture starts a fresh server for each test, Run
// points one engine process at it, and Journal stops the server before parsing what it wrote, so
// Journal comes after a test's last Run. Two tests do without the fixture: one watches shared
// memory around an engine in this process, the other saves to a tiny file system in its own mount
// namespace. main enters the private network before any test, and the children inherit it.
struct Line {
    std::string op;
    int source = -1, head = -1;
    std::vector<double> pose;
    double gain = 0, t = 0;
    std::string raw;
};

// Takes the first number that follows the quoted key. The quotes stop a short key such as t from
// matching the tail of a longer name. A missing key, or a value that is a string or an array,
// gives the fallback.
double number(const std::string& raw, const std::string& key, double otherwise) {
    std::smatch m;
    if (std::regex_search(raw, m, std::regex("\"" + key + "\":(-?[0-9.eE+-]+)")))
        return std::stod(m[1]);
    return otherwise;
}

// Keeps the file's order and yields one record per line, even when no op is found. A file that
// cannot be opened gives an empty list, so tests that count calls then see zero.
std::vector<Line> readJournal(const fs::path& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string raw;
    while (std::getline(in, raw)) {
        Line l;
        l.raw = raw;
        std::smatch m;
        if (std::regex_search(raw, m, std::regex("\"op\":\"(\\w+)\""))) l.op = m[1];
        // Absent indices become -1 so that they cannot be taken for source 0 or head 0.
        l.source = int(number(raw, "source", -1));
        l.head = int(number(raw, "head", -1));
        l.gain = number(raw, "gain", 0);
        l.t = number(raw, "t", 0);
        // The text between the brackets is split at the commas. A line without a pose leaves the
        // vector empty, so its size has to be known before it is indexed.
        if (std::regex_search(raw, m, std::regex("\"pose\":\\[([^\\]]*)\\]"))) {
            std::stringstream s(m[1].str());
            std::string v;
            while (std::getline(s, v, ',')) l.pose.push_back(std::stod(v));
        }
        lines.push_back(l);
    }
    return lines;
}

class EngineServer : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen suffix over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char templ[] = "/tmp/mlengine-XXXXXX";
        dir = ::mkdtemp(templ);
        server = std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--journal",
                                     (dir / "j").string(), "--store", (dir / "store").string()});
        // An engine started before the server listens could fail to connect, so no test body runs
        // until this output appears.
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
    }
    void TearDown() override {
        // The server goes first because its journal and store lie in the directory removed next.
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Puts the program and its run command in front of the arguments and hands back the finished
    // process's result. Both parameters are copies, so callers may pass literals. VANECOM is set
    // last and replaces any value the caller gave.
    vktest::ProcessResult Run(std::vector<std::string> args,
                              std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), {vktest::BinDir() + "/mlengine", "run"});
        env["VANECOM"] = "TCP@127.0.0.1$1";
        return vktest::RunProcess(args, env);
    }
    // Stopping the server ends the writing before the file is read. The server stays down
    // afterwards, so a test calls this once, after its last engine run.
    std::vector<Line> Journal() {
        server->Stop();
        return readJournal(dir / "j");
    }

    fs::path dir;
    std::unique_ptr<vktest::BackgroundProcess> server;
};

TEST_F(EngineServer, OrbitTicksLocateOnceAndCommitOncePerPeriod) {
    auto r = Run({"--for", "2", "NumListeners 0 0 1", "NumSources 0 0 4", "Units 0 0 4",
                  "CtrlStart 0 0", "OrbitDirection 0 0 1", "OrbitSpeed 0 0 90"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::smatch m;
    // One block is 256 / 48000 s, or 5.33 ms. The pattern accepts whole milliseconds, so the
    // figure expected here is 5, which becomes 0.005 s.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("period ([0-9]+) ms"))) << r.out;
    const double period = std::stod(m[1]) / 1000;
    EXPECT_EQ(period, 0.005); // 256 frames of 48 kHz: one server block

    // from the first commit after the start: one locate of source 0, then one commit, per tick
    std::vector<Line> all = Journal(), ticks;
    // Placement calls made during the start would upset the count per tick, so everything up to
    // the first commit is skipped. If there is no commit the loop below does not run, and the
    // check on the number of times fails.
    size_t first = 0;
    while (first < all.size() && all[first].op != "update_audio") ++first;
    // Counts the locates of source 0 since the last commit. Each commit checks for exactly one and
    // resets the count, which catches both a tick without a move and a tick with two.
    int locates = 0;
    std::vector<double> azimuths, times;
    for (size_t i = first + 1; i < all.size(); ++i) {
        const Line& l = all[i];
        if (l.op == "locate_source" && l.source == 0) {
            ++locates;
            azimuths.push_back(std::atan2(l.pose[1], l.pose[0]) * 180 / M_PI);
        } else if (l.op == "update_audio") {
            EXPECT_EQ(locates, 1) << l.raw;
            locates = 0;
            times.push_back(l.t);
        }
    }
    // Two seconds at 5 ms make about 400 ticks, so half of that leaves room for a slow machine. It
    // also guarantees that the gaps and the first and last times used below exist.
    ASSERT_GT(times.size(), 200u);
    // the ticks keep the period: their median spacing by the server's clock
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    // nth_element puts the middle gap in its sorted place without sorting the rest. The median is
    // used because a few long stalls would shift a mean but hardly move it.
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], period, 0.003);
    // Sums the steps between neighbouring ticks, each folded into -180 to 180 degrees, so crossing
    // the seam does no harm: from -179 to 179 the difference of 358 counts as -2. At 90 degrees
    // per second a 5 ms tick turns about 0.45 degrees, and direction 1 makes the azimuth fall.
    double turned = 0;
    for (size_t i = 1; i < azimuths.size(); ++i)
        turned += std::remainder(azimuths[i] - azimuths[i - 1], 360.0);
    // the azimuth steps by the speed times the time between ticks
    EXPECT_NEAR(turned / (times.back() - times.front()), -90, 9);
}

// A long run ends on SIGTERM or SIGINT: the engine stops and closes what it opened.
TEST_F(EngineServer, ALongRunStopsOnASignal) {
    for (int sig : {SIGTERM, SIGINT}) {
        // The run is given 600 seconds so that it cannot end by itself within the 20 second wait
        // below; an exit in that time is due to the signal.
        vktest::BackgroundProcess run({vktest::BinDir() + "/mlengine", "run", "NumListeners 0 0 1",
                                       "NumSources 0 0 2", "CtrlStart 0 0", "--for", "600"},
                                      {{"VANECOM", "TCP@127.0.0.1$1"}});
        // The signal waits for the period line, so it does not hit a process that is still setting
        // up.
        ASSERT_TRUE(run.WaitForOutput("period")) << run.Err();
        run.Signal(sig);
        EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 1) << sig;
        EXPECT_NE(run.Err().find("mlengine: stopped"), std::string::npos) << run.Err();
    }
    int closes = 0;
    // Both runs wrote to the same journal and each had one listener, so two closes mean that each
    // run closed its own. The comparison adds 0 or 1.
    for (const Line& l : Journal()) closes += l.op == "close";
    EXPECT_EQ(closes, 2);
}

// Counts beyond the engine's bounds are refused before the server hears of them; a start
// the server grants fewer sources is EngineTest.FailedStarts...
TEST_F(EngineServer, CountsBeyondTheBoundsNeverReachTheServer) {
    const std::string scene = (dir / "huge.mld").string();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the engine reads it. The refused wall count is followed by a valid one to show that loading
    // goes on after a refusal.
    std::ofstream(scene) << "MLDATv2\nNumListeners 0 0 1\nNumSources 0 0 4\nCtrlStart 0 0\n"
                            "NumWalls 0 0 100000000\nNumWalls 0 0 2\n";
    auto r = Run({scene, "--get", "0", "NumWalls", "--get", "0", "NumPaths"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Failed to Set: \"NumWalls 0 0 100000000\""), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("NumWalls            \t0\t0.000000\t2"), std::string::npos) << r.out;
    // Twelve is 4 sources times 1 + 2 walls, so the path count also shows that the second wall
    // request took effect and the first did not.
    EXPECT_NE(r.out.find("NumPaths            \t0\t0.000000\t12"), std::string::npos) << r.out;

    // The same kind of refusal ends differently here: a bad attribute on the command line makes
    // the exit code 1, while a bad line in a scene file left it at 0.
    r = Run({"NumListeners 0 0 1", "NumSources 0 0 129", "CtrlStart 0 0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Failed to Set: \"NumSources 0 0 129\""), std::string::npos) << r.err;
    int inits = 0, media = 0;
    for (const Line& l : Journal()) {
        inits += l.op == "init";
        // Line has no field for a count, so the refused number is looked for in the raw text.
        media += l.op == "define_medium" && l.raw.find("100000000") != std::string::npos;
    }
    EXPECT_EQ(inits, 1); // the first run's start only
    EXPECT_EQ(media, 0);
}

TEST_F(EngineServer, ASourceFollowsItsStationAndMutesInsideItsBox) {
    // The process id in the prefix keeps this test's shared objects apart from those of other
    // runs. Publisher and engine must be given the same prefix or they will not meet.
    const std::string prefix = "mlengine" + std::to_string(::getpid()) + "-";
    vktest::BackgroundProcess publisher({vktest::BinDir() + "/trakpub", "-d", "1", "-s", "0", "-r",
                                         "200", "-t", "20", "-u", "3", "-p",
                                         "0.5,0.5,0.5,0.25,0,0"},
                                        {{"VK_SHM_PREFIX", prefix}});
    ASSERT_TRUE(publisher.Started());
    // Gives the publisher time to put out its first poses, since the engine run lasts just half a
    // second.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The mute box contains the station at 0.5 0.5 0.5, while the source that follows it sits at x
    // = 0.5 + 1 = 1.5, outside the box.
    auto r = Run({"--for", "0.5", "NumListeners 0 0 1", "NumSources 0 0 1", "Units 0 0 4",
                  "CtrlStart 0 0", "SrcTrackerSensor 0 0 32"},
                 {{"VK_SHM_PREFIX", prefix}, {"SRCMUTEPOS0", "(0 0 0) (1 1 1)"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each flag stays set once a matching call is seen, so the test needs the pose and the mute at
    // some time in the run and in either order.
    bool followed = false, muted = false;
    for (const Line& l : Journal()) {
        // the orbit origin is the station: the source sits 1 m in front of it
        if (l.op == "locate_source" && l.source == 0 && std::fabs(l.pose[0] - 1.5) < 1e-3 &&
            std::fabs(l.pose[1] - 0.5) < 1e-3 && std::fabs(l.pose[2] - 0.5) < 1e-3 &&
            std::fabs(l.pose[3] - 0.25) < 1e-4)
            followed = true;
        if (l.op == "amplfy_source" && l.source == 0 && l.gain == -120) muted = true;
    }
    EXPECT_TRUE(followed);
    EXPECT_TRUE(muted);
}

TEST_F(EngineServer, WavesDifferingInCaseOpenOnceAndCloseOnce) {
    // The two names differ in case alone. Reading the name back from source 1 must give the
    // spelling it was set with, although the wave itself is shared.
    auto r = Run({"NumListeners 0 0 1", "NumSources 0 0 2", "Units 0 0 4", "CtrlStart 0 0",
                  "WavefileName 0 0 test\\whitenoise.wav", "WavefileName 1 0 TEST\\WhiteNoise.WAV",
                  "--get", "1", "WavefileName"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("TEST\\WhiteNoise.WAV"), std::string::npos) << r.out;
    int opens = 0, closes = 0;
    for (const Line& l : Journal()) {
        opens += l.op == "open_wave_ex";
        closes += l.op == "close_wave";
    }
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);
}

// Default placement as the server sees it: the last pose of each source after the start.
std::map<int, double> azimuthsAfterStart(const std::vector<Line>& journal) {
    // Later poses overwrite earlier ones, which leaves the last for each source. The size test
    // skips calls without a full pose of six numbers before any element is read.
    std::map<int, double> az;
    for (const Line& l : journal)
        if (l.op == "locate_source" && l.pose.size() == 6)
            az[l.source] = std::atan2(l.pose[1], l.pose[0]) * 180 / M_PI;
    return az;
}

TEST_F(EngineServer, DefaultPlacementOfFourAndFiveSources) {
    auto r = Run({"NumListeners 0 0 1", "NumSources 0 0 4", "Units 0 0 4", "CtrlStart 0 0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({"NumListeners 0 0 1", "NumSources 0 0 5", "Units 0 0 4", "CtrlStart 0 0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<Line> all = Journal();
    // the second run begins at its init
    size_t second = 0;
    // The loop keeps the last match, so this ends at the init of the second run. That init falls
    // into the second half of the split below.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].op == "init") second = i;
    std::vector<Line> first(all.begin(), all.begin() + long(second)),
        next(all.begin() + long(second), all.end());
    auto four = azimuthsAfterStart(first), five = azimuthsAfterStart(next);
    // Four sources form mirrored pairs at 30 and 90 degrees, while five are spread evenly from 90
    // to -90 in steps of 180 / 4 = 45.
    const double expectFour[] = {30, -30, 90, -90}, expectFive[] = {90, 45, 0, -45, -90};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(four[i], expectFour[i], 1e-3) << i;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(five[i], expectFive[i], 1e-3) << i;
}

TEST_F(EngineServer, SpatialisationModesAndGroundReflectionPaths) {
    // The order of the arguments matters: spatialisation goes off and on in mode 0, then off in
    // mode 1, and each step leaves its own define_source call in the journal.
    auto r = Run({"NumListeners 0 0 1", "NumSources 0 0 2", "Units 0 0 4", "CtrlStart 0 0",
                  "LocalizationMode 0 0 0", "GlobalSpatialize 0 0 0", "GlobalSpatialize 0 0 1",
                  "LocalizationMode 0 0 1", "GlobalSpatialize 0 0 0",
                  "GroundReflectionEnable 0 0 1", "--get", "0", "NumPaths"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two sources with one direct and one ground path each give 4.
    EXPECT_NE(r.out.find("NumPaths            \t0\t0.000000\t4"), std::string::npos) << r.out;
    std::vector<std::string> spatial;
    for (const Line& l : Journal())
        if (l.op == "define_source" && l.raw.find("\"object\":") != std::string::npos)
            spatial.push_back(l.raw.substr(0, l.raw.find(",\"t\":")));
    // Looks for the text in any of the kept records, which were cut before their time field
    // because that changes from run to run. The order of the calls is not checked.
    auto has = [&](const std::string& text) {
        for (const std::string& s : spatial)
            if (s.find(text) != std::string::npos) return true;
        return false;
    };
    // mode 0 off: every source at once; on (the client sends it as kind 4); mode 1 off: ear
    // gains by parity
    EXPECT_TRUE(has("\"object\":-1,\"type\":3,\"count\":0")) << spatial.size();
    EXPECT_TRUE(has("\"object\":-1,\"type\":4,"));
    EXPECT_TRUE(has("\"object\":1,\"type\":3,\"count\":2"));
    EXPECT_TRUE(has("[-15,-120]"));
    EXPECT_TRUE(has("[-120,-15]"));
}

TEST_F(EngineServer, ScenesSaveLoadAndRefuseSequences) {
    const std::string a = (dir / "a.mld").string(), b = (dir / "b.mld").string();
    // The amplitudes of source 3 and wall 1 give the saved scene settings of single objects to
    // carry, besides the counts.
    auto r = Run({"NumListeners 0 0 2", "NumSources 0 0 6", "Units 0 0 4", "CtrlStart 0 0",
                  "NumWalls 0 0 2", "SrcAmplitude 3 0 -6", "WallAmplitude 1 0 -3", "--save", a});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({a, "--save", b, "--get", "0", "NumListeners", "--get", "0", "NumSources"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("NumListeners        \t0\t0.000000\t2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NumSources          \t0\t0.000000\t6"), std::string::npos);
    // cmp exits with 0 only for identical files, so this compares the scenes byte by byte,
    // including the order of their lines.
    EXPECT_EQ(vktest::RunProcess({"cmp", a, b}).exitCode, 0);

    std::ofstream(dir / "x.seq") << "MLSEQv1 2009 sequence\n";
    // The message quotes the first four characters of the file, and a file refused as a whole
    // gives exit code 1.
    r = Run({(dir / "x.seq").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("x.seq:  bad file signature (MLSE)"), std::string::npos) << r.err;

    // an out-of-range line gives its message and the rest loads
    std::ofstream(dir / "c.mld") << "MLDATv2\nNumListeners 0 0 1\nNumSources 0 0 2\nCtrlStart 0 0\n"
                                    "SrcAmplitude 7 0 -6\nSrcAmplitude 1 0 -9\n";
    r = Run({(dir / "c.mld").string(), "--get", "1", "SrcAmplitude"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Line 3: Failed to Set: \"SrcAmplitude 7 0 -6\"."), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("-9.0000"), std::string::npos) << r.out;
}

// A scene saved before the engine starts keeps its requests and starts when loaded; a started
// scene in converted units saves, loads and saves again to the same file.
TEST_F(EngineServer, ScenesKeepTheirRequestsAndRoundTripExactly) {
    const std::string early = (dir / "early.mld").string();
    // There is no CtrlStart here, so the two counts are requests that no start has used yet. The
    // run that loads the file is not given one either.
    auto r = Run({"NumListeners 0 0 2", "NumSources 0 0 6", "--save", early});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({early, "--get", "0", "NumListeners", "--get", "0", "NumSources"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("NumListeners        \t0\t0.000000\t2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NumSources          \t0\t0.000000\t6"), std::string::npos) << r.out;

    for (const char* units : {"Units 0 0 0", "Units 0 0 1", "Units 0 0 3"}) {
        SCOPED_TRACE(units);
        const std::string a = (dir / "a.mld").string(), b = (dir / "b.mld").string(),
                          c = (dir / "c.mld").string();
        // 0.3, 0.7 and 1.1 have no exact binary form, so a conversion that lost digits on saving
        // or loading would show up as a difference between the files.
        r = Run({"NumListeners 0 0 1", "NumSources 0 0 6", units, "CtrlStart 0 0", "NumWalls 0 0 1",
                 "SrcLocation 2 0 0.3 0.7 1.1", "--save", a});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(Run({a, "--save", b}).exitCode, 0);
        // The third file shows that a further load and save changes nothing, so small errors do
        // not build up from one generation to the next.
        ASSERT_EQ(Run({b, "--save", c}).exitCode, 0);
        EXPECT_EQ(vktest::RunProcess({"cmp", a, b}).exitCode, 0);
        EXPECT_EQ(vktest::RunProcess({"cmp", b, c}).exitCode, 0);
    }
}

// Station masks come from the devices a tracking server publishes; asking leaves no shared
// object behind for the devices nobody publishes.
TEST(EngineStations, MasksAreReadWithoutMakingDevices) {
    // The engine lives in this process and needs the prefix in the process's own environment,
    // while the publisher is handed it separately.
    const std::string prefix = "mlstations" + std::to_string(::getpid()) + "-";
    ::setenv("VK_SHM_PREFIX", prefix.c_str(), 1);
    // Counts the shared objects whose names begin with the prefix; rfind with position 0 tests the
    // start of the name and nothing else.
    auto objects = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/dev/shm"))
            n += e.path().filename().string().rfind(prefix, 0) == 0;
        return n;
    };
    vktest::BackgroundProcess publisher(
        {vktest::BinDir() + "/trakpub", "-d", "1", "-s", "3", "-r", "100", "-t", "20"},
        {{"VK_SHM_PREFIX", prefix}});
    ASSERT_TRUE(publisher.WaitForOutput("ready"));
    const int published = objects();
    RecordingConnection server;
    MLEngine engine(&server);
    // every object made while the masks are read shows as a creation in /dev/shm
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch begins after the publisher is ready and the engine is built, so it sees just what
    // happens from here on. Comparing counts alone would miss an object that was created and
    // removed again.
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, "/dev/shm", IN_CREATE), 0);
    {
        CritSecLock guard(engine.GetLock());
        ASSERT_TRUE(engine.Control(0, 142));
    }
    int created = 0;
    // Records vary in length: a fixed header, then len bytes of name. The buffer is aligned for
    // the header because it is cast to it, and each step advances by both parts. The descriptor
    // does not block, so read returns -1 once the queue is empty and ends the loop.
    alignas(inotify_event) char events[8192];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* p = events; p < events + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if (e->len && std::string(e->name).rfind(prefix, 0) == 0) ++created;
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(created, 0);
    EXPECT_TRUE(engine.IsStationActive(1, 3));
    EXPECT_FALSE(engine.IsStationActive(1, 2));
    EXPECT_FALSE(engine.IsStationActive(0, 3));
    EXPECT_FALSE(engine.IsStationActive(16, 3)); // no device 16
    EXPECT_EQ(objects(), published);
    ::unsetenv("VK_SHM_PREFIX");
}

TEST(EngineFullDisk, ASaveThatDoesNotFitLeavesTheOldFile) {
    // set -e stops the script at the first failing command, except in the condition of the if, so
    // a failed save still lets it print the old file and the directory. The 4k limit is what the
    // new scene must not fit into.
    const std::string script =
        "set -e; d=$(mktemp -d); mount -t tmpfs -o size=4k none \"$d\"; "
        "printf 'old scene\\n' > \"$d/a.mld\"; "
        "if VANECOM=ENG " +
        vktest::BinDir() +
        "/mlengine run 'NumListeners 0 0 2' "
        "'NumSources 0 0 6' 'CtrlStart 0 0' --save \"$d/a.mld\"; then echo saved; fi; "
        "cat \"$d/a.mld\"; ls \"$d\"; umount \"$d\"; rmdir \"$d\"";
    // The new user and mount namespaces let an ordinary user mount the tmpfs and keep it out of
    // sight of the rest of the system.
    auto r = vktest::RunProcess({"unshare", "-rm", "sh", "-c", script});
    // A system that forbids such namespaces skips the test. Failures that do not name unshare go
    // on to the assertion below.
    if (r.exitCode != 0 && r.err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Without this proof that the engine ran, a missing "saved" could simply mean that it had
    // failed earlier.
    ASSERT_NE(r.out.find("ticks"), std::string::npos) << "the engine did not run: " << r.err;
    EXPECT_EQ(r.out.find("saved"), std::string::npos);
    ASSERT_GE(r.out.size(), 16u);
    // The tail is 10 bytes of old content plus 6 for the listing. As the listing must hold a.mld
    // alone, a leftover partial file would fail here too.
    EXPECT_EQ(r.out.substr(r.out.size() - 16), "old scene\na.mld\n") << r.out;
    EXPECT_NE(r.err.find("cannot save"), std::string::npos) << r.err;
}

} // namespace

// The network is entered before any server or engine is launched, so the fixed address in VANECOM
// cannot clash with services outside. If that fails, no test runs.
int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
