/*
 * Drives a tracker through a vendor library bound at run time and publishes its first station as
 * Euler angles or a quaternion. For ports below kFirstUdpPort openTracker asks the library
 * directly; for the others it first waits for data on the listener, so it can succeed without a
 * handle, and Read keeps trying. Boot picks rate, components and stations by model, Poll keeps the
 * pace, and Read fetches a record for TakeData to convert. SetProtocol and Boot call each other,
 * and filterNibble_ ends the recursion.
 */
#include "InterSense.h"

#include "Geometry.h"
#include "VendorLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// The pointer types come from the vendor header through decltype, which needs no link to the
// library itself. Bind stops at the first missing symbol and may leave the table half filled, so
// api() hands it out only after a full success.
struct InterSense::Api {
    decltype(&ISD_OpenTracker) openTracker = nullptr;
    decltype(&ISD_CloseTracker) closeTracker = nullptr;
    decltype(&ISD_GetCommInfo) getCommInfo = nullptr;
    decltype(&ISD_GetTrackerConfig) getTrackerConfig = nullptr;
    decltype(&ISD_GetStationConfig) getStationConfig = nullptr;
    decltype(&ISD_SetStationConfig) setStationConfig = nullptr;
    decltype(&ISD_GetTrackingData) getTrackingData = nullptr;
    decltype(&ISD_UdpBroadcastData) udpBroadcastData = nullptr;

    bool Bind(const VendorLibrary& l) {
        return l.Bind(openTracker, "ISD_OpenTracker") && l.Bind(closeTracker, "ISD_CloseTracker") &&
               l.Bind(getCommInfo, "ISD_GetCommInfo") &&
               l.Bind(getTrackerConfig, "ISD_GetTrackerConfig") &&
               l.Bind(getStationConfig, "ISD_GetStationConfig") &&
               l.Bind(setStationConfig, "ISD_SetStationConfig") &&
               l.Bind(getTrackingData, "ISD_GetTrackingData") &&
               l.Bind(udpBroadcastData, "ISD_UdpBroadcastData");
    }
};

namespace {
constexpr double kDegToRad = 0.017453292519943295;
// One count is pi / 32767 radians, so a full-scale 32767 is half a turn.
constexpr float kChannelScale = 3.14159265358979f / 32767.0f;

struct Model {
    int word, components, stations, rate;
    bool resetProtocol;
};

// Settings by the vendor's tracker model; word -1 keeps the current settings (rate -1 too).
Model modelSettings(uint32_t model) {
    switch (model) {
    case 1:
        return {14, 2, 4, 150, false};
    case 2:
        return {13, 3, 4, 180, false};
    case 3:
        // Only the rate is set for this model; word -1 makes Boot keep components and stations.
        return {-1, 0, 0, 180, false};
    case 4:
        return {15, 2, 1, 30, false};
    case 5:
    case 6:
    case 7:
    case 13:
        return {32, 2, 1, 256, false};
    case 8:
    case 9:
        return {19, 2, 1, 120, true};
    case 11:
        return {23, 2, 1, 180, true};
    case 12:
    case 14:
    case 15:
    case 16:
        return {33, 2, 1, 180, true};
    default:
        return {-1, 0, 0, -1, false};
    }
}

// The vendor's codes start at 1: 3 in kModels gives "IS-900", while 0 or a code past the end gives
// the fallback text.
const char* tableText(const char* const* texts, size_t n, uint32_t index, const char* other) {
    return index >= 1 && index <= n ? texts[index - 1] : other;
}

constexpr const char* kTypes[] = {"Precision Series", "InterTrax Series"};
constexpr const char* kModels[] = {"IS-300",       "IS-600",        "IS-900",
                                   "InterTrax1",   "InterTrax2",    "InterTrax LS",
                                   "InterTrax LC", "IntertiaCube2", "IntertiaCube2 PRO",
                                   "IS-1200",      "IntertiaCube3"};
constexpr const char* kInterfaces[] = {"RS-232",       "USB",     "UDP Ethernet",
                                       "TCP Ethernet", "IO Card", "PCMCIA"};
constexpr const char* kFilterModes[] = {"Accurate", "AccuSmooth", "Smooth"};
} // namespace

InterSense::Api* InterSense::api() {
    // Loaded once per process on first use and kept; a library that is not there is looked
    // for again on the next open.
    static std::mutex lock;
    // Allocated and not deleted, so the library stays loaded until the process ends, and trackers
    // destroyed late can still close their handles.
    static VendorLibrary* library = new VendorLibrary;
    static Api table;
    static bool loaded = false;
    std::lock_guard<std::mutex> hold(lock);
    if (!loaded) {
        loaded = library->Load(kLibraryName) && table.Bind(*library);
        // Drops a library that lacks a symbol, so the next call starts with a fresh load.
        if (!loaded) library->Unload();
    }
    return loaded ? &table : nullptr;
}

InterSense::InterSense() : data_(new ISD_TRACKING_DATA_TYPE{}) {
    maxStations_ = 1;
    deviceRate_ = 120;
    components_ = 2;
    modelWord_ = 18;
    name_ = ModelName(18);
    deviceCode_ = 0x600;
}

InterSense::~InterSense() {
    // The base destructor can no longer reach this override, so the handle is given back here.
    InterSense::Close();
    listener_.Close();
}

// True means the port was accepted, not that a tracker is there: on a network port handle_ may
// still be 0 until data arrives. Callers must check handle_ before using it.
bool InterSense::openTracker(int p) {
    Api* a = api();
    if (!a) return false;
    ISD_TRACKER_INFO_TYPE info{};
    // A handle that still answers is kept, which makes repeated calls from Boot and Read cheap.
    if (handle_ > 0 && a->getCommInfo(handle_, &info)) return true;
    if (p < kFirstUdpPort) {
        listener_.Close();
        handle_ = a->openTracker(nullptr, p, 0, 0);
        if (handle_ <= 0) return false;
    } else {
        // Reopened only when the port differs. Closing the listener sets its port to -1, so after
        // a failed library open the next call listens again.
        if (listener_.Port() != p) listener_.Open(p);
        if (listener_.IsOpen() && listener_.Drain() > 0) {
            // Closed first, so that the library alone receives the datagrams from here on.
            listener_.Close();
            handle_ = a->openTracker(nullptr, p, 0, 0);
        }
    }
    port_ = p;
    return true;
}

int InterSense::Open(int port, int) {
    return openTracker(port) ? 1 : -4;
}

int InterSense::Close() {
    if (handle_ >= 0) {
        if (handle_ > 0)
            if (Api* a = api()) a->closeTracker(handle_);
        handle_ = 0;
        port_ = 0;
    }
    return 1;
}

int InterSense::Boot(int) {
    booted_ = 0;
    if (!openTracker(port_)) return 0;
    Api* a = api();
    ISD_TRACKER_INFO_TYPE info{};
    uint32_t model = 0;
    if (handle_ > 0 && a->getTrackerConfig(handle_, &info, 0)) {
        model = info.TrackerModel;
    } else {
        if (port_ < kFirstUdpPort) return -13;
        // A network tracker that has sent nothing yet is booted as model 8: one station, Euler
        // angles, 120 records a second.
        model = 8;
    }
    const Model m = modelSettings(model);
    if (m.word >= 0) {
        modelWord_ = m.word;
        components_ = unsigned(m.components);
        maxStations_ = m.stations;
    }
    if (m.rate >= 0) deviceRate_ = m.rate;
    // The default filter settings, keeping the filter mode chosen by an earlier protocol
    if (m.resetProtocol) SetProtocol(filterNibble_ << 4);
    name_ = ModelName(modelWord_);
    for (uint16_t s = 1; s <= 8 && handle_ > 0; ++s) {
        ISD_STATION_INFO_TYPE cfg{};
        a->getStationConfig(handle_, &cfg, s, 0);
    }
    // Whole milliseconds, at least 1: a rate of 120 gives 8 and 180 gives 5. Without a positive
    // rate the period is 10.
    periodMs_ = deviceRate_ > 0 ? std::max(1, 1000 / deviceRate_) : 10;
    nextTick_ = std::chrono::steady_clock::now();
    // Keeps the top twelve bits and replaces the rest: 0x600 becomes 0x100602.
    deviceCode_ = ((0x602u) | (deviceCode_ & 0xFFF00000u & ~0x000F0000u)) | 0x100000u;
    for (int i = 0; i < 6; ++i)
        channels_[i].scale = (i == 1 || i == 2) ? -kChannelScale : kChannelScale;
    if (!AllocateStations(unsigned(maxStations_))) return 0;
    booted_ = 1;
    return 1;
}

bool InterSense::waitTick() {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    const auto period = std::chrono::milliseconds(periodMs_);
    // Ticks lie on a fixed grid, so small delays are made up. With a period of 8 ms and a tick due
    // at 100, a call at 103 does not wait and the next tick is 108; a call at 117 would restart
    // the grid at 117.
    if (nextTick_ + 2 * period < now) nextTick_ = now; // fell behind: start again from now
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick_ - now);
    nextTick_ += period;
    if (wait.count() > 0) return Pause(int(wait.count()));
    return Pause(0);
}

void InterSense::Poll() {
    waitTick();
}

// Only the first station is used. Yaw and pitch change sign and degrees become radians: an
// Euler[0] of 90 gives a yaw of -1.5708. Nothing is written before the stations are allocated.
void InterSense::TakeData(const ISD_TRACKING_DATA_TYPE& d) {
    if (samples_.empty()) return;
    const ISD_STATION_DATA_TYPE& st = d.Station[0];
    if (components_ & 2) {
        vctr6& s = samples_[0];
        s.yaw = float(-st.Euler[0] * kDegToRad);
        s.pitch = float(-st.Euler[1] * kDegToRad);
        s.roll = float(st.Euler[2] * kDegToRad);
        // A unit quaternion with w = 1 is no rotation, so the multiplication is skipped.
        if (offset_.w < 1) {
            quaternion q = QuaternionFromEuler(vctr3{s.yaw, s.pitch, s.roll});
            QuaternionMultiply(q, offset_);
            const euler e = q.ToEuler();
            s.yaw = e.yaw, s.pitch = e.pitch, s.roll = e.roll;
        }
    }
    if (components_ & 4) {
        // The signs of the last two elements are turned to convert the vendor's axes; the offset
        // is then applied as in the Euler branch.
        quaternion q{st.Quaternion[0], st.Quaternion[1], -st.Quaternion[2], -st.Quaternion[3]};
        if (offset_.w < 1) QuaternionMultiply(q, offset_);
        quaternions_[0] = q;
    }
}

int InterSense::Read(double* time) {
    if (!data_) return 0;
    Api* a = api();
    if (!a) return 0;
    if (handle_ <= 0 && port_ >= kFirstUdpPort) {
        // Nothing is published before the first data arrives; the wait ends on a stop.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUdpWaitMs);
        // Each round pauses one period and lets openTracker look for datagrams. After kUdpWaitMs
        // the read gives up with 0, and the next one goes on waiting.
        while (handle_ <= 0) {
            if (Pause(periodMs_)) return 0;
            openTracker(port_);
            if (std::chrono::steady_clock::now() >= end) break;
        }
        if (handle_ <= 0) return 0;
    }
    if (handle_ <= 0) return 0;
    // The frame's wait is Poll's: the sampling thread polls before every read.
    if (!a->getTrackingData(handle_, data_.get())) return 0;
    if (time) *time = ElapsedSeconds();
    TakeData(*data_);
    // The sample and the time are already stored here, so a failed broadcast makes the read return
    // 0 without undoing them.
    if (broadcastPort_ > kFirstUdpPort &&
        !a->udpBroadcastData(handle_, uint32_t(broadcastPort_), data_.get(), nullptr))
        return 0;
    return 1;
}

int InterSense::Baud() {
    Api* a = api();
    ISD_TRACKER_INFO_TYPE info{};
    if (!a || handle_ <= 0 || !a->getCommInfo(handle_, &info)) return 0;
    // The library has no measured rate yet, so a hundred records are fetched before asking again.
    // They go into data_ but not through TakeData, so they are not published. If the rate is still
    // 0, 38.4 is assumed, giving 38400.
    if (info.KBitsPerSec == 0) {
        std::printf("\nsizeof(ISD_TRACKING_DATA_TYPE) = %d", int(sizeof(ISD_TRACKING_DATA_TYPE)));
        std::printf("\nTesting port ");
        for (int i = 0; i < 100; ++i) {
            std::printf(".");
            a->getTrackingData(handle_, data_.get());
        }
        std::printf("*\n");
        a->getCommInfo(handle_, &info);
        std::printf("\nKBitsPerSec:\t%f", double(info.KBitsPerSec));
        std::printf("\nRecordsPerSec:\t%u", info.RecordsPerSec);
        std::printf("\nSyncRate:\t%f", double(info.SyncRate));
        std::fflush(stdout);
        if (info.KBitsPerSec == 0) info.KBitsPerSec = 38.4f;
    }
    // Rounded because a float can lie just below the true rate: 115.2f times 1000 would be cut to
    // 115199.
    return int(std::lround(info.KBitsPerSec * 1000.0));
}

unsigned InterSense::SetComponents(unsigned mask) {
    // Euler angles win over the quaternion: a mask of 6 becomes 2.
    if (mask & 2) mask &= ~4u;
    components_ = mask;
    Api* a = api();
    if (a && handle_ > 0) {
        ISD_STATION_INFO_TYPE cfg{};
        // Read first, so that writing the configuration back changes only the angle format.
        a->getStationConfig(handle_, &cfg, 1, 0);
        cfg.AngleFormat = (mask & 4) ? kIsdAngleQuaternion : kIsdAngleEuler;
        a->setStationConfig(handle_, &cfg, 1, 0);
    }
    return components_;
}

// Bits 0-3 hold the enhancement mode, 4-7 the filter nibble, 8-15 the sensitivity and 16-23 the
// compass. For 0x040312 these are 2, 1, 3 and 4. A negative result names the failed step; by then
// a new nibble has already been stored and Boot has run.
int InterSense::SetProtocol(int word) {
    const int nibble = (word >> 4) & 0xF;
    if (nibble != filterNibble_) {
        // Stored before Boot, whose own call of SetProtocol would otherwise see a change again and
        // recurse.
        filterNibble_ = nibble;
        Boot(0);
    }
    Api* a = api();
    const bool open = a && handle_ > 0;
    ISD_STATION_INFO_TYPE cfg{};
    if (open && !a->getStationConfig(handle_, &cfg, 1, 0)) return -14;
    const int mode = word & 0xF;
    if (mode > 2) return -21;
    cfg.Enhancement = uint32_t(mode);
    const int sensitivity = (word >> 8) & 0xFF;
    if (sensitivity > 4) return -22;
    // 0 keeps the tracker's present sensitivity.
    if (sensitivity) cfg.Sensitivity = uint32_t(sensitivity);
    const int compass = (word >> 16) & 0xFF;
    if ((compass & ~0x4) > 2) return -23;
    // 0 keeps the present setting, so the extra bit 4 is what allows the compass to be set to 0: 4
    // & 3 = 0.
    if (compass) cfg.Compass = uint32_t(compass & 3);
    if (open && !a->setStationConfig(handle_, &cfg, 1, 0)) return -31;
    // The mask keeps eight sensitivity bits and two compass bits, dropping the extra compass bit:
    // 0x040312 is stored as 0x312.
    protocol_ = (((word >> 8) & 0x3FF) << 8) | (filterNibble_ << 4) | mode;
    return protocol_;
}

bool InterSense::SetOffset(int station, const vctr6* offset) {
    if (!offset) return false;
    // The angles must be in radians, as in TakeData, which applies this rotation to later records.
    // The base class receives the whole offset as well.
    offset_ = QuaternionFromEuler(vctr3{offset->yaw, offset->pitch, offset->roll});
    return Tracker::SetOffset(station, offset);
}

bool InterSense::SendString(const char* text) {
    if (!text || !*text) return true;
    char* end = nullptr;
    // Base 0 also takes hexadecimal and octal: "0x1400" is 5120 and "010" is 8. Text that does not
    // start with a number turns broadcasting off, while empty text changes nothing.
    const long v = std::strtol(text, &end, 0);
    if (end == text) {
        broadcastPort_ = 0;
        return false;
    }
    broadcastPort_ = int(v);
    return true;
}

int InterSense::ProtocolString(char* buf, int len) {
    // The mode counts from 0 and tableText from 1, hence the added 1: a word of 0x312 prints "786:
    // Smooth".
    if (buf && len > 0)
        std::snprintf(buf, size_t(len), "%d: %s", protocol_,
                      tableText(kFilterModes, 3, uint32_t(protocol_ & 0xF) + 1, "Invalid"));
    return protocol_;
}

bool InterSense::ControlString(char* buf, int len) {
    if (buf && len > 0) std::snprintf(buf, size_t(len), "%d", broadcastPort_);
    return true;
}

int InterSense::DeviceStatus(char* buf, int len) {
    Api* a = api();
    ISD_TRACKER_INFO_TYPE i{};
    if (!a || handle_ <= 0 || !a->getTrackerConfig(handle_, &i, 0)) return -13;
    // A tracker that answers gives 1 even when the buffer is too small to be filled.
    if (!buf || len < 100) return 1;
    int at = std::snprintf(buf, size_t(len), "TRACKER INFO STATUS:");
    auto line = [&](const char* fmt, auto... v) {
        // Once a line is left out, at no longer moves, so all later ones are left out too and the
        // text does not resume after a gap.
        if (len - at < 80) return;
        const int n = std::snprintf(buf + at, size_t(len - at), fmt, v...);
        // snprintf returns the length it wanted, not what it wrote; the limit keeps at on the
        // terminating zero, inside the buffer.
        if (n > 0) at += std::min(n, len - at - 1);
    };
    line("\nLibVersion: \t%7.3f", double(i.LibVersion));
    line("\nTrackerType: \t%3u\t%s", i.TrackerType,
         tableText(kTypes, 2, i.TrackerType, "Unknown Type"));
    line("\nTrackerModel: \t%3u\t%s", i.TrackerModel,
         tableText(kModels, 11, i.TrackerModel, "Unknown Model"));
    line("\nPort:     \t%3u", i.Port);
    line("\nRecordsPerSec: \t%3u", i.RecordsPerSec);
    line("\nKBitsPerSec: \t%7.3f", double(i.KBitsPerSec));
    line("\nSyncState: \t%3u", i.SyncState);
    line("\nSyncRate: \t%7.3f", double(i.SyncRate));
    line("\nSyncPhase: \t%3u", i.SyncPhase);
    line("\nInterface: \t%3u\t%s", i.Interface,
         tableText(kInterfaces, 6, i.Interface, "Unknown Interface"));
    return 1;
}
