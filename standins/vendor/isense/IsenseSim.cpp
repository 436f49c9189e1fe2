// Stand-in of the inertial tracker library. VK_ISENSE_SIM sets the simulated tracker:
// "model=N" (the vendor's tracker model, 1 by default), "kbits=K" (reported link speed; 0 makes
// the driver test the port), and the faults "vanish=K" (tracking data fails after K reads) and
// "noinfo" (the tracker configuration cannot be read). Ports of 1000 and up receive the records
// that another host sends over UDP; only the loopback address is bound.
#include "IsenseApi.h"
#include "SimSettings.h"

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Keeps a fast sender from holding ISD_GetTrackingData, and the lock it owns, in its receive loop.
constexpr int kMaxDatagramsPerRead = 64;

// One slot of Sim::trackers; its handle is the slot index plus 1.
struct Tracker {
    bool open = false;
    int port = 0;
    // Owned by the slot. A value of 0 or more also marks a tracker fed over UDP, and the entry
    // points branch on that.
    int udp = -1;
    long reads = 0;
    ISD_STATION_INFO_TYPE stations[kIsdMaxStations] = {};
    // The last whole record received over UDP, all zero until one arrives.
    ISD_TRACKING_DATA_TYPE last = {};
    Clock::time_point start;
};

struct Sim {
    std::mutex lock;
    bool present;
    uint32_t model;
    float kbits;
    long vanish;
    bool noinfo;
    Tracker trackers[4];

    Sim() { load(); }
    // The settings are read again at each open.
    void load() {
        // The settings are shared by all four slots, so a new open also changes what trackers
        // already open report.
        vkvendor::SimSettings s("VK_ISENSE_SIM");
        present = s.Present();
        model = uint32_t(s.Number("model", 1));
        kbits = float(s.Number("kbits", 115));
        vanish = s.Number("vanish", -1);
        noinfo = s.Number("noinfo", 0) != 0;
    }
    // Gives null for a handle outside 1 to 4 and for a closed slot. The caller holds the lock, as
    // it does for fillInfo.
    Tracker* find(ISD_TRACKER_HANDLE h) {
        return h >= 1 && h <= 4 && trackers[h - 1].open ? &trackers[h - 1] : nullptr;
    }
};

Sim& sim() {
    static Sim s;
    return s;
}

void fillInfo(const Tracker& t, ISD_TRACKER_INFO_TYPE* info) {
    std::memset(info, 0, sizeof *info);
    info->LibVersion = 4.08f;
    info->TrackerModel = sim().model;
    info->TrackerType = sim().model <= 3 ? 1 : 2;
    info->Port = uint32_t(t.port);
    info->RecordsPerSec = 120;
    // A UDP tracker has no serial link, so its speed is reported as 0 whatever "kbits" says.
    info->KBitsPerSec = t.udp >= 0 ? 0.0f : sim().kbits;
    info->SyncRate = 0;
    info->Interface = t.udp >= 0 ? 3 : 1;
}

} // namespace

extern "C" {

// Returns the handle, 0 when no simulated tracker is configured, or -1 when all four slots are
// taken or the UDP port cannot be bound. Ports of 1000 and up work without VK_ISENSE_SIM.
ISD_TRACKER_HANDLE ISD_OpenTracker(IsdWindow, int32_t port, IsdBool, IsdBool) {
    std::lock_guard<std::mutex> hold(sim().lock);
    sim().load();
    if (port < 1000 && !sim().present) return 0;
    for (int i = 0; i < 4; ++i) {
        Tracker& t = sim().trackers[i];
        if (t.open) continue;
        // Starts the slot afresh, which also drops the descriptor number left behind by an open
        // whose bind failed.
        t = Tracker{};
        if (port >= 1000) {
            t.udp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (t.udp < 0 || bind(t.udp, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                if (t.udp >= 0) close(t.udp);
                return -1;
            }
        }
        // Set only after the socket is bound, so a failed open leaves the slot free and find()
        // refuses it.
        t.open = true;
        t.port = port;
        t.start = Clock::now();
        for (int s = 0; s < kIsdMaxStations; ++s) {
            t.stations[s].ID = uint32_t(s + 1);
            // Only station 1 starts switched on.
            t.stations[s].State = s == 0;
            t.stations[s].AngleFormat = kIsdAngleEuler;
            t.stations[s].Sensitivity = 3;
        }
        return i + 1;
    }
    return -1;
}

IsdBool ISD_CloseTracker(ISD_TRACKER_HANDLE h) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Tracker* t = sim().find(h);
    if (!t) return 0;
    // Closed before the slot is overwritten, since the slot holds the only copy of the descriptor.
    if (t->udp >= 0) close(t->udp);
    *t = Tracker{};
    return 1;
}

IsdBool ISD_GetCommInfo(ISD_TRACKER_HANDLE h, ISD_TRACKER_INFO_TYPE* info) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Tracker* t = sim().find(h);
    if (!t || !info) return 0;
    fillInfo(*t, info);
    return 1;
}

IsdBool ISD_GetTrackerConfig(ISD_TRACKER_HANDLE h, ISD_TRACKER_INFO_TYPE* info, IsdBool) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Tracker* t = sim().find(h);
    // A UDP tracker has no configuration to read, and "noinfo" gives the same failure;
    // ISD_GetCommInfo still answers in both cases.
    if (!t || !info || sim().noinfo || t->udp >= 0) return 0;
    fillInfo(*t, info);
    return 1;
}

IsdBool ISD_GetStationConfig(ISD_TRACKER_HANDLE h, ISD_STATION_INFO_TYPE* info, uint16_t station,
                             IsdBool) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Tracker* t = sim().find(h);
    if (!t || !info || station < 1 || station > kIsdMaxStations) return 0;
    *info = t->stations[station - 1];
    return 1;
}

IsdBool ISD_SetStationConfig(ISD_TRACKER_HANDLE h, ISD_STATION_INFO_TYPE* info, uint16_t station,
                             IsdBool) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Tracker* t = sim().find(h);
    if (!t || !info || station < 1 || station > kIsdMaxStations) return 0;
    // Checked before the copy, so a refused call leaves the station as it was. The other fields
    // are stored unchecked and come back from ISD_GetStationConfig.
    if (info->Enhancement > 2 || info->Sensitivity > 4 || info->Compass > 2) return 0;
    t->stations[station - 1] = *info;
    return 1;
}

IsdBool ISD_GetTrackingData(ISD_TRACKER_HANDLE h, ISD_TRACKING_DATA_TYPE* data) {
    std::lock_guard<std::mutex> hold(sim().lock);
    Tracker* t = sim().find(h);
    if (!t || !data) return 0;
    // Counts successful reads since this open, so closing and opening again gives a fresh
    // allowance.
    if (sim().vanish >= 0 && t->reads >= sim().vanish) return 0;
    ++t->reads;
    if (t->udp >= 0) {
        // The newest whole record sent to the port; a bounded number taken per call.
        ISD_TRACKING_DATA_TYPE in;
        for (int i = 0; i < kMaxDatagramsPerRead; ++i) {
            // MSG_TRUNC makes recv return the real length of the datagram, so one of 4000 bytes
            // gives 4000 and not the buffer size, and fails the size test below. The socket does
            // not block, so an empty queue ends the loop.
            const ssize_t n = recv(t->udp, &in, sizeof in, MSG_TRUNC);
            if (n < 0) break;
            // Each whole record replaces the one before, so the newest one read wins. If none
            // came, the previous record is returned again.
            if (size_t(n) == sizeof in) t->last = in;
        }
        *data = t->last;
        return 1;
    }
    // Station 1 turns at 30 degrees a second, pitching and rolling a little.
    const double s = std::chrono::duration<double>(Clock::now() - t->start).count();
    std::memset(data, 0, sizeof *data);
    ISD_STATION_DATA_TYPE& st = data->Station[0];
    st.TrackingStatus = 1;
    st.NewData = 1;
    // Wraps the yaw into -180 to 180: after 7 seconds 210 + 180 = 390, the remainder is 30, and
    // the result is -150.
    st.Euler[0] = float(std::fmod(30.0 * s + 180.0, 360.0) - 180.0);
    st.Euler[1] = float(10.0 * std::sin(s));
    st.Euler[2] = float(5.0 * std::cos(s));
    // Degrees to radians and halved in one step: a yaw of 90 gives 0.785, so w and z are both
    // about 0.707.
    const double half = st.Euler[0] * 3.14159265358979 / 360.0;
    st.Quaternion[0] = float(std::cos(half));
    st.Quaternion[3] = float(std::sin(half));
    st.FrameCount = uint32_t(t->reads);
    return 1;
}

// The lock covers only the checks and the creation of the socket; the send runs without it. The
// handle only has to be open, and the record goes to a tracker opened on that port of this host.
IsdBool ISD_UdpBroadcastData(ISD_TRACKER_HANDLE h, uint32_t port, ISD_TRACKING_DATA_TYPE* data,
                             float*) {
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(sim().lock);
        if (!sim().find(h) || !data || port > 65535) return 0;
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t n = sendto(fd, data, sizeof *data, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
    // Succeeds only when the whole record went out as one datagram, the only size the receiving
    // side keeps.
    return n == ssize_t(sizeof *data);
}
}
