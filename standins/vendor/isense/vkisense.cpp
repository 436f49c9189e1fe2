// vkisense send --port P --rate HZ [--count N]: sends tracking records to 127.0.0.1:P as a
// tracker host does, station 1 turning at 30 degrees a second. Runs until killed or N records.
#include "IsenseApi.h"

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
// Set by the handler and polled by the send loop; volatile sig_atomic_t is the type a signal
// handler may portably write.
volatile std::sig_atomic_t stop = 0;
void onSignal(int) {
    stop = 1;
}
int usage() {
    std::fprintf(stderr, "usage: vkisense send --port P [--rate HZ] [--count N]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) != "send") return usage();
    long port = 0, rate = 120, count = -1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        char* end = nullptr;
        const long v = std::strtol(argv[i + 1], &end, 10);
        if (!end || *end) return usage();
        if (a == "--port")
            port = v;
        else if (a == "--rate")
            rate = v;
        else if (a == "--count")
            count = v;
        else
            return usage();
    }
    // A missing --port leaves 0 and is refused here; a rate of at least 1 also keeps the divisions
    // by rate below defined.
    if (port < 1 || port > 65535 || rate < 1 || rate > 10000) return usage();
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = std::chrono::steady_clock::now();
    ISD_TRACKING_DATA_TYPE data{};
    // The default count of -1 is never reached by n, so only a signal ends the loop then; a count
    // of 0 sends nothing.
    for (long n = 0; !stop && n != count; ++n) {
        // Each deadline is counted from start, so late wake-ups do not add up: at 120 Hz record 3
        // is due after 25000 us.
        std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / rate));
        const double s = double(n) / double(rate);
        ISD_STATION_DATA_TYPE& st = data.Station[0];
        st.TrackingStatus = 1;
        st.NewData = 1;
        // Wraps the turn into -180..180 degrees: after 7 s, 210 becomes 390 mod 360 - 180 = -150.
        st.Euler[0] = float(std::fmod(30.0 * s + 180.0, 360.0) - 180.0);
        st.Euler[1] = 0;
        st.Euler[2] = 0;
        // Degrees to half the angle in radians: 90 gives pi/4, so elements 0 and 3 are both about
        // 0.707.
        const double half = st.Euler[0] * 3.14159265358979 / 360.0;
        st.Quaternion[0] = float(std::cos(half));
        st.Quaternion[3] = float(std::sin(half));
        st.FrameCount = uint32_t(n);
        sendto(fd, &data, sizeof data, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(fd);
    return 0;
}
