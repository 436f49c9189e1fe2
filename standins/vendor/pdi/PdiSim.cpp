// Stand-in of the magnetic tracker developer library. VK_PDI_SIM sets the simulated tracker:
// "type=T" (0 Liberty ... 5 FASTRAK), "sensors=N", for LATUS (type 2) "receptors=N" and
// "markers=N" already launched, "serial" for a serial connection, and the faults "biterr"
// (built-in test errors), "stall=K" (no new frames after K), "short" (frames cut short of the
// configured records). Without the variable no tracker is discovered. Frames come from a thread
// of the library at the frame rate set (60, 120 or 240 Hz).
#include "PDI.h"
#include "SimSettings.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// A slot is written again by the 16th frame after it, about 133 ms later at 120 Hz; that is how
// long a pointer from LastPnoPtr keeps its frame.
constexpr int kRing = 16;
constexpr int kMaxStations = 32;
// Room for sixteen items of nine floats (36 bytes) each after the header; the ring slots are sized
// from it.
constexpr int kMaxRecord = kPdiRecordHeader + 16 * 36;

int popcount(uint32_t v) {
    return __builtin_popcount(v);
}

// When each of the last frames was ready (steady clock, ns), by frame count: for benchmarks.
std::atomic<int64_t> readyTimes[256];
} // namespace

// Entries are reused every 256 frames, so the time is right only for a recent count: asking for
// frame 1 after frame 257 gives the time of frame 257.
extern "C" int64_t vkpdi_frame_ready_ns(uint32_t frameCount) {
    return readyTimes[frameCount % 256].load();
}

// State shared by the calling threads and the frame thread. The thread holds the lock while it
// makes a frame and gives it up while it waits, so callers get in between frames.
struct CPDIdev::Impl {
    // Settings of the simulation, fixed at construction.
    bool present = false;
    // Indexes the name table in WhoAmI, so it has to stay within 0..5.
    int type = 0;
    int sensors = 4;
    int receptors = 0;
    bool serial = false, biterr = false, shortFrames = false;
    // Frames each run may produce before it falls silent; negative means no limit.
    long stall = -1;

    std::mutex lock;
    bool connected = false;
    CPDIser* serialIf = nullptr;
    std::string result = "No error";
    CPDImdat list;
    // Stations the caller has enabled; a station gives records only if it is also in detected().
    uint32_t stationMap = 0;
    // Filled from bit 0 upwards without gaps, so the number of set bits is also the next free bit.
    uint32_t launched = 0; // LATUS markers
    int frameRate = PI_FRATE_120;
    bool metric = false;
    uint32_t bits = 0;
    // These own the texts whose pointers WhoAmI, WhoAmISensor and WhoAmIMarker hand out; a pointer
    // lasts until its string is written again.
    std::string whoAmI, sensorText;

    // The frame ring: the thread fills the slot after the newest one, then publishes it.
    std::vector<uint8_t> ring[kRing];
    uint32_t ringLength[kRing] = {};
    // Slot of the latest complete frame, or -1 while there is none.
    std::atomic<int> newest{-1};
    std::thread thread;
    std::condition_variable wake;
    bool running = false;
    uint32_t frameCount = 0;

    // Every count is clamped before it is used in a shift or an index. The order matters:
    // detected() reads type, sensors and launched, so the station map comes after them.
    Impl() {
        vkvendor::SimSettings s("VK_PDI_SIM");
        present = s.Present();
        type = int(std::max(0L, std::min(s.Number("type", 0), 5L)));
        sensors = int(std::max(1L, std::min(s.Number("sensors", 4), 16L)));
        receptors = int(std::max(0L, std::min(s.Number("receptors", type == 2 ? 4 : 0), 16L)));
        const long markers = std::max(0L, std::min(s.Number("markers", 1), 16L));
        serial = s.Number("serial", 0) != 0;
        biterr = s.Number("biterr", 0) != 0;
        shortFrames = s.Number("short", 0) != 0;
        stall = s.Number("stall", -1);
        // Sets bits 0 and 2, the two that CPDIbiterr::Parse puts into words.
        bits = biterr ? 0x5 : 0;
        // One bit for each marker from bit 0: three markers give 0x7.
        launched = type == 2 ? uint32_t((1u << markers) - 1) : 0;
        stationMap = detected();
        frameRate = type == 1 || type == 4 ? PI_FRATE_60 : PI_FRATE_120;
        // Sized once for the largest frame, so the slots never move in memory while a caller holds
        // a pointer into one.
        for (auto& r : ring) r.resize(size_t(kMaxStations) * kMaxRecord);
    }
    // The thread uses the members of this object, so it is joined before they go; destroying a
    // joinable std::thread would end the program.
    ~Impl() { stop(); }

    int maxStations() const { return type == 2 || type == 4 ? 16 : sensors; }
    // For type 2 the stations are the launched markers and can grow; for the others they are the
    // sensors, so four sensors give 0xF.
    uint32_t detected() const { return type == 2 ? launched : uint32_t((1u << sensors) - 1); }
    int rateHz() const {
        return frameRate == PI_FRATE_60 ? 60 : frameRate == PI_FRATE_240 ? 240 : 120;
    }

    // Bytes of one station's record under the current item list. Item numbers outside 0..12 add
    // nothing, the same rule as in fill, so the announced and written sizes agree.
    int recordSize() const {
        int n = kPdiRecordHeader;
        for (int i = 0; i < list.NumItems(); ++i) {
            const int item = list.ItemAt(i);
            n += item >= 0 && item <= 12 ? kPdiItemSize[item] : 0;
        }
        return n;
    }

    // One frame into slot (lock held).
    void fill(int slot, double t) {
        uint8_t* out = ring[slot].data();
        size_t at = 0;
        // Records are packed in ascending station order with no gap for absent ones: map 0x5 with
        // four sensors gives stations 1 and 3.
        const uint32_t active = stationMap & detected();
        for (int s = 0; s < kMaxStations; ++s) {
            if (!(active & (1u << s))) continue;
            // Map bits count from 0 but the record names stations from 1. The last field is the
            // record size less 8 bytes.
            PDIRecordHeader h{{'L', 'Y'}, uint8_t(s + 1), 'P', 0, 0, uint16_t(recordSize() - 8)};
            std::memcpy(out + at, &h, sizeof h);
            size_t p = at + sizeof h;
            // Half a radian per second, with each station one radian ahead of the one before, so
            // that stations can be told apart.
            const double phase = t * 0.5 + s;
            for (int i = 0; i < list.NumItems(); ++i) {
                const int item = list.ItemAt(i);
                float f[9] = {};
                switch (item) {
                case PDI_MODATA_POS:
                case PDI_MODATA_POS_EB:
                    // A circle of radius 10 in the plane of the first two axes; the third
                    // coordinate is the station index.
                    f[0] = float(10 * std::cos(phase)), f[1] = float(10 * std::sin(phase)),
                    f[2] = float(s);
                    // The values are made in centimetres and turned into inches unless metric is
                    // on: 10 becomes about 3.94.
                    if (!metric) f[0] /= 2.54f, f[1] /= 2.54f, f[2] /= 2.54f;
                    break;
                case PDI_MODATA_ORI:
                case PDI_MODATA_ORI_EB:
                    // Radians to degrees, wrapped into -180..180: phase 1 gives about -122.7. The
                    // other two angles are constant.
                    f[0] = float(std::fmod(phase * 57.29578, 360.0) - 180.0), f[1] = 5, f[2] = -5;
                    break;
                case PDI_MODATA_QTRN: {
                    // The same wrap in radians, then halved for a quaternion: phase 0 gives -pi/2,
                    // so f[0] is near 0 and f[3] near -1.
                    const double half = (std::fmod(phase, 6.2831853) - 3.14159265) / 2;
                    f[0] = float(std::cos(half)), f[3] = float(std::sin(half));
                    break;
                }
                // Other items leave f at zero; the frame count and the timestamp are written below
                // as 32-bit integers, not through f.
                default:
                    break;
                }
                const int size = item >= 0 && item <= 12 ? kPdiItemSize[item] : 0;
                if (item == PDI_MODATA_FRAMECOUNT)
                    std::memcpy(out + p, &frameCount, 4);
                else if (item == PDI_MODATA_TIMESTAMP) {
                    const uint32_t ms = uint32_t(t * 1000);
                    std::memcpy(out + p, &ms, 4);
                } else if (size >= 12)
                    std::memcpy(out + p, f, size_t(std::min(size, 36)));
                else
                    std::memset(out + p, 0, size_t(size));
                p += size_t(size);
            }
            at = p;
        }
        // The short fault takes four bytes off the end of the whole frame, so only its last record
        // is incomplete; an empty frame stays empty.
        ringLength[slot] = uint32_t(shortFrames && at > 4 ? at - 4 : at);
    }

    // Body of the frame thread: wait for the next due time, fill the next slot, publish it. The
    // lock is held throughout except inside the wait.
    void run() {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> hold(lock);
        // Counts the frames of this run, for the stall limit; frameCount goes on across runs.
        long n = 0;
        auto due = start;
        while (running) {
            // Advances from the previous due time and not from now, so lateness does not build up;
            // at 60 Hz the step is 16666 us.
            due += std::chrono::microseconds(1000000 / rateHz());
            // True once running is cleared, which lets stop end the thread without waiting for the
            // next frame; a timeout gives false and means a frame is due.
            if (wake.wait_until(hold, due, [&] { return !running; })) break;
            // The thread stays alive and newest keeps naming the last frame. Since due has already
            // moved on, the loop still waits each time round and does not spin.
            if (stall >= 0 && n >= stall) continue;
            ++n;
            ++frameCount;
            // From -1 the first slot is 0, and slot 15 is followed by 0.
            const int slot = (newest.load() + 1 + kRing) % kRing;
            fill(slot,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            newest.store(slot);
            readyTimes[frameCount % 256].store(
                std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count());
        }
    }
    // Callers must not hold the lock: run needs it to leave its wait, so joining with the lock
    // held would deadlock. For the same reason the flag is cleared in a scope that ends before the
    // join.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock);
            // Makes a repeated stop do nothing.
            if (!running) return;
            running = false;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }
    // Stores the text for GetLastResultStr and passes ok through, so that a method can report and
    // return in one expression. The caller holds the lock.
    bool set(bool ok, const char* text) {
        result = text;
        return ok;
    }
};

// Both bits give "Source fault Sensor 2 fault", none gives an empty text; snprintf cuts the text
// to len and ends it with a NUL.
void CPDIbiterr::Parse(char* buf, int len) const {
    if (buf && len > 0)
        std::snprintf(buf, size_t(len), "%s%s", bits & 1 ? "Source fault " : "",
                      bits & 4 ? "Sensor 2 fault" : "");
}

CPDIdev::CPDIdev() : impl_(new Impl) {}
CPDIdev::~CPDIdev() {
    delete impl_;
}

bool CPDIdev::CnxReady() const {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->connected;
}

ePiCommType CPDIdev::CnxType() const {
    return impl_->serial ? PI_CNX_SERIAL : PI_CNX_USB;
}

// Answers the connection type on success and -2 when there is no tracker. Most setters below fail
// until this has succeeded.
int CPDIdev::DiscoverCnx(bool) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (!impl_->present) {
        impl_->result = "No tracker found on USB or serial ports";
        return -2;
    }
    impl_->connected = true;
    impl_->result = impl_->serial ? "Connected on serial port" : "Connected on USB";
    return impl_->serial ? PI_CNX_SERIAL : PI_CNX_USB;
}

void CPDIdev::SetSerialIF(CPDIser* serial) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->serialIf = serial;
}

void CPDIdev::Disconnect() {
    // Takes the lock itself, so it has to run before the guard below.
    impl_->stop();
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->connected = false;
    impl_->result = "Disconnected";
}

const char* CPDIdev::GetLastResultStr() const {
    return impl_->result.c_str(); // valid until the next call, as the library's own
}

// A second start while frames are running succeeds and starts no second thread.
bool CPDIdev::StartContPno(void*) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (!impl_->connected) return impl_->set(false, "Not connected");
    if (impl_->running) return impl_->set(true, "No error");
    impl_->running = true;
    // The new thread blocks on the lock until this method returns, so it finds running already
    // set.
    impl_->thread = std::thread([this] { impl_->run(); });
    return impl_->set(true, "No error");
}

bool CPDIdev::StopContPno() {
    impl_->stop();
    std::lock_guard<std::mutex> hold(impl_->lock);
    // Forgets the last frame, so that LastPnoPtr reports none after a stop instead of an old one.
    impl_->newest.store(-1);
    return impl_->set(true, "No error");
}

// While connected but before the first frame this succeeds with a null buffer and length 0, so
// callers must check more than the result. The same frame is given again until a newer one is
// published.
bool CPDIdev::LastPnoPtr(uint8_t*& buffer, uint32_t& length) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    const int slot = impl_->newest.load();
    if (!impl_->connected || slot < 0) {
        buffer = nullptr;
        length = 0;
        return impl_->set(impl_->connected, "No frame");
    }
    // Points into the ring, with no copy made; the frame thread will reuse the slot.
    buffer = impl_->ring[slot].data();
    length = impl_->ringLength[slot];
    return impl_->set(true, "No error");
}

bool CPDIdev::SetSDataList(int, const CPDImdat& list) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (!impl_->connected) return impl_->set(false, "Not connected");
    // Keeps the record layout the same for all frames of a run.
    if (impl_->running) return impl_->set(false, "Command refused during continuous output");
    impl_->list = list;
    return impl_->set(true, "No error");
}

bool CPDIdev::GetStationMap(uint32_t& map) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    map = impl_->stationMap & impl_->detected();
    return impl_->set(impl_->connected, impl_->connected ? "No error" : "Not connected");
}

bool CPDIdev::SetStationMap(uint32_t map) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (!impl_->connected || impl_->running) return impl_->set(false, "Command refused");
    // Stored unmasked, so a marker launched later gives records at once if its bit was already
    // enabled.
    impl_->stationMap = map;
    return impl_->set(true, "No error");
}

bool CPDIdev::GetDetectedStationMap(uint32_t& map) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    map = impl_->detected();
    return impl_->set(impl_->connected, impl_->connected ? "No error" : "Not connected");
}

int CPDIdev::TrackerType() const {
    return impl_->type;
}

// Type 2 has markers in place of sensors; CPDIlatus::MaxMarkers gives their number.
int CPDIdev::MaxSensors() const {
    return impl_->type == 2 ? 0 : impl_->maxStations();
}

bool CPDIdev::WhoAmI(const char*& text) {
    static constexpr const char* kNames[] = {"Liberty",   "Patriot",          "LATUS",
                                             "Minuteman", "Patriot Wireless", "FASTRAK"};
    std::lock_guard<std::mutex> hold(impl_->lock);
    // The text holds a line break and ends in a control character, so callers that show it must
    // cope with both.
    impl_->whoAmI = std::string("Simulated ") + kNames[impl_->type] + " " +
                    std::to_string(impl_->sensors) + " stations\r\nBIT ok\x01";
    text = impl_->whoAmI.c_str();
    return impl_->set(true, "No error");
}

bool CPDIdev::WhoAmISensor(int sensor, const char*& text) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    char buf[64];
    // The serial number varies with the sensor: sensor 1 gives 0A1B2C3D5.
    std::snprintf(buf, sizeof buf, "0A1B2C%03X sensor %d", 0x3D4 + sensor, sensor);
    impl_->sensorText = buf;
    text = impl_->sensorText.c_str();
    return impl_->set(true, "No error");
}

bool CPDIdev::GetFrameRate(int& code) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    code = impl_->frameRate;
    return impl_->set(true, "No error");
}

bool CPDIdev::SetFrameRate(int code) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    // The rate is fixed during a run; a change then is refused with the same text as a bad code.
    if (code < PI_FRATE_60 || code > PI_FRATE_240 || impl_->running)
        return impl_->set(false, "Invalid frame rate");
    impl_->frameRate = code;
    return impl_->set(true, "No error");
}

bool CPDIdev::SetMetric(bool on) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->metric = on;
    return impl_->set(true, "No error");
}

// Like the sync and hemisphere setters below, this depends only on the connection: the arguments
// are ignored and the frames do not change.
bool CPDIdev::SetSAlignment(int, const PDI3vec&, const PDI3vec&, const PDI3vec&) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->set(impl_->connected, "No error");
}

bool CPDIdev::SetSyncEnabled(bool) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->set(impl_->connected, "No error");
}

bool CPDIdev::SetSHemisphere(int, const PDI3vec&) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->set(impl_->connected, "No error");
}

bool CPDIdev::SetSHemiTrack(int) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    return impl_->set(impl_->connected, "No error");
}

bool CPDIdev::GetBITErrs(CPDIbiterr& errors) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    errors.bits = impl_->bits;
    return impl_->set(true, "No error");
}

bool CPDIdev::ClearBITErrs() {
    std::lock_guard<std::mutex> hold(impl_->lock);
    // The simulated fault is not raised again during the life of this object.
    impl_->bits = 0;
    return impl_->set(true, "No error");
}

int CPDIlatus::MaxReceptors() const {
    return impl_->receptors;
}

int CPDIlatus::MaxMarkers() const {
    return impl_->type == 2 || impl_->type == 4 ? 16 : 0;
}

bool CPDIlatus::GetRcpMap(uint32_t& map) {
    // Receptors take the bits from 0 up, so four give 0xF; the count is fixed at construction and
    // needs no lock.
    map = uint32_t((1u << impl_->receptors) - 1);
    return true;
}

bool CPDIlatus::GetRcpAlignMap(uint32_t& map) {
    // Only the first receptor counts as aligned, and only if there is one.
    map = impl_->receptors > 0 ? 1u : 0u;
    return true;
}

bool CPDIlatus::GetRcpAlignment(int receptor, PDI3vec& position, PDI3vec& orientation) {
    // Receptors stand in a row along the first axis, 10 apart: number 3 is at 30.
    position = {{float(receptor) * 10, 0, 0}};
    orientation = {{0, 0, 0}};
    return true;
}

bool CPDIlatus::WhoAmIMarker(int marker, const char*& text) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    // Shares its string with WhoAmISensor, so each call ends the life of the other's text.
    impl_->sensorText = "Marker " + std::to_string(marker);
    text = impl_->sensorText.c_str();
    return true;
}

// Launches the next marker in order; the receptor is checked for range but does not choose the
// marker.
bool CPDIlatus::MarkerLaunch(int receptor) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->type != 2 && impl_->type != 4) return impl_->set(false, "Not supported");
    if (receptor < 1 || receptor > impl_->receptors) return impl_->set(false, "No such receptor");
    const int n = popcount(impl_->launched);
    if (n >= 16) return impl_->set(false, "All markers launched");
    // With 0x3 launched n is 2 and the mask becomes 0x7. The station map is untouched, so the
    // caller must enable the new station there if it is not yet set.
    impl_->launched |= 1u << n;
    return impl_->set(true, "Marker launched");
}
