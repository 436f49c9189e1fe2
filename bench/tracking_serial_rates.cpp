// Serial tracker rates through VkZET_LT beside a bare request/reply loop over the same
// emulator and baud in the same run (polled modes), and the share of streamed records that
// are published (the Flock).
//   tracking_serial_rates [SECONDS (5)]
#include "ASyncTrakSlave.h"
#include "BenchTools.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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

// Any rate not listed silently becomes 115200, so a new baud in kPolled needs a case here as well.
speed_t speedOf(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 9600:
        return B9600;
    case 38400:
        return B38400;
    default:
        return B115200;
    }
}

// TCSANOW applies the change at once, without waiting for pending output to drain.
void setBaud(int fd, int baud) {
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, speedOf(baud));
    cfsetospeed(&t, speedOf(baud));
    tcsetattr(fd, TCSANOW, &t);
}

// Reads n bytes within ms; false on a time-out.
bool readN(int fd, int n, int ms) {
    // The bytes are counted and thrown away, so callers learn that a reply of the right length
    // came, not what it held.
    char buf[64];
    int got = 0;
    const double end = now() + ms / 1000.0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        // The deadline covers the whole reply: each pass polls only for what is left of it. Less
        // than one millisecond left truncates to 0 and counts as a time-out.
        const int left = int((end - now()) * 1000);
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        // Never asks for more than is still missing, so bytes of a following reply stay queued.
        // For n = 100 the requests are at most 64 and then 36 bytes.
        const ssize_t r =
            read(fd, buf, size_t(n - got) < sizeof buf ? size_t(n - got) : sizeof buf);
        if (r <= 0) return false;
        got += int(r);
    }
    return true;
}

// The name selects the emulator's device and the type is the server's -d option, so both must mean
// the same tracker. The reply is a length in bytes, which bareRate uses to tell when an answer is
// complete.
struct Mode {
    const char* name;
    const char* type;
    int baud;
    const char* poll; // request bytes
    int pollLength;
    int reply;
};
constexpr Mode kPolled[] = {
    {"logitech", "4", 115200, "*d", 2, 16},
    {"fakespace", "1", 9600, "d", 1, 12},
    {"intertrax", "9", 38400, "3", 1, 6},
    {"usdigital", "14", 9600, "\x01", 1, 4},
};

// Frames per second published through the server over the given time.
double serverRate(const std::string& bin, const std::string& link, const Mode& m, int seconds,
                  const std::string& journal, unsigned* published) {
    const pid_t emu = spawn({bin + "/vktrackemu", m.name, "pty:" + link, "--journal", journal});
    if (!waitPath(link)) return 0;
    const pid_t zet = spawn({bin + "/VkZET_LT", "-d", m.type, "-p", "3", "-s", "0x1"});
    ASyncTrakSlave reader(2, 1);
    double rate = 0;
    // Waits up to 500 x 10 ms = 5 s for more than five frames, so that start-up stays out of the
    // rate. Open is retried because the bin may not exist yet. After 5 s the measurement goes
    // ahead regardless.
    for (int i = 0; i < 500 && !(reader.Open() && reader.Active() && reader.Count() > 5); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const unsigned n0 = reader.Count();
    const double t0 = now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const unsigned n1 = reader.Count();
    // Divides by the time that really passed, as the sleep can overrun. The unsigned difference
    // stays right even if the count wraps. 600 frames in 5.0 s give 120.
    rate = (n1 - n0) / (now() - t0);
    if (published) *published = n1 - n0;
    stop(zet);
    stop(emu);
    return rate;
}

// Replies per second of a bare loop: write the request, read the reply.
double bareRate(const std::string& bin, const std::string& link, const Mode& m, int seconds) {
    const pid_t emu = spawn({bin + "/vktrackemu", m.name, "pty:" + link});
    if (!waitPath(link)) return 0;
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return 0;
    // These two devices get a handshake before they are polled, the first of them at 1200 baud. A
    // missing answer costs 500 ms but does not stop the run.
    if (std::strcmp(m.name, "intertrax") == 0) {
        setBaud(fd, 1200);
        write(fd, "c", 1);
        readN(fd, 1, 500);
        write(fd, "d", 1);
        readN(fd, 1, 500);
    } else if (std::strcmp(m.name, "usdigital") == 0) {
        setBaud(fd, 9600);
        write(fd, "A", 1);
        readN(fd, 1, 500);
    }
    setBaud(fd, m.baud);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // readN only counts bytes, so a leftover from the handshake would pass as part of the first
    // reply and shift all later ones.
    tcflush(fd, TCIFLUSH);
    unsigned n = 0;
    const double t0 = now(), end = t0 + seconds;
    while (now() < end) {
        // Only one request is outstanding at a time: the next goes out after the full reply or a
        // one-second time-out, and a time-out adds nothing to the count.
        if (write(fd, m.poll, size_t(m.pollLength)) != m.pollLength) break;
        if (readN(fd, m.reply, 1000)) ++n;
    }
    const double rate = n / (now() - t0);
    close(fd);
    stop(emu);
    return rate;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string bin = BENCH_BIN_DIR;
    char dirTemplate[] = "/tmp/vkserrate-XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate, link = dir + "/COM3";
    setenv("VK_COMPORT_DIR", dir.c_str(), 1);
    setenv("VK_SHM_PREFIX", ("vkserrate" + std::to_string(getpid()) + "_").c_str(), 1);
    std::signal(SIGPIPE, SIG_IGN);
    int failed = 0;
    for (const Mode& m : kPolled) {
        const double server = serverRate(bin, link, m, seconds, dir + "/j.jsonl", nullptr);
        const double bare = bareRate(bin, link, m, seconds);
        // A bare rate of 0 gives ratio 0, so a mode that could not be measured counts as failed.
        const double ratio = bare > 0 ? server / bare : 0;
        std::printf("%-10s polled: %.1f frames/s through VkZET_LT, %.1f replies/s bare: %.3fx%s\n",
                    m.name, server, bare, ratio, ratio >= 0.9 ? "" : "  (below 0.9x)");
        // The comparison adds 0 or 1 per mode, and any failure makes the exit status 1. 95 frames
        // against 100 replies is 0.95 and passes.
        failed += ratio < 0.9;
    }
    // Streaming: records sent in the window against frames published
    {
        const Mode flock{"flock", "3", 115200, "", 0, 12};
        const std::string journal = dir + "/flock.jsonl";
        unsigned published = 0;
        const pid_t emu =
            spawn({bin + "/vktrackemu", "flock", "pty:" + link, "--journal", journal});
        if (!waitPath(link)) return 1;
        const pid_t zet = spawn({bin + "/VkZET_LT", "-d", "3", "-p", "3", "-s", "0x1"});
        ASyncTrakSlave reader(2, 1);
        for (int i = 0; i < 500 && !(reader.Open() && reader.Active() && reader.Count() > 5); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Each count is read right beside its time stamp, here and at the end, so that the
        // published frames and the journal's records cover the same window.
        const unsigned n0 = reader.Count();
        const double t0 = now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const unsigned n1 = reader.Count();
        const double t1 = now();
        published = n1 - n0;
        stop(zet);
        stop(emu);
        (void)flock;
        // Counts journal lines with t0 <= t < t1, which needs the journal's times to be on the
        // same clock as now().
        unsigned sent = 0;
        std::ifstream in(journal);
        for (std::string line; std::getline(in, line);) {
            double t = 0;
            if (std::sscanf(line.c_str(), "{\"t\":%lf,\"frame\"", &t) == 1 && t >= t0 && t < t1)
                ++sent;
        }
        // With no records in the window the share is 0, which is below 0.99 and therefore fails
        // the run.
        const double share = sent ? double(published) / sent : 0;
        std::printf("flock      streamed: %u records sent, %u published: %.4f%s\n", sent, published,
                    share, share >= 0.99 ? "" : "  (below 0.99)");
        failed += share < 0.99;
    }
    std::system(("rm -rf " + dir).c_str());
    return failed ? 1 : 0;
}
