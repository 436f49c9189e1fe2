// How soon ZorlaLaunch /E ends after its sequence's last event, against vkrenderd in a network
// of its own: the time from the server's journal stamp of the last event to the program's exit
// (both on the monotonic clock), over several runs, beside the launcher's status tick period
// (100 ms), at which the end is seen, and the bound of 200 ms.
#include "BackgroundProcess.h"
#include "BenchTools.h"
#include "ProcessRunner.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The "t" stamp of the last journal line that holds `text`; 0 when none.
double LastStamp(const std::string& journal, const std::string& text) {
    std::ifstream in(journal);
    double t = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) == std::string::npos) continue;
        const size_t at = line.rfind("\"t\":");
        if (at != std::string::npos) t = std::strtod(line.c_str() + at + 4, nullptr);
    }
    return t;
}

} // namespace

int main() {
    if (!vktest::EnterPrivateNetwork()) return 1;
    char templ[] = "/tmp/vkbenchexit-XXXXXX";
    const fs::path dir = ::mkdtemp(templ);
    const std::string seq = (dir / "walk.seq").string();
    {
        // The last event, at 1 s, puts source 0 where no earlier one did.
        std::ofstream out(seq);
        out << "MLSEQv2 2009 MixLane Sequence Format \n";
        for (int k = 0; k < 10; ++k)
            out << "SrcLocation\t0\t" << k * 0.1 << "\t" << k << "\t0\t0\n";
        out << "SrcLocation\t0\t1\t77\t0\t0\n";
    }
    setenv("VANECOM", "TCP@127.0.0.1$1", 1);
    setenv("VK_CONFIG_ROOT", (dir / "cfg").c_str(), 1);
    setenv("VK_LED_PORT", ("file:" + (dir / "led").string()).c_str(), 1);
    setenv("VK_SHM_PREFIX", ("vkbenchexit" + std::to_string(getpid()) + "_").c_str(), 1);

    std::vector<double> delays;
    const int runs = 10;
    for (int run = 0; run < runs; ++run) {
        const std::string journal = (dir / ("j" + std::to_string(run))).string();
        vktest::BackgroundProcess server(
            {vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--journal", journal});
        if (!server.WaitForOutput("listening")) return 1;
        const pid_t pid =
            bench::spawn({vktest::BinDir() + "/ZorlaLaunch", "/F", seq, "/L-", "/E", "--ui-model"});
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return 1;
        const double exited = bench::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "ZorlaLaunch ended with status %d\n", status);
            return 1;
        }
        server.Stop();
        const double last = LastStamp(journal, "\"pose\":[77,");
        if (last <= 0) {
            std::fprintf(stderr, "the last event is not in the journal\n");
            return 1;
        }
        delays.push_back(exited - last);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    const double median = bench::percentile(delays, 0.5) * 1e3;
    const double worst = bench::percentile(delays, 1.0) * 1e3;
    std::printf("exit after the last event over %d runs: median %.1f ms, worst %.1f ms\n", runs,
                median, worst);
    std::printf("median / status tick period (100 ms) %.2f, worst / bound (200 ms) %.2f\n",
                median / 100.0, worst / 200.0);
    return worst <= 200.0 ? 0 : 2;
}
