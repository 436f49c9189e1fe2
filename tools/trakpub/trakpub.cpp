// trakpub: publishes one station's pose on a tracking device and bin at a rate, for a number of
// frames or a time. Frame k (the bin's count) carries the pose -p plus k times the step -v.
#include "ASyncTrakFunctions.h"
#include "ASyncTrakMaster.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Of this type because a signal handler may write it while the loops in main read it.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

void usage() {
    std::fprintf(
        stderr,
        "usage: trakpub [-d DEVICE] [-b BIN] [-s STATION] [-r HZ] [-n FRAMES] [-t SECONDS]\n"
        "               [-p X,Y,Z,YAW,PITCH,ROLL] [-v DX,DY,DZ,DYAW,DPITCH,DROLL]\n"
        "               [-q W,X,Y,Z] [-u UNITS] [-D TEXT] [--hold] [--verbose]\n"
        "  --hold  take the bin's mutex and keep it until the time (-t) is up\n");
}

// Wants exactly n numbers with one comma between neighbours: for n = 4, "1,0,0,0" passes, while
// "1,0,0" and "1,0,0,0," fail. Numbers read before a fault have already been stored in out.
bool parseFloats(const char* text, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        out[i] = std::strtof(text, &end);
        if (end == text) return false;
        text = end;
        if (i + 1 < n) {
            if (*text != ',') return false;
            ++text;
        }
    }
    return *text == '\0';
}

bool parseInt(const char* text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (end == text || *end) return false;
    out = int(v);
    return true;
}

// Stores the result even when it returns false, so the caller must not use out after a failure.
bool parseDouble(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && !*end;
}

// Carries whole seconds out of the nanoseconds: 995000000 plus 10000000 becomes one more second
// and 5000000. Expects ns not to be negative, as a negative total would leave tv_nsec out of
// range.
timespec addNs(timespec t, long long ns) {
    long long total = t.tv_nsec + ns;
    t.tv_sec += time_t(total / 1000000000LL);
    t.tv_nsec = long(total % 1000000000LL);
    return t;
}

// Uses the monotonic clock, so setting the system time does not disturb it. The nanosecond part
// may be negative and still adds up: from 1.9 to 2.1 gives 1 - 0.8 = 0.2.
double secondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    // A value of -1 in frames, and in seconds below, means the option was not given; the defaults
    // are settled after the arguments are read.
    int device = 0, bin = 0, station = 0, frames = -1, units = kTrakCentimeters;
    double rate = 100.0, seconds = -1.0;
    float pose[6] = {}, step[6] = {}, quat[4] = {1, 0, 0, 0};
    std::string descriptor = "trakpub";
    bool hold = false, verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (a == "--hold") {
            hold = true;
            continue;
        }
        if (a == "--verbose") {
            verbose = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            usage();
            return 0;
        }
        if (!v)
            ok = false;
        else if (a == "-d")
            ok = parseInt(v, device) && device >= 0 && device < kTrakDevices;
        else if (a == "-b")
            ok = parseInt(v, bin) && bin >= 0 && bin < kTrakBins;
        else if (a == "-s")
            ok = parseInt(v, station) && station >= 0 && station < kTrakStations;
        else if (a == "-r")
            ok = parseDouble(v, rate) && rate > 0.0 && rate <= 100000.0;
        else if (a == "-n")
            ok = parseInt(v, frames) && frames >= 0;
        else if (a == "-t")
            ok = parseDouble(v, seconds) && seconds >= 0.0;
        else if (a == "-p")
            ok = parseFloats(v, pose, 6);
        else if (a == "-v")
            ok = parseFloats(v, step, 6);
        else if (a == "-q")
            ok = parseFloats(v, quat, 4);
        else if (a == "-u")
            ok = parseInt(v, units) && units >= 0 && units < 16;
        else if (a == "-D")
            descriptor = v;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "trakpub: bad argument %s\n", a.c_str());
            usage();
            return 2;
        }
        ++i;
    }
    // 100 frames apply only when neither limit was given; with -t alone, frames stays -1 and only
    // time ends the run.
    if (frames < 0 && seconds < 0.0) frames = 100;
    // Without -t a hold lasts 60 seconds, while publishing gets 1e9 seconds, which in practice
    // leaves the frame count as the limit.
    if (seconds < 0.0) seconds = hold ? 60.0 : 1e9;

    // The handler only sets the flag; the loops see it and leave in the normal way, so a mutex
    // being held is released first.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    ASyncTrakMaster master(device, bin + 1);
    // Opened with bin + 1 and then switched to the bin itself; any other answer from CurrentBin
    // counts as a failure to open.
    if (!master.Open() || master.CurrentBin(bin) != bin) {
        std::fprintf(stderr, "trakpub: cannot open device %d bin %d\n", device, bin);
        return 1;
    }
    // The description of the bin is written in one go under the mutex, before the first frame is
    // published.
    if (master.Secure(ASyncTrak::kLongestWaitMs)) {
        master.SetDescriptor(descriptor.c_str());
        master.SetSampleRate(rate);
        master.SetUnits(unsigned(units));
        master.SetComponents(kTrakPosition | kTrakEuler | kTrakQuaternion);
        // One bit per station: station 3 gives 0x8.
        master.SetStationMask(1u << station);
        master.Release();
    }

    timespec start{};
    // Taken after the setup, so the wait for the mutex above does not use up the -t time.
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (hold) {
        if (!master.Secure(ASyncTrak::kLongestWaitMs)) {
            std::fprintf(stderr, "trakpub: cannot take the mutex\n");
            return 1;
        }
        std::printf("holding device %d bin %d\n", device, bin);
        // Flushed so that a program waiting for this line learns that the mutex is now held.
        std::fflush(stdout);
        while (!g_stop && secondsSince(start) < seconds) ASyncTrakNap(10);
        master.Release();
        return 0;
    }

    // 100 Hz gives 10000000 ns. The limits on -r keep this between a division by zero and a period
    // of no less than 10000 ns.
    const long long periodNs = (long long)(1e9 / rate);
    timespec next = start;
    unsigned published = 0, skipped = 0;
    // k counts attempts, not published frames: with -n 100 and 3 skipped, 97 are published. A
    // negative frames leaves only the time and the signals to end the loop.
    for (unsigned k = 1; !g_stop && (frames < 0 || k <= unsigned(frames)); ++k) {
        if (secondsSince(start) >= seconds) break;
        if (master.Secure(20)) {
            // The pose follows the bin's own count, not k, so a skipped attempt makes no jump in
            // it. With x at 10, a step of 0.5 and a count of 4, x is 12.
            const unsigned count = master.Count() + 1;
            vctr6 v{pose[0] + float(count) * step[0], pose[1] + float(count) * step[1],
                    pose[2] + float(count) * step[2], pose[3] + float(count) * step[3],
                    pose[4] + float(count) * step[4], pose[5] + float(count) * step[5]};
            master.Set(station, v);
            master.Set(station, quaternion{quat[0], quat[1], quat[2], quat[3]});
            // Comes after both Set calls and before Release, so a reader that secures the bin does
            // not meet a half-written pose.
            master.Publish(0);
            master.Release();
            // "ready" once a reader finds the first frame in the bin
            if (++published == 1) {
                std::printf("ready device %d bin %d\n", device, bin);
                std::fflush(stdout);
            }
            if (verbose) std::printf("frame %u\n", count);
        } else {
            // The frame is dropped, not retried; the next attempt keeps its place in the
            // timetable.
            ++skipped;
        }
        // Built on the previous deadline, not on the present time, so the work in each pass does
        // not slow the rate. After a delay the deadlines already past return at once until the
        // loop has caught up.
        next = addNs(next, periodNs);
        // The deadline is absolute, so a sleep cut short by a signal can be repeated with the same
        // value; when that signal set g_stop, the wait ends instead.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR &&
               !g_stop) {
        }
    }
    std::printf("published %u skipped %u\n", published, skipped);
    return 0;
}
