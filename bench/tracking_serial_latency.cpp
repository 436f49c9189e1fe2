// Serial tracker to reader: the time from the last byte of a frame's last record, written by
// vktrackemu on a pseudo-terminal, to a reader woken through VkZET_LT and the tracking shared
// memory, beside a bare poll-and-read reader of the same kind of pty in the same run. Then four
// stations at 240 frames a second, unpaced, through VkZET_LT: frames lost.
//   tracking_serial_latency [FRAMES (600)] [SECONDS (60)]
#include "ASyncTrakSlave.h"
#include "BenchTools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::now;
using bench::spawn;
using bench::stop;
using bench::waitPath;

// frame -> monotonic time of the last byte of station 3's record
std::map<unsigned, double> lastRecordTimes(const std::string& path, int station) {
    // Gives an empty map when the journal cannot be opened, so no wake finds a match and the run
    // yields no latencies. If a frame appears twice for the station, the later line wins.
    std::map<unsigned, double> times;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        double t = 0;
        unsigned frame = 0;
        int s = -1;
        // The key names and their order must match the journal exactly. Requiring three
        // conversions skips lines of another form or cut short, and the station test is reached
        // only when s has been read.
        if (std::sscanf(line.c_str(), "{\"t\":%lf,\"frame\":%u,\"station\":%d", &t, &frame, &s) ==
                3 &&
            s == station)
            times[frame] = t;
    }
    return times;
}

// The sample count travels with the figures because main prints a ratio only when both runs have
// samples.
struct Figures {
    double median = 0, p99 = 0;
    size_t n = 0;
};

Figures figures(const std::vector<double>& v) {
    Figures f;
    f.n = v.size();
    f.median = bench::percentile(v, 0.5);
    f.p99 = bench::percentile(v, 0.99);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const std::string binDir = BENCH_BIN_DIR;
    // mkdtemp overwrites the X's in place, so the template has to be a writable array and not a
    // string literal.
    char dirTemplate[] = "/tmp/vkserlat-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate, link = dir + "/COM3";
    // Both variables are set before the first child is spawned and before a reader is built, so
    // that all sides work from the same port directory and shared memory prefix. The process id
    // keeps parallel runs apart.
    setenv("VK_COMPORT_DIR", dir.c_str(), 1);
    setenv("VK_SHM_PREFIX", ("vkserlat" + std::to_string(getpid()) + "_").c_str(), 1);
    std::signal(SIGPIPE, SIG_IGN);

    // Through the server
    std::vector<double> server;
    {
        const std::string journal = dir + "/server.jsonl";
        const pid_t emu = spawn({binDir + "/vktrackemu", "polhemus", "pty:" + link, "--stations",
                                 "4", "--journal", journal});
        // The link appears once the emulator has its pty, so the server is started only after this
        // wait.
        if (!waitPath(link)) return 1;
        const pid_t zet = spawn({binDir + "/VkZET_LT", "-d", "2", "-p", "3", "-s", "0xF"});
        ASyncTrakSlave reader(2, 1);
        reader.Open();
        std::vector<std::pair<unsigned, double>> wakes;
        unsigned last = reader.Count();
        while (int(wakes.size()) < frames) {
            if (!reader.WaitForNextData(last, 2000)) {
                // A time-out alone does not end the run, since the server may still be starting.
                // WNOHANG makes this a mere look: it returns the pid only if the server has
                // exited, and then no more frames can come.
                if (waitpid(zet, nullptr, WNOHANG) == zet) break;
                continue;
            }
            // Taken before Secure, so that locking and copying the sample do not count as latency.
            const double t = now();
            if (!reader.Secure(100)) continue;
            // Read while the bin is held, so that the count belongs to the sample copied below.
            last = reader.Count();
            vctr6 v;
            reader.Get(0, v);
            reader.Release();
            wakes.push_back({unsigned(std::lround(v.x / 0.01)), t});
        }
        stop(zet);
        stop(emu);
        // Read after the emulator has been stopped, so the journal is no longer growing. Stations
        // count from 0 here, so 3 is the last of the four.
        const auto times = lastRecordTimes(journal, 3);
        for (const auto& [frame, t] : wakes) {
            auto it = times.find(frame);
            // Wakes without a journal entry, or stamped before their record was sent, are dropped.
            // A wake at 12.0034 s for a record sent at 12.0021 s adds 1.3 ms.
            if (it != times.end() && t >= it->second) server.push_back(t - it->second);
        }
    }

    // A bare reader of the same pty: poll, read, find the end of the frame's last record
    std::vector<double> bare;
    {
        const std::string journal = dir + "/bare.jsonl";
        const pid_t emu = spawn({binDir + "/vktrackemu", "polhemus", "pty:" + link, "--stations",
                                 "4", "--journal", journal});
        if (!waitPath(link)) return 1;
        // O_NOCTTY keeps the pty from becoming this process's controlling terminal. With
        // O_NONBLOCK a read never waits, which leaves all the waiting to poll.
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode turns off echo, line buffering and character translation, any of which would
        // alter or delay the binary records.
        cfmakeraw(&t);
        cfsetspeed(&t, B115200);
        tcsetattr(fd, TCSANOW, &t);
        const char* setup[] = {"c\r", "O1,2,4\r", "O2,2,4\r", "O3,2,4\r", "O4,2,4\r", "uf", "C"};
        for (const char* cmd : setup) {
            (void)!::write(fd, cmd, std::strlen(cmd));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A record is 3 header bytes and six 4-byte floats, 27 bytes in all; four stations make a
        // frame of 108.
        constexpr size_t kRecord = 3 + 6 * 4, kFrame = 4 * kRecord;
        std::string buf;
        std::vector<std::pair<unsigned, double>> ends;
        while (int(ends.size()) < frames) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) break;
            char chunk[512];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) continue;
            // One stamp serves the whole chunk, so it is exact only for the last byte that was
            // read.
            const double at = now();
            buf.append(chunk, size_t(n));
            for (;;) {
                const size_t start = buf.find("01 ");
                // An incomplete frame stays in the buffer until later reads bring the rest of its
                // 108 bytes.
                if (start == std::string::npos || buf.size() - start < kFrame) break;
                // The bytes "01 " can also occur inside a float. A true frame has "04" at offset
                // 81, where the fourth record starts; otherwise the search resumes one byte
                // further on.
                if (buf.compare(start + 3 * kRecord, 2, "04") != 0) {
                    buf.erase(0, start + 1);
                    continue;
                }
                // The frame number travels as x in steps of 0.01. Rounding matters: 0.35 as a
                // float is slightly less, about 0.34999999, and truncating its quotient would give
                // frame 34 and not 35.
                float x;
                std::memcpy(&x, buf.data() + start + 3, 4);
                // Only a frame that ends the buffer is timed, because the stamp belongs to the
                // last byte received. With 150 bytes from the start, the frame is followed by 42
                // bytes of the next one, so it is consumed but not timed.
                if (buf.size() - start == kFrame)
                    ends.push_back({unsigned(std::lround(x / 0.01)), at});
                buf.erase(0, start + kFrame);
            }
        }
        ::close(fd);
        stop(emu);
        const auto times = lastRecordTimes(journal, 3);
        for (const auto& [frame, t] : ends) {
            auto it = times.find(frame);
            if (it != times.end() && t >= it->second) bare.push_back(t - it->second);
        }
    }

    // Four stations at 240 frames a second, unpaced
    unsigned lost = 0, seen = 0;
    {
        // The 960 records a second are spread over four stations, which makes 240 frames a second.
        const pid_t emu = spawn({binDir + "/vktrackemu", "polhemus", "pty:" + link, "--stations",
                                 "4", "--rate", "960", "--no-pace"});
        if (!waitPath(link)) return 1;
        const pid_t zet = spawn({binDir + "/VkZET_LT", "-d", "2", "-p", "3", "-s", "0xF"});
        ASyncTrakSlave reader(2, 1);
        reader.Open();
        unsigned last = 0, lastFrame = 0;
        bool first = true;
        const double end = now() + seconds;
        while (now() < end) {
            if (!reader.WaitForNextData(last, 1000)) continue;
            if (!reader.Secure(100)) continue;
            // Count and sample are taken under the same hold; the loss sum below compares their
            // gaps and needs them to describe one frame.
            const unsigned count = reader.Count();
            vctr6 v;
            reader.Get(0, v);
            reader.Release();
            const unsigned frame = unsigned(std::lround(v.x / 0.01));
            // frames the device sent that the server did not publish: a gap in the frame
            // numbers beyond the gap in the bin's count (which is only this reader missing one)
            if (!first && frame > lastFrame + 1) {
                // Going from frame 10 to 14 skips 3. If the count went from 50 to 52, one of these
                // was published and missed here, so 2 are lost. The test on count keeps the
                // unsigned subtraction from wrapping when nothing was skipped.
                const unsigned frameGap = frame - lastFrame - 1;
                const unsigned countGap = count > last + 1 ? count - last - 1 : 0;
                if (frameGap > countGap) lost += frameGap - countGap;
            }
            first = false;
            lastFrame = frame;
            last = count;
            ++seen;
        }
        stop(zet);
        stop(emu);
    }
    std::system(("rm -rf " + dir).c_str());

    const Figures s = figures(server), b = figures(bare);
    std::printf("latency through VkZET_LT: median %.3f ms, p99 %.3f ms (%zu frames)\n",
                s.median * 1e3, s.p99 * 1e3, s.n);
    std::printf("bare poll-and-read:       median %.3f ms, p99 %.3f ms (%zu frames)\n",
                b.median * 1e3, b.p99 * 1e3, b.n);
    if (b.n && s.n)
        std::printf("ratio: median %.2f, p99 %.2f\n", s.median / b.median, s.p99 / b.p99);
    std::printf("240 frames/s, 4 stations, %d s unpaced: %u frames read, %u lost\n", seconds, seen,
                lost);
    return 0;
}
