// trakpeek: prints the state of a tracking bin and, with -f, follows its frames.
#include "ASyncTrakFunctions.h"
#include "ASyncTrakSlave.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr, "usage: trakpeek [-d DEVICE] [-b BIN] [-f FRAMES] [-w MS] [--stats]\n"
                         "  -f  follow that many frames, waiting at most -w ms (1000) for each\n"
                         "  --stats  after following: frames seen, their rate and the gaps in\n"
                         "           the frame count\n");
}

// Base 0 lets the prefix choose: "0x10" is 16 and "010" is 8. Empty text or trailing characters
// fail, and out then keeps its old value.
bool parseInt(const char* text, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (end == text || *end) return false;
    out = int(v);
    return true;
}

// Called between Secure and Release, so that both reads come from the same frame.
void printStation(const ASyncTrakSlave& r, int s) {
    vctr6 v;
    quaternion q;
    r.Get(s, v);
    r.Get(s, q);
    std::printf("station %d: %g %g %g %g %g %g quat %g %g %g %g\n", s, v.x, v.y, v.z, v.yaw,
                v.pitch, v.roll, q.w, q.x, q.y, q.z);
}

void printState(const ASyncTrakSlave& r) {
    std::printf("device %d bin %d\n", r.Id(), r.CurrentBin());
    std::printf("active %d\n", r.Active() ? 1 : 0);
    std::printf("descriptor %s\n", r.Descriptor());
    std::printf("driver %d\n", r.DeviceDriverID());
    std::printf("count %u\n", r.Count());
    std::printf("flags 0x%08X\n", r.Flags());
    std::printf("components %u\n", r.Components());
    std::printf("units %u (%s)\n", r.Units(), UnitsString(r.Units(), true));
    std::printf("sample_rate %g\n", r.SampleRate());
    std::printf("station_mask 0x%08X\n", r.StationMask());
    std::printf("time_in %.6f time_out %.6f\n", r.TimeIn(), r.TimeOut());
    std::printf("digi_state 0x%X\n", r.DigiState());
    // Bit s of the mask stands for station s: a mask of 0x5 prints stations 0 and 2.
    for (int s = 0; s < kTrakStations; ++s)
        if (r.StationMask() & (1u << s)) printStation(r, s);
}

} // namespace

int main(int argc, char** argv) {
    int device = 0, bin = 0, frames = 0, waitMs = 1000;
    bool stats = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--stats") {
            stats = true;
            continue;
        }
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = v != nullptr;
        // Comes before the test for a missing value, so that -h works as the last argument.
        if (a == "-h" || a == "--help") {
            usage();
            return 0;
        }
        if (!ok) {
        } else if (a == "-d")
            ok = parseInt(v, device) && device >= 0 && device < kTrakDevices;
        else if (a == "-b")
            ok = parseInt(v, bin) && bin >= 0 && bin < kTrakBins;
        else if (a == "-f")
            ok = parseInt(v, frames) && frames >= 0;
        else if (a == "-w")
            ok = parseInt(v, waitMs) && waitMs >= 0;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "trakpeek: bad argument %s\n", a.c_str());
            usage();
            return 2;
        }
        // Steps over the value just used; --stats takes none and has already continued the loop.
        ++i;
    }
    ASyncTrakSlave reader(device, bin + 1);
    // The constructor is given bin + 1, then the bin itself is selected: for -b 3 it gets 4, and
    // CurrentBin(3) has to answer 3.
    if (!reader.Open() || reader.CurrentBin(bin) != bin) {
        std::fprintf(stderr, "trakpeek: cannot open device %d bin %d\n", device, bin);
        return 1;
    }
    ASyncConsoleTitle(
        ("trakpeek device " + std::to_string(device) + " bin " + std::to_string(bin)).c_str());
    // A bin that cannot be secured in time only prints "busy"; following its frames is still
    // tried.
    if (reader.Secure(waitMs)) {
        printState(reader);
        reader.Release();
    } else {
        std::printf("busy\n");
    }
    // Following starts after this count, so the frame already in the bin is not one of the -f
    // frames.
    unsigned last = reader.Count();
    // --stats: frames seen, the first and last frame's publish time, missed frame numbers
    int seen = 0;
    unsigned long long gaps = 0;
    double firstTime = 0, lastTime = 0;
    for (int n = 0; n < frames; ++n) {
        if (!reader.WaitForNextData(last, waitMs)) {
            // A count below the last one is a restart, not a timeout. The new count becomes the
            // base, and --n gives the pass back so that it does not use up one of the requested
            // frames.
            if (reader.Count() < last) { // the writer started again
                last = reader.Count();
                --n;
                continue;
            }
            std::printf("timeout after %d frames\n", n);
            // Leaves before the statistics, so --stats prints nothing after a timeout.
            return 1;
        }
        // This pass is used up, but last stays as it was, so a frame missed here can still be read
        // on the next pass or be counted as a gap.
        if (!reader.Secure(waitMs)) continue;
        const unsigned count = reader.Count();
        // After frame 5, a count of 8 adds 2, for frames 6 and 7. The first frame seen is left out
        // because nothing was followed before it.
        if (seen > 0 && count > last + 1) gaps += count - last - 1;
        lastTime = reader.TimeOut();
        if (seen++ == 0) firstTime = lastTime;
        last = count;
        std::printf("frame %u\n", last);
        for (int s = 0; s < kTrakStations; ++s)
            if (reader.StationMask() & (1u << s)) printStation(reader, s);
        reader.Release();
        std::fflush(stdout);
    }
    if (stats) {
        const double span = lastTime - firstTime;
        std::printf("frames %d\n", seen);
        // The seen frames enclose one interval fewer: 101 frames over 1 second give 100. One
        // frame, or a span of zero, gives 0 rather than a division by zero.
        std::printf("rate %.2f\n", seen > 1 && span > 0 ? (seen - 1) / span : 0.0);
        std::printf("gaps %llu\n", gaps);
    }
    return 0;
}
