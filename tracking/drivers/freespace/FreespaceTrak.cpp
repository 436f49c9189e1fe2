/*
 * Reads the orientation of one device through a vendor library bound at run time. Open only notes
 * the device number; Boot loads the library if needed, opens the device and starts its motion
 * messages, and Read then waits for a message that TakeMessage can turn into the sample of station
 * 0. The trackers of a process share one library state, and each closes its own device in its
 * destructor.
 */
#include "FreespaceTrak.h"

#include "Geometry.h"
#include "VendorLibrary.h"

#include <chrono>
#include <cstdio>
#include <mutex>

// Entry points of the library, with types taken from its header so that calls are checked against
// the real signatures.
struct FreespaceTrak::Api {
    decltype(&freespace_init) init = nullptr;
    decltype(&freespace_version) version = nullptr;
    decltype(&freespace_getDeviceList) getDeviceList = nullptr;
    decltype(&freespace_openDevice) openDevice = nullptr;
    decltype(&freespace_closeDevice) closeDevice = nullptr;
    decltype(&freespace_send) send = nullptr;
    decltype(&freespace_read) read = nullptr;
    decltype(&freespace_decode_message) decode = nullptr;
    decltype(&freespace_encodeDataMotionControl) encodeMotionControl = nullptr;
    decltype(&freespace_getDeviceInfo) getDeviceInfo = nullptr;

    bool Bind(const VendorLibrary& lib) {
        // Binding stops at the first missing name and leaves the later pointers null, so the table
        // may be used only after a true result.
        return lib.Bind(init, "freespace_init") && lib.Bind(version, "freespace_version") &&
               lib.Bind(getDeviceList, "freespace_getDeviceList") &&
               lib.Bind(openDevice, "freespace_openDevice") &&
               lib.Bind(closeDevice, "freespace_closeDevice") && lib.Bind(send, "freespace_send") &&
               lib.Bind(read, "freespace_read") && lib.Bind(decode, "freespace_decode_message") &&
               lib.Bind(encodeMotionControl, "freespace_encodeDataMotionControl") &&
               lib.Bind(getDeviceInfo, "freespace_getDeviceInfo");
    }
};

namespace {
// The library is loaded and initialised once per process and never unloaded; loading and the
// flag that says it is done are guarded, since two servers in a process may boot at once.
struct LibraryState {
    std::mutex lock;
    // Set only after init succeeded. Until then api() answers null, and the next Boot tries the
    // whole load again.
    bool loaded = false;
    VendorLibrary library;
    FreespaceTrak::Api api;
};

LibraryState& state() {
    // Held by pointer so that no destructor runs at exit, which would close the library while a
    // tracker may still need it to release its device.
    static LibraryState* s = new LibraryState; // lives to process end, like the library
    return *s;
}

// A message that cannot be encoded is not sent and gives FREESPACE_SUCCESS; encoded is what tells
// that case from a real send.
int sendMotionControl(FreespaceTrak::Api* api, FreespaceDeviceId id, uint8_t a, uint8_t b,
                      uint8_t c, uint8_t d, uint8_t e, bool* encoded) {
    freespace_DataMotionControl m{a, b, c, d, e};
    uint8_t buf[kFreespaceMessageSize];
    const int n = api->encodeMotionControl(&m, buf, int(sizeof buf));
    *encoded = n > 0;
    return n > 0 ? api->send(id, buf, n) : FREESPACE_SUCCESS;
}
} // namespace

FreespaceTrak::Api* FreespaceTrak::api() {
    LibraryState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    // The pointer may be used after the lock is released: the state is never freed, and loaded
    // never goes back to false.
    return s.loaded ? &s.api : nullptr;
}

FreespaceTrak::FreespaceTrak() {
    deviceCode_ = 15;
    // The device type sits in the upper 16 bits: 15 << 16 is 0xF0000.
    modelWord_ = 15 << 16;
    stationMask_ = 1;
    availableStations_ = 1;
    maxStations_ = 1;
    // Bits as TakeMessage tests them: 2 for the angles plus 4 for the quaternion, with position
    // (1) off.
    components_ = 6;
    deviceRate_ = 125;
    name_ = ModelName(37);
}

FreespaceTrak::~FreespaceTrak() {
    if (open_) {
        open_ = false;
        if (Api* a = api()) {
            bool encoded = false;
            // Must go out while the device is still open. Its result is ignored, since the device
            // is closed either way.
            sendMotionControl(a, deviceId_, 0, 0, 0, 1, 0, &encoded);
            a->closeDevice(deviceId_);
        }
    }
}

int FreespaceTrak::Open(int port, int) {
    // The number counts from 1 and is not checked here, so a wrong one shows up only in Boot.
    deviceNumber_ = port;
    return 1;
}

// Gives 1 on success, 0 when no device number was set, and a different negative code for each step
// that fails, with the reason in the failure text.
int FreespaceTrak::Boot(int) {
    if (deviceNumber_ < 1) return 0;
    LibraryState& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (!s.loaded) {
            if (!s.library.Load(kLibraryName) || !s.api.Bind(s.library)) {
                // Also reached when the library loaded but lacks an entry point; unloading lets a
                // later Boot start afresh.
                s.library.Unload();
                setFailureText("%s: %s", "Freespace DLL failed to load", kLibraryName);
                open_ = false;
                return -7;
            }
            setFailureText("Freespace DLL version: %s", s.api.version());
            if (s.api.init() != FREESPACE_SUCCESS) {
                setFailureText("%s: %s", "Failed initialization", kLibraryName);
                open_ = false;
                return -8;
            }
            s.loaded = true;
        }
    }
    // Used without the lock: loaded is true by now, so no other Boot rewrites the pointers.
    Api* a = &s.api;
    FreespaceDeviceId list[kFreespaceMaxDevices];
    int count = 0;
    // A failed listing counts as an empty one, so it ends in the -12 below.
    if (a->getDeviceList(list, kFreespaceMaxDevices, &count) != FREESPACE_SUCCESS) count = 0;
    if (deviceNumber_ > count) {
        setFailureText("Port not enumerated in device list");
        return -12;
    }
    // Device 1 is list[0]. The checks above keep the index from being negative or past the count.
    deviceId_ = list[deviceNumber_ - 1];
    if (a->openDevice(deviceId_) != FREESPACE_SUCCESS) {
        setFailureText("Enumerated device will not open");
        open_ = false;
        return -13;
    }
    // Set before the steps that can still fail, so that the destructor closes the device after
    // those failures too.
    open_ = true;
    bool encoded = false;
    if (sendMotionControl(a, deviceId_, 0, 1, 1, 0, 0, &encoded) != FREESPACE_SUCCESS && encoded) {
        setFailureText("No response");
        return -1;
    }
    if (AllocateStations(1)) {
        booted_ = 1;
        return 1;
    }
    booted_ = 0;
    setFailureText("Failed storage allocation");
    return -9;
}

int FreespaceTrak::DeviceStatus(char* buf, int len) {
    if (!buf || len <= 0) return 1;
    FreespaceDeviceInfo info{};
    Api* a = api();
    if (a && open_ && a->getDeviceInfo(deviceId_, &info) == FREESPACE_SUCCESS)
        std::snprintf(buf, size_t(len), "Device = %s Vendor ID = 0x%x (%d) Product ID = 0x%x (%d)",
                      info.name ? info.name : "", info.vendor, info.vendor, info.product,
                      info.product);
    else
        std::snprintf(buf, size_t(len), "No Freespace device found");
    return 1;
}

bool FreespaceTrak::TakeMessage(const freespace_message& m) {
    // False tells Read to go on waiting. The check for empty samples_ guards the writes to entry 0
    // below.
    if (m.messageType != kFreespaceOrientationType || samples_.empty()) return false;
    const auto& o = m.orientation;
    // The parts are fixed-point numbers with 16384 standing for 1.0, so 8192 becomes 0.5. The sign
    // of x is turned as well.
    quaternion q{o.w / 16384.0f, -o.x / 16384.0f, o.y / 16384.0f, o.z / 16384.0f};
    const vctr6 offset = OffsetCopy(0);
    // The message used here carries orientation only, so the position comes from the station's
    // offset. This copies the offset's angles too, so it must precede the angle writes below.
    if (components_ & 1) samples_[0] = offset;
    if (components_ & 4) quaternions_[0] = q;
    if (!(components_ & 2)) return true;
    quaternion n = q;
    const euler e = n.ToEuler();
    vctr6& s = samples_[0];
    s.yaw = e.yaw, s.pitch = e.pitch, s.roll = e.roll;
    bool added = false;
    if (offset.roll != 0) s.roll += offset.roll, added = true;
    if (offset.pitch != 0) s.pitch += offset.pitch, added = true;
    if (offset.yaw != 0) s.yaw += offset.yaw, added = true;
    // The offset was added to the angles alone, so the quaternion is rebuilt to agree with them.
    // With no angle offset, the one from the device stays as it came.
    if (added) quaternions_[0] = QuaternionFromEuler(vctr3{s.yaw, s.pitch, s.roll});
    return true;
}

int FreespaceTrak::Read(double* time) {
    Api* a = api();
    if (!a || !open_) return 0;
    // Messages of other types are skipped, but the whole wait is bounded and ends on a stop
    // request, so a device that sends nothing useful cannot hold the sampling thread.
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole call, so skipped messages do not extend it.
    const auto end = Clock::now() + std::chrono::milliseconds(kReadBudgetMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || Pause(0)) return 0;
        uint8_t buf[kFreespaceMessageSize];
        int length = 0;
        const int rc =
            a->read(deviceId_, buf, int(sizeof buf), unsigned(left < 50 ? left : 50), &length);
        // Stamped right after the read returns, before decoding. It is also written when the read
        // timed out or failed, so the time counts only if the result is 1.
        if (time) *time = ElapsedSeconds();
        // A quiet slice is normal and the wait goes on, while another read error ends the call
        // without a sample.
        if (rc == FREESPACE_ERROR_TIMEOUT) continue;
        if (rc != FREESPACE_SUCCESS) return 0;
        freespace_message m;
        const int err = a->decode(buf, length, &m, 0);
        if (err != FREESPACE_SUCCESS) {
            std::printf("Error decoding message: %d\n", err);
            return 0;
        }
        if (TakeMessage(m)) return 1;
    }
}
