// What the sequencer tests read back from vkrenderd's journal, and the sequences they play.
#pragma once

#include "BackgroundProcess.h"
#include "ProcessRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace seqtest {

namespace fs = std::filesystem;

// One journal entry. What the record lacks stays at zero or empty, so check the size of `pose`
// before indexing it.
struct Line {
    std::string op;
    std::vector<double> pose;
    double t = 0, clock = 0, time = 0;
    std::string raw;
};

// The key is matched with both its quotes, so "t" is not found inside "start". It goes into the
// pattern unescaped and must hold no regex metacharacters.
inline double field(const std::string& raw, const std::string& key, double otherwise) {
    std::smatch m;
    if (std::regex_search(raw, m, std::regex("\"" + key + "\":(-?[0-9.eE+-]+)")))
        return std::stod(m[1]);
    return otherwise;
}

inline std::vector<Line> ReadJournal(const fs::path& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    for (std::string raw; std::getline(in, raw);) {
        Line l;
        l.raw = raw;
        std::smatch m;
        if (std::regex_search(raw, m, std::regex("\"op\":\"(\\w+)\""))) l.op = m[1];
        // Dropped before the numeric fields are parsed, so polls cost one search and never reach
        // the tests.
        if (l.op == "get_clock") continue; // the clock's polls
        l.t = field(raw, "t", 0);
        l.clock = field(raw, "clock", 0);
        l.time = field(raw, "time", 0);
        if (std::regex_search(raw, m, std::regex("\"pose\":\\[([^\\]]*)\\]"))) {
            std::stringstream s(m[1].str());
            for (std::string v; std::getline(s, v, ',');) l.pose.push_back(std::stod(v));
        }
        lines.push_back(l);
    }
    return lines;
}

// A walk: source 0 at (t, mark, 0) every `step` seconds from 0, `count` events.
inline void WriteWalk(const fs::path& path, int count, double step, double mark = 1.0) {
    // The x coordinate repeats the event's time, so a locate's pose[0] tells which event caused
    // it: with step 0.05, k = 3 writes time 0.150 and x 0.150.
    std::ofstream out(path);
    out << "MLSEQv2 2009 MixLane Sequence Format \n";
    char line[128];
    for (int k = 0; k < count; ++k) {
        std::snprintf(line, sizeof line, "SrcLocation\t0\t%.3f\t%.3f\t%.3f\t0\n", k * step,
                      k * step, mark);
        out << line;
    }
}

// Locates of source 0 whose pose carries the mark (the walk's), in journal order.
inline std::vector<Line> WalkLocates(const std::vector<Line>& all, double mark = 1.0) {
    std::vector<Line> r;
    // The size test must come before pose[1] is read.
    for (const Line& l : all)
        if (l.op == "locate_source" && l.pose.size() >= 2 && std::fabs(l.pose[1] - mark) < 1e-4)
            r.push_back(l);
    return r;
}

// vkrenderd on port 1 with a journal, in a folder of its own.
class RenderServer {
public:
    explicit RenderServer(std::vector<std::string> extra = {}) {
        char templ[] = "/tmp/vkseq-XXXXXX";
        dir = ::mkdtemp(templ);
        // The port is fixed, so a test stops one server before it starts another.
        std::vector<std::string> argv = {vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--journal",
                                         (dir / "j").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process = std::make_unique<vktest::BackgroundProcess>(argv);
        // A constructor cannot return a failure, so each test asserts `ok` before using the
        // server.
        ok = process->WaitForOutput("listening");
    }
    ~RenderServer() {
        // The process ends before its folder, which holds the journal, is removed.
        process.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Stops the server before reading, so the journal no longer grows; call it only when the test
    // has finished playing.
    std::vector<Line> Journal() {
        process->Stop();
        return ReadJournal(dir / "j");
    }
    std::map<std::string, std::string> Env() const { return {{"VANECOM", "TCP@127.0.0.1$1"}}; }

    fs::path dir;
    std::unique_ptr<vktest::BackgroundProcess> process;
    bool ok = false;
};

} // namespace seqtest
