// mlengine against the real rendering stand-in, in a network namespace of its own: orbit
// ticks in the journal, a refused start, tracking with a mute box, and shared waves.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Line {
    std::string op;
    int source = -1, head = -1;
    std::vector<double> pose;
    double gain = 0, t = 0;
    std::string raw;
};

double number(const std::string& raw, const std::string& key, double otherwise) {
    std::smatch m;
    if (std::regex_search(raw, m, std::regex("\"" + key + "\":(-?[0-9.eE+-]+)")))
        return std::stod(m[1]);
    return otherwise;
}

std::vector<Line> readJournal(const fs::path& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string raw;
    while (std::getline(in, raw)) {
        Line l;
        l.raw = raw;
        std::smatch m;
        if (std::regex_search(raw, m, std::regex("\"op\":\"(\\w+)\""))) l.op = m[1];
        l.source = int(number(raw, "source", -1));
        l.head = int(number(raw, "head", -1));
        l.gain = number(raw, "gain", 0);
        l.t = number(raw, "t", 0);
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
        char templ[] = "/tmp/mlengine-XXXXXX";
        dir = ::mkdtemp(templ);
        server = std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--journal",
                                     (dir / "j").string(), "--store", (dir / "store").string()});
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    vktest::ProcessResult Run(std::vector<std::string> args,
                              std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), {vktest::BinDir() + "/mlengine", "run"});
        env["VANECOM"] = "TCP@127.0.0.1$1";
        return vktest::RunProcess(args, env);
    }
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
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("period ([0-9]+) ms"))) << r.out;
    const double period = std::stod(m[1]) / 1000;
    EXPECT_EQ(period, 0.005); // 256 frames of 48 kHz: one server block

    // from the first commit after the start: one locate of source 0, then one commit, per tick
    std::vector<Line> all = Journal(), ticks;
    size_t first = 0;
    while (first < all.size() && all[first].op != "update_audio") ++first;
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
    ASSERT_GT(times.size(), 200u);
    // the ticks keep the period: their median spacing by the server's clock
    std::vector<double> gaps;
    for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], period, 0.003);
    double turned = 0;
    for (size_t i = 1; i < azimuths.size(); ++i)
        turned += std::remainder(azimuths[i] - azimuths[i - 1], 360.0);
    // the azimuth steps by the speed times the time between ticks
    EXPECT_NEAR(turned / (times.back() - times.front()), -90, 9);
}

TEST_F(EngineServer, ARefusedStartClosesTheListenerItOpened) {
    auto r = Run({"NumListeners 0 0 1", "NumSources 0 0 65", "CtrlStart 0 0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Init failed because not enough sources returned."), std::string::npos)
        << r.err;
    bool opened = false, closed = false;
    for (const Line& l : Journal()) {
        if (l.op == "init") opened = true;
        if (opened && l.op == "close" && l.head == 0) closed = true;
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closed);
}

TEST_F(EngineServer, ASourceFollowsItsStationAndMutesInsideItsBox) {
    const std::string prefix = "mlengine" + std::to_string(::getpid()) + "-";
    vktest::BackgroundProcess publisher({vktest::BinDir() + "/trakpub", "-d", "1", "-s", "0", "-r",
                                         "200", "-t", "20", "-u", "3", "-p",
                                         "0.5,0.5,0.5,0.25,0,0"},
                                        {{"VK_SHM_PREFIX", prefix}});
    ASSERT_TRUE(publisher.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto r = Run({"--for", "0.5", "NumListeners 0 0 1", "NumSources 0 0 1", "Units 0 0 4",
                  "CtrlStart 0 0", "SrcTrackerSensor 0 0 32"},
                 {{"VK_SHM_PREFIX", prefix}, {"SRCMUTEPOS0", "(0 0 0) (1 1 1)"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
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

} // namespace

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
