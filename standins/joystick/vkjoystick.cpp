// vkjoystick: a joystick on a FIFO. Makes PATH a FIFO, waits for a reader, writes the init
// records of every button and axis (buttons given by --press start pressed), then plays a script
// of changes and stays until killed.
//   vkjoystick PATH [--buttons N] [--axes N] [--press 1,3] [--script FILE]
// Script lines: "press N", "release N", "axis N VALUE", "sleep MS" (buttons count from 1).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/joystick.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// volatile sig_atomic_t is the kind of object a signal handler may write. The handler does nothing
// else; the loops in main look at the flag.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) {
    gStop = 1;
}

// Joystick events carry a 32-bit millisecond time, so the value wraps after about 49.7 days. The
// steady clock keeps it from jumping when the system time is set.
uint32_t millis() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One js_event is 8 bytes, far below PIPE_BUF, so a write to the FIFO is never split. False means
// that the write failed, for instance because the reader has gone.
bool sendEvent(int fd, uint8_t type, uint8_t number, int16_t value) {
    js_event ev{millis(), value, type, number};
    return ::write(fd, &ev, sizeof ev) == ssize_t(sizeof ev);
}

int usage() {
    std::fprintf(stderr, "usage: vkjoystick PATH [--buttons N] [--axes N] [--press 1,3] "
                         "[--script FILE]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string path = argv[1];
    int buttons = 4, axes = 2;
    uint32_t pressed = 0;
    std::string script;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so a last argument standing alone is a usage error whatever
        // its name.
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        if (a == "--buttons")
            buttons = std::atoi(v);
        else if (a == "--axes")
            axes = std::atoi(v);
        else if (a == "--script")
            script = v;
        else if (a == "--press") {
            std::stringstream list(v);
            std::string item;
            while (std::getline(list, item, ',')) {
                const int b = std::atoi(item.c_str());
                if (b < 1 || b > 32) return usage();
                // Button b is bit b - 1: "1,3" sets bits 0 and 2, which gives 0x5.
                pressed |= 1u << (b - 1);
            }
        } else
            return usage();
    }
    // The limit of 32 keeps the shift of the 32-bit mask in the init loop within range.
    if (buttons < 0 || buttons > 32 || axes < 0 || axes > 32) return usage();
    // SA_RESTART is left out on purpose: a signal must make the blocking open below fail with
    // EINTR, or the program could not be stopped while it waits for a reader.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a vanished reader shows up as a failed write, and the program still
    // reaches its cleanup at the end.
    std::signal(SIGPIPE, SIG_IGN);

    struct stat st {};
    // Only a FIFO created by this run is removed on exit; one that was there before stays.
    bool made = false;
    if (::stat(path.c_str(), &st) != 0) {
        if (::mkfifo(path.c_str(), 0666) != 0) {
            std::fprintf(stderr, "vkjoystick: cannot make %s: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
        made = true;
    } else if (!S_ISFIFO(st.st_mode)) {
        std::fprintf(stderr, "vkjoystick: %s is not a FIFO\n", path.c_str());
        return 1;
    }
    std::printf("vkjoystick: waiting for a reader on %s\n", path.c_str());
    // The open below can block for a long time, and stdout is buffered when it is not a terminal,
    // so the line must be pushed out first.
    std::fflush(stdout);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); // until a reader opens
    if (fd < 0) {
        if (made) ::unlink(path.c_str());
        // Being stopped while waiting for a reader is a normal end, not an error.
        return gStop ? 0 : 1;
    }
    bool ok = true;
    for (int b = 0; b < buttons && ok; ++b)
        ok = sendEvent(fd, JS_EVENT_BUTTON | JS_EVENT_INIT, uint8_t(b), (pressed >> b) & 1);
    for (int a = 0; a < axes && ok; ++a)
        ok = sendEvent(fd, JS_EVENT_AXIS | JS_EVENT_INIT, uint8_t(a), 0);
    std::printf("vkjoystick: init sent, buttons 0x%X\n", pressed);
    std::fflush(stdout);
    if (!script.empty() && ok) {
        std::ifstream in(script);
        std::string word;
        int n = 0, value = 0;
        while (ok && !gStop && in >> word) {
            // A missing or out-of-range number fails the condition and ends in the last branch,
            // which drops the rest of the script but keeps the device open. "press 3" sends button
            // number 2, while axis numbers go out unchanged.
            if (word == "press" && in >> n && n >= 1 && n <= 32)
                ok = sendEvent(fd, JS_EVENT_BUTTON, uint8_t(n - 1), 1);
            else if (word == "release" && in >> n && n >= 1 && n <= 32)
                ok = sendEvent(fd, JS_EVENT_BUTTON, uint8_t(n - 1), 0);
            else if (word == "axis" && in >> n >> value && n >= 0 && n < 32)
                ok = sendEvent(fd, JS_EVENT_AXIS, uint8_t(n), int16_t(value));
            else if (word == "sleep" && in >> n)
                std::this_thread::sleep_for(std::chrono::milliseconds(n));
            else {
                std::fprintf(stderr, "vkjoystick: bad script line at %s\n", word.c_str());
                break;
            }
        }
    }
    while (!gStop && ok) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(fd);
    if (made) ::unlink(path.c_str());
    return 0;
}
