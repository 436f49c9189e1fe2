// Load and save of an engine data file of 16 listeners x 64 sources x 6 walls over TCP to
// vkrenderd. Prints, for each, its time / (the server round trips it made x one round trip
// measured in the same run). Round trips are counted from the server's journal.
#include "BackgroundProcess.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "ProcessRunner.h"
#include "WireProtocol.h"

#include <QsaVaneSelectInterface.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

size_t journalLines(const std::string& path) {
    std::ifstream in(path);
    size_t n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
}

// Requests after line `from` that waited for an answer.
size_t roundTrips(const std::string& path, size_t from) {
    std::ifstream in(path);
    size_t n = 0, line = 0;
    std::regex id("\"id\":([0-9]+)");
    for (std::string l; std::getline(in, l); ++line) {
        std::smatch m;
        if (line >= from && std::regex_search(l, m, id) && !vkserver::IsOneWay(std::stoi(m[1])))
            ++n;
    }
    return n;
}

double oneRoundTrip(QsaVaneUni& c) {
    std::vector<double> t;
    for (int i = 0; i < 2000; ++i) {
        const auto t0 = Clock::now();
        c.test_avane(0);
        t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    double sum = 0;
    for (double x : t) sum += x;
    return sum / double(t.size()); // the mean, as the file's round trips add up
}

// Waits until the journal stops growing (the one-way requests have been read).
size_t settled(const std::string& path) {
    size_t n = journalLines(path);
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        size_t m = journalLines(path);
        if (m == n) return n;
        n = m;
    }
    return n;
}

} // namespace

int main() {
    if (!vktest::EnterPrivateNetwork()) return 1;
    char templ[] = "/tmp/engine-data-XXXXXX";
    const std::string dir = ::mkdtemp(templ), journal = dir + "/j", file = dir + "/scene.mld";
    vktest::BackgroundProcess server({vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--journal",
                                      journal, "--store", dir + "/store"});
    if (!server.WaitForOutput("listening")) return 1;
    QsaVaneSelectInterface connection(QsaVaneSelectInterface::TCP, "127.0.0.1", 1);
    QsaVaneUni& tcp = connection.Ref();
    double saveRatio = 0, loadRatio = 0;
    {
        MLEngine engine(&tcp);
        CritSecLock guard(engine.GetLock());
        engine.SetInt(0, 129, 16);
        engine.SetInt(0, 130, 64);
        engine.SetInt(0, 132, 4);
        engine.SetInt(0, 178, 1000);
        if (!engine.Control(0, 136) || !engine.SetInt(0, 145, 6)) {
            std::fprintf(stderr, "engine_data: the engine did not start\n");
            return 1;
        }
        for (int i = 0; i < 64; ++i) engine.SetFloat(i, 406, -float(i % 12));

        const double rtt = oneRoundTrip(tcp);
        size_t from = settled(journal);
        auto t0 = Clock::now();
        if (!engine.SaveData(file.c_str())) return 1;
        double save = std::chrono::duration<double>(Clock::now() - t0).count();
        tcp.test_avane(0);
        size_t trips = roundTrips(journal, from) - 1;
        saveRatio = save / (double(std::max<size_t>(trips, 1)) * rtt);
        std::printf("save: %.1f ms, %zu round trips of %.1f us\n", save * 1e3, trips, rtt * 1e6);

        from = settled(journal);
        t0 = Clock::now();
        if (!engine.LoadData(file.c_str(), nullptr)) return 1;
        double load = std::chrono::duration<double>(Clock::now() - t0).count();
        tcp.test_avane(0);
        trips = roundTrips(journal, from) - 1;
        loadRatio = load / (double(std::max<size_t>(trips, 1)) * rtt);
        std::printf("load: %.1f ms, %zu round trips\n", load * 1e3, trips);
    }
    std::printf("save time / (round trips x round trip): %.3f (goal <= 1.25)\n", saveRatio);
    std::printf("load time / (round trips x round trip): %.3f (goal <= 1.25)\n", loadRatio);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
