/*
 * Drives a Polhemus tracker through the vendor library's device object and presents it as a
 * Tracker. Open finds the tracker, Boot picks the model and sends the data list, and Read waits
 * for a new frame and copies it to frame_, from which PositionOf, EulerOf and QuaternionOf decode
 * one station. Setters that send settings to the device stop continuous output first, and the next
 * streaming Read starts it again. A new data list or station map also needs refreshMaps and then
 * buildLayout, because the decoding offsets must match what the device sends. One recursive lock
 * guards this state, so methods that hold it can call each other; Read releases it while it
 * sleeps.
 */
#include "PolhemusLib.h"

#include "MessageLog.h"

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<int> discoveries{0}; // trackers discovered in this process

// The index of a rate is its code in the serial object: Open casts the index to ePiBaudRate and
// Baud maps the code back. 9600 is code 3, so entries must keep their places.
constexpr int kBaudTable[8] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr double kDegToRad = 0.017453292;

// What Boot stores for one tracker type: index goes to statusWord_ and ModelName, code to
// deviceCode_, and protocol to SetProtocol unless it is 0.
struct ModelRow {
    int index, code, protocol; // protocol 0: none set at boot
};
// Boot indexes this table with TrackerType(), so the row order matters: type 1 gives model 29,
// code 2561 and protocol 6. Types 2 and 4, models 28 and 38, are the ones handled as marker
// trackers elsewhere.
constexpr ModelRow kModels[6] = {{21, 2560, 5}, {29, 2561, 6}, {28, 2562, 0},
                                 {30, 2563, 7}, {38, 2564, 6}, {8, 2565, 4}};

PDI3vec vec(float x, float y, float z) {
    return PDI3vec{{x, y, z}};
}

// Bits of map over n places as "X" and "-".
void mapLine(char* out, size_t size, const char* tag, uint32_t map, int n) {
    int at = std::snprintf(out, size, "%s", tag);
    // The size test keeps one byte free for the closing zero. Map 5 over four places appends
    // "X-X-", lowest bit first.
    for (int i = 0; i < n && i < 57 && size_t(at) + 1 < size; ++i)
        out[at++] = (map & (1u << i)) ? 'X' : '-';
    out[at] = 0;
}
} // namespace

Polhemus::Polhemus() {
    availableStations_ = 0;
    modelWord_ = 10;
    deviceCode_ = 10;
    // Model 31 stands in until Boot has read the tracker type; Boot falls back to the same index
    // for a type outside kModels.
    statusWord_ = 31;
    name_ = ModelName(31);
    protocol_ = 5;
    filter_.SetAttributeInt(4, 0);
    filter_.SetAttributeInt(5, 0);
    // Fills list_ with position, angles and frame count, so that Boot has a data list to send even
    // if no caller chose components.
    SetComponents(3);
}

Polhemus::~Polhemus() {
    // Virtual dispatch in a destructor stops at this class anyway; the qualified name makes that
    // visible.
    Polhemus::Close();
    stopOutput();
}

// Formats into a fixed buffer, so text beyond 511 characters is cut. Without a log the call does
// nothing.
void Polhemus::logResult(int level, const char* format, ...) {
    if (!log_) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_->Add(level, text);
}

bool Polhemus::connected() {
    return device_.CnxReady();
}

void Polhemus::stopOutput() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // running_ decides whether the device is told to stop, so callers need not know whether output
    // is on.
    if (running_) device_.StopContPno();
    running_ = false;
}

// The result is not a success flag: true means the start-up wait was ended by a stop request, and
// Read then gives up. Output already running, a refused start and a normal start all give false.
bool Polhemus::startOutput() {
    {
        // The lock is held only in this block so that the wait below does not block other threads.
        // As the lock is recursive, that works only if the caller does not hold it either.
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (running_) return false;
        running_ = device_.StartContPno(nullptr);
        if (!running_) return false;
    }
    return Pause(kStartWaitMs);
}

int Polhemus::Open(int port, int baud) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // A port of 0 or less keeps the port set earlier.
    if (port > 0) serial_.SetPort(port);
    int code = -1;
    for (int i = 0; i < 8; ++i)
        if (kBaudTable[i] == baud) code = i;
    // An unlisted rate ends the call before the device is touched.
    if (code < 0) return 0;
    serial_.SetBaudRate(ePiBaudRate(code));
    // A tracker that is already connected skips discovery, so a second Open only applies the
    // serial settings and reopens the port object.
    if (!device_.CnxReady()) {
        device_.SetSerialIF(&serial_);
        const int r = device_.DiscoverCnx(true);
        char text[300];
        const char* result = device_.GetLastResultStr();
        if (r == -2)
            std::snprintf(text, sizeof text, "No Tracker Discovered: %s", result);
        else if (r == 0)
            std::snprintf(text, sizeof text, "USB Connection: %s", result);
        else if (r == 1)
            std::snprintf(text, sizeof text, "Serial Connection: %s", result);
        else
            std::snprintf(text, sizeof text, "DiscoverCnx result: %s", result);
        if (log_) log_->Add(0, text);
        std::fprintf(stderr, "\n\t%s", text);
        // -2 and -1 are the results that end the call; 0 is a USB connection and 1 a serial one.
        if (r == -2 || r == -1) return 0;
        const int n = ++discoveries;
        // A later discovery raises the shared counter but leaves this object's first number, which
        // keeps the value Port derives from it stable.
        if (deviceNumber_ == 0) deviceNumber_ = n;
    }
    openingPort_ = true; // the port object closes itself first; the tracker stays connected
    const int r = OpenPort("~Simulated", 115200, 8, 0, 1);
    openingPort_ = false;
    return r;
}

int Polhemus::Close() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Reached from inside OpenPort. Going on to Disconnect here would drop the tracker that Open
    // has just found.
    if (openingPort_) return Tracker::Close();
    running_ = false;
    device_.Disconnect();
    // The next Boot reads the id again; until then Port uses the discovery number for a USB
    // tracker.
    usbId_ = 0;
    Tracker::Close();
    return 0;
}

int Polhemus::Port() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (device_.CnxReady() && device_.CnxType() == PI_CNX_USB) {
        // USB trackers get numbers from 256 up, using the low five bits of the id: id 0x23 gives
        // 256 + 3 = 259. Without an id, the first tracker discovered gets 256.
        if (usbId_) return 256 + (usbId_ & 0x1F);
        if (deviceNumber_) return 256 + deviceNumber_ - 1;
        return 256;
    }
    return serial_.GetPort();
}

int Polhemus::Baud() {
    const int code = serial_.GetBaudRate();
    // A code outside the table is reported as 0.
    return code >= 0 && code < 8 ? kBaudTable[code] : 0;
}

void Polhemus::refreshMaps() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    stopOutput();
    uint32_t detected = 0, map = 0;
    device_.GetDetectedStationMap(detected);
    availableStations_ = detected;
    // If the device does not give its map, the previous activeMap_ and stationMask_ stay in force.
    if (device_.GetStationMap(map)) {
        activeMap_ = map;
        stationMask_ = map;
    } else {
        logResult(-1, "%s result: %s", "GetStationMap", device_.GetLastResultStr());
    }
    const int type = device_.TrackerType();
    // Marker trackers count their stations by markers, the others by sensors.
    const int n = (type == 2 || type == 4) ? device_.MaxMarkers() : device_.MaxSensors();
    // Counts the active stations among the first n, with 32 as the limit of the map's bits. Map 5
    // with four sensors gives 2. buildLayout multiplies by this count, so it has to run
    // afterwards.
    activeCount_ = 0;
    for (int i = 0; i < n && i < 32; ++i)
        if (activeMap_ & (1u << i)) ++activeCount_;
}

void Polhemus::buildLayout() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    int at = kPdiRecordHeader;
    // An offset of 0 means that the item is not in the list; item() and Read test for it.
    posOffset_ = eulerOffset_ = quatOffset_ = countOffset_ = 0;
    // Walks the list in the order the items were appended, which is their order in a record. With
    // components 3, position follows the header, then the angles, then the frame count.
    for (int i = 0; i < list_.NumItems(); ++i) {
        const int item = list_.ItemAt(i);
        if (item == 2 || item == 3) posOffset_ = at;
        if (item == 4 || item == 5) eulerOffset_ = at;
        if (item == 7) quatOffset_ = at;
        if (item == 8 || item == 9) countOffset_ = at;
        at += item >= 0 && item <= 12 ? kPdiItemSize[item] : 0;
    }
    recordSize_ = at;
    frameBytes_ = recordSize_ * activeCount_;
    // Bytes of the old layout must not be read with the new offsets, so the decoders return null
    // until Read has stored another frame.
    frame_.clear();
}

int Polhemus::parseUsbId() {
    const char* text = nullptr;
    if (!device_.WhoAmISensor(0, text) || !text) return 0;
    int value = 0;
    // Accepts exactly nine upper-case hex digits and takes the last five as the value: "12340001A"
    // gives 0x1A, or 26. A shorter text fails at its closing zero, so nothing past the end is
    // read.
    for (int i = 0; i < 9; ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!hex) return 0;
        if (i >= 4) value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    // A tenth hex digit means a longer number, which is rejected like any other form.
    const char next = text[9];
    if ((next >= '0' && next <= '9') || (next >= 'A' && next <= 'F')) return 0;
    return value;
}

int Polhemus::Boot(int) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (Status() != 4 && Handle() < 0) Open(1, 115200);
    // This test, not the result of Open, decides whether the boot goes on.
    if (!connected()) return 0;
    if (!device_.SetSDataList(-1, list_))
        logResult(0, "%s result: %s", "SetSDataList", device_.GetLastResultStr());
    const int type = device_.TrackerType();
    if (type >= 0 && type <= 5) {
        statusWord_ = uint32_t(kModels[type].index);
        deviceCode_ = uint32_t(kModels[type].code);
        name_ = ModelName(kModels[type].index);
        if (kModels[type].protocol) SetProtocol(kModels[type].protocol);
    } else {
        statusWord_ = 31;
        deviceCode_ = 2560;
        name_ = ModelName(31);
    }
    // Built-in test errors are logged and then cleared; they do not make the boot fail.
    CPDIbiterr errors;
    device_.GetBITErrs(errors);
    logResult(0, "%s result: %s", "GetBITErrs", device_.GetLastResultStr());
    if (!errors.IsClear()) {
        char text[100];
        errors.Parse(text, sizeof text);
        logResult(0, "BIT Errors: %s", text);
        device_.ClearBITErrs();
        logResult(0, "%s result: %s", "ClearBITErrs", device_.GetLastResultStr());
    }
    // The maps come first because the frame size is the record size times the active station
    // count.
    refreshMaps();
    buildLayout();
    usbId_ = parseUsbId();
    logResult(0, "ActiveStationMap: %#x", activeMap_);
    // This is the step in milliseconds at which Read looks for a new frame.
    periodMs_ = 1;
    // One place for each bit of the station map, whichever stations are active now.
    if (!AllocateStations(32)) return 0;
    return 1;
}

// Returns the active stations' bits when a new frame was stored. No connection, a stop request or
// an exhausted time budget gives 0.
int Polhemus::Read(double* time) {
    if (!connected()) return 0;
    std::unique_lock<std::recursive_mutex> hold(lock_);
    if (polled_) {
        stopOutput();
    } else if (!running_) {
        // startOutput takes the lock itself and then waits, so it must be called with the lock
        // free.
        hold.unlock();
        if (startOutput()) return 0;
        hold.lock();
    }
    // Only whole frames are decoded; the wait is bounded and ends on a stop request.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadBudgetMs);
    // No frame can come before about a frame period after the last one: sleep through that
    // part at once, then look every timer period.
    const auto quiet = nextFrame_ - std::chrono::steady_clock::now();
    const int quietMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(quiet).count());
    // A time already past gives a negative value and no sleep. The sleep counts against the read
    // budget, because end was fixed before it.
    if (quietMs > 0) {
        hold.unlock();
        if (Pause(quietMs)) return 0;
        hold.lock();
    }
    while (std::chrono::steady_clock::now() < end) {
        hold.unlock();
        if (Pause(periodMs_)) return 0;
        hold.lock();
        uint8_t* buf = nullptr;
        uint32_t len = 0;
        device_.LastPnoPtr(buf, len);
        // Too few bytes for every active station, or a layout without a frame count, means there
        // is nothing to decode yet.
        if (!buf || frameBytes_ <= 0 || len < uint32_t(frameBytes_) || countOffset_ == 0) continue;
        uint32_t count = 0;
        std::memcpy(&count, buf + countOffset_, 4);
        // The same frame count means that the library still holds the frame returned last time.
        if (int64_t(count) == lastCount_.load()) continue;
        lastCount_ = count;
        const int rate = Rate();
        // Wakes 1.5 ms before the next frame is due. At 240 Hz that is 4166 - 1500 = 2666
        // microseconds, which the next Read cuts to at most 2 whole milliseconds.
        nextFrame_ = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(rate > 0 ? 1000000 / rate - 1500 : 0);
        // The copy keeps the decoders independent of the library's buffer, which further frames
        // can change.
        frame_.assign(buf, buf + frameBytes_);
        if (time) *time = ElapsedSeconds();
        return int(activeMap_);
    }
    return 0;
}

void Polhemus::Poll() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    stopOutput();
    polled_ = true;
}

void Polhemus::Stream() {
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        polled_ = false;
    }
    // Called after the lock is released, because it waits for the output to start.
    startOutput();
}

// Records hold active stations only, so a station's record is the number of active stations below
// it. With mask 0b1011, station 3 has two below it and uses record 2. The 999 for an inactive
// station exceeds any station count, so item() rejects it.
int Polhemus::RecordIndex(unsigned s) const {
    if (s >= 32 || !(stationMask_ & (1u << s))) return 999;
    return __builtin_popcount(stationMask_ & ((1u << s) - 1));
}

// Finds the bytes of one item in the stored frame, or null if the station, the item or the frame
// is absent. The address may not be aligned for float, which is why callers copy with memcpy.
const float* Polhemus::item(unsigned s, int offset, int bytes) {
    const int r = RecordIndex(s);
    if (r >= activeCount_ || offset == 0 || frame_.empty()) return nullptr;
    const size_t at = size_t(r) * size_t(recordSize_) + size_t(offset);
    if (at + size_t(bytes) > frame_.size()) return nullptr;
    return reinterpret_cast<const float*>(frame_.data() + at);
}

// The result points to one member shared by all stations, so the next call overwrites it; copy the
// value before asking for another station. The same holds for the other decoders.
vctr3* Polhemus::PositionOf(unsigned s) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const float* f = item(s, posOffset_, 12);
    if (!f) return nullptr;
    float v[3];
    std::memcpy(v, f, 12);
    position_ = {v[0], v[1], v[2]};
    filter_.ProcessPosition(position_);
    return &position_;
}

euler* Polhemus::EulerOf(unsigned s) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const float* f = item(s, eulerOffset_, 12);
    if (!f) return nullptr;
    float v[3];
    std::memcpy(v, f, 12);
    // The device sends degrees, while the filter and the callers get radians.
    euler_ = {float(v[0] * kDegToRad), float(v[1] * kDegToRad), float(v[2] * kDegToRad)};
    filter_.ProcessEuler(euler_);
    return &euler_;
}

quaternion* Polhemus::QuaternionOf(unsigned s) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const float* f = item(s, quatOffset_, 16);
    if (!f) return nullptr;
    float v[4];
    std::memcpy(v, f, 16);
    quaternion_ = {v[0], v[1], v[2], v[3]};
    filter_.ProcessQuaternion(quaternion_);
    return &quaternion_;
}

vctr6* Polhemus::VectorOf(unsigned s) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Needs both position (1) and angles (2) in the data list. The two calls below also apply the
    // filter and overwrite position_ and euler_.
    if ((components_ & 3) != 3) return nullptr;
    const vctr3* p = PositionOf(s);
    const euler* e = EulerOf(s);
    if (!p || !e) return nullptr;
    vector_.SetPosition(*p);
    vector_.SetAngles(*e);
    return &vector_;
}

vctr6* Polhemus::OffsetOf(unsigned) {
    return &zeroOffset_;
}

int Polhemus::Reserved(int, int) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return 0;
}

unsigned Polhemus::SetComponents(unsigned mask) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    stopOutput();
    list_.Empty();
    if (mask & 1) list_.Append(PDI_MODATA_POS);
    if (mask & 2) list_.Append(PDI_MODATA_ORI);
    if (mask & 4) list_.Append(PDI_MODATA_QTRN);
    // A mask with none of the three known bits falls back to position: mask 8 returns 1.
    if (list_.NumItems() == 0) {
        list_.Append(PDI_MODATA_POS);
        mask = 1;
    }
    // Always added, since Read tells a new frame from an old one by this count.
    list_.Append(PDI_MODATA_FRAMECOUNT);
    components_ = mask;
    refreshMaps();
    buildLayout();
    const bool ok = device_.SetSDataList(-1, list_);
    (void)ok;
    logResult(0, "%s(mask) result: %s", "SetSDataList", device_.GetLastResultStr());
    return components_;
}

unsigned Polhemus::SetStationMask(unsigned mask, int) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    stopOutput();
    if (device_.SetStationMap(mask)) stationMask_ = mask;
    // Reads the map back, so the result is the mask the device reports, which may differ from the
    // one asked for.
    refreshMaps();
    buildLayout();
    return stationMask_;
}

unsigned Polhemus::SetUnits(unsigned code) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    stopOutput();
    switch (code) {
    case 0:
        device_.SetMetric(false);
        units_ = 0;
        return 0;
    // Codes 1 and 2 both select metric output and store 1 in units_; only the return value tells
    // them apart.
    case 1:
        device_.SetMetric(true);
        units_ = 1;
        return 1;
    case 2:
        device_.SetMetric(true);
        units_ = 1;
        return 2;
    default:
        return 0;
    }
}

int Polhemus::setFrameRate(int code, int protocol, int hz) {
    const bool ok = device_.SetFrameRate(code);
    logResult(ok ? 0 : -1, "%s(%d) result: %s", "SetFrameRate", code, device_.GetLastResultStr());
    (void)hz;
    // protocol_ changes only when the device has accepted the rate.
    if (ok) protocol_ = protocol;
    return protocol;
}

// Takes two kinds of word: 4, 5 and 6 ask for 120, 240 and 60 Hz where the model allows it, and
// 256 to 511 launch a marker.
int Polhemus::SetProtocol(int word) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    stopOutput();
    const int model = ModelIndex();
    if (word == 4) {
        if (model == 8) return protocol_ = 4;
        if (model == 21 || model == 28) return setFrameRate(3, 4, 120);
        logResult(0, "Attempt to set framerate to 120Hz on device(%d) not supporting 120Hz.",
                  model);
        return 0;
    }
    if (word == 5) {
        if (model == 8 || model == 21 || model == 28) return setFrameRate(4, 5, 240);
        logResult(0, "Attempt to set framerate to 240Hz on device(%d) not supporting 240Hz.",
                  model);
        return 0;
    }
    if (word == 6) {
        // For these models the word is only recorded; no rate command is sent.
        if (model == 29 || model == 38) return protocol_ = 6;
        logResult(0, "Attempt to set framerate to 60Hz on device(%d) not supporting 60Hz.", model);
        return 0;
    }
    if (word >= 256 && word <= 511) {
        // The low five bits name the receptor: word 259 launches at receptor 3.
        const int receptor = word & 0x1F;
        const int type = device_.TrackerType();
        if (type != 2 && type != 4) {
            logResult(1, "%s not supported by device (%d)", "LaunchMarker", type);
            return word;
        }
        const bool ok = device_.MarkerLaunch(receptor);
        const int level = ok ? 1 : -1;
        logResult(level, "%s(%d) result: %s", "LaunchMarker", receptor, device_.GetLastResultStr());
        uint32_t map = 0;
        device_.GetDetectedStationMap(map);
        logResult(level, "%s result: 0x%X %s", "GetLaunchedMarkerMap", map,
                  device_.GetLastResultStr());
        // Makes the detected markers the active stations. The map is then read back and passed to
        // SetStationMask, which rebuilds the frame layout for the new count.
        device_.SetStationMap(map);
        logResult(level, "%s result: 0x%X %s", "SetStationMap", map, device_.GetLastResultStr());
        device_.GetStationMap(map);
        logResult(level, "%s result: 0x%X %s", "GetActiveMarkerMap", map,
                  device_.GetLastResultStr());
        SetStationMask(map, 0);
        return ok ? word : 0;
    }
    return 0;
}

int Polhemus::SetSync(int mode) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (mode < 0 || mode > 2) return 0;
    // Model 30 accepts internal sync only.
    if (ModelIndex() == 30 && mode != 0) {
        logResult(0, "%s: not supported on %s", "SetSyncEnabled", name_);
        return 0;
    }
    stopOutput();
    if (mode == 0) {
        device_.SetSyncEnabled(false);
        logResult(0, "%s(internal) result: %s", "SetSyncEnabled", device_.GetLastResultStr());
        return 0;
    }
    // Modes 1 and 2 both switch on external sync; 0 is returned if the device refuses.
    const bool ok = device_.SetSyncEnabled(true);
    logResult(0, "%s(external) result: %s", "SetSyncEnabled", device_.GetLastResultStr());
    return ok ? mode : 0;
}

int Polhemus::SetHemisphere(int station, const vctr3* zenith) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!zenith) return 0;
    if (station >= 0 && (station >= 32 || !(stationMask_ & (1u << station)))) return 0;
    const int model = ModelIndex();
    // These models have no hemisphere setting. The call still counts as done, and a log line is
    // written unless x is 1.
    if (model == 28 || model == 30 || model == 38) {
        if (zenith->x != 1) logResult(0, "Hemisphere: not supported on %s", name_);
        return 1;
    }
    stopOutput();
    // The library numbers stations from 1 here, so station 0 becomes 1, while -1 stays as the
    // value for all stations.
    const int n = station == -1 ? -1 : station + 1;
    bool ok;
    // A zenith of almost no length has no direction, so it selects hemisphere tracking instead of
    // a fixed hemisphere.
    if (std::sqrt(zenith->x * zenith->x + zenith->y * zenith->y + zenith->z * zenith->z) > 0.001) {
        ok = device_.SetSHemisphere(n, vec(zenith->x, zenith->y, zenith->z));
        logResult(0, "%s(%d, %.2f, %.2f, %.2f) result: %s", "SetSHemisphere", station + 1,
                  double(zenith->x), double(zenith->y), double(zenith->z),
                  device_.GetLastResultStr());
    } else {
        ok = device_.SetSHemiTrack(n);
        logResult(0, "%s(%d) result: %s", "SetSHemiTrack", station + 1, device_.GetLastResultStr());
    }
    return ok ? 1 : 0;
}

int Polhemus::SetAlignment(int station, const vctr3* x, const vctr3* y) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!x || !y) return 0;
    stopOutput();
    const bool ok =
        device_.SetSAlignment(station, vec(0, 0, 0), vec(x->x, x->y, x->z), vec(y->x, y->y, y->z));
    logResult(0, "%s(%d) result: %s", "SetSAlignment", station, device_.GetLastResultStr());
    return ok;
}

int Polhemus::SetAlignmentFrame(int station, const vctr6* f) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!f) return 0;
    stopOutput();
    const double a = f->yaw, b = f->pitch, c = f->roll;
    // x and y are the first two columns of the yaw, pitch, roll rotation, with angles in radians.
    // A yaw of 90 degrees alone gives x = (0, 1, 0) and y = (-1, 0, 0); zero angles give the axes
    // that ResetAlignment sends.
    const PDI3vec x = vec(float(std::cos(a) * std::cos(b)), float(std::sin(a) * std::cos(b)),
                          float(-std::sin(b)));
    const PDI3vec y =
        vec(float(std::cos(a) * std::sin(b) * std::sin(c) - std::sin(a) * std::cos(c)),
            float(std::sin(a) * std::sin(b) * std::sin(c) + std::cos(a) * std::cos(c)),
            float(std::cos(b) * std::sin(c)));
    const bool ok = device_.SetSAlignment(station, vec(f->x, f->y, f->z), x, y);
    logResult(0, "%s(%d) result: %s", "SetSAlignment", station, device_.GetLastResultStr());
    return ok;
}

int Polhemus::ResetAlignment(int station) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    stopOutput();
    const bool ok = device_.SetSAlignment(station, vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    logResult(0, "%s(%d) result: %s", "SetSAlignment", station, device_.GetLastResultStr());
    return ok;
}

// Offsets live in the filter on the host, so output keeps running, and one offset serves all
// stations. Index 0 to 2 is position and 3 to 5 the angles; anything else gives false.
bool Polhemus::SetOffsetComponent(int, int index, double value) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (index >= 0 && index <= 2) {
        float p[3];
        // The filter takes the three values together, so the other two are read first and written
        // back unchanged.
        filter_.GetAttributeFloatArray(1, 3, p);
        p[index] = float(value);
        return filter_.SetAttributeFloatArray(1, 3, p);
    }
    if (index >= 3 && index <= 5) {
        euler e = filter_.EulerOffset();
        (&e.yaw)[index - 3] = float(value);
        filter_.SetEulerOffset(e);
        return true;
    }
    return false;
}

bool Polhemus::SetOffsetPosition(int, const vctr3* p) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!p) return false;
    const float v[3] = {p->x, p->y, p->z};
    filter_.SetAttributeFloatArray(1, 3, v);
    return true;
}

bool Polhemus::SetOffset(int, const vctr6* o) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!o) return false;
    const float v[3] = {o->x, o->y, o->z};
    filter_.SetAttributeFloatArray(1, 3, v);
    filter_.SetEulerOffset(o->Angles());
    return true;
}

int Polhemus::ProtocolString(char* buf, int len) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const char* text = protocol_ == 4   ? "120 Hz"
                       : protocol_ == 5 ? "240 Hz"
                       : protocol_ == 6 ? "60 Hz"
                                        : "Invalid";
    // Writing the text is optional; the protocol is returned without a buffer too.
    if (buf && len > 0) std::snprintf(buf, size_t(len), "%d: %s", protocol_, text);
    return protocol_;
}

int Polhemus::Rate() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Preset to the 120 Hz code, so a query that leaves it untouched counts as 120.
    int code = 3;
    device_.GetFrameRate(code);
    // Code 2 is 60 Hz, except on model 30, where it means 75.
    if (code == 2) return ModelIndex() == 30 ? 75 : 60;
    if (code == 4) return 240;
    return 120;
}

int Polhemus::DeviceStatus(char* buf, int len) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The result is the buffer length passed in, not the length of the text.
    if (!buf || len <= 0) return len;
    int at = 0;
    auto add = [&](const char* fmt, auto... v) {
        if (at >= len - 1) return;
        const int n = std::snprintf(buf + at, size_t(len - at), fmt, v...);
        // snprintf returns the full length even when it cuts the text, so the step is limited to
        // the room left. With len 10 and at 6, eight characters move at by 3 to 9, the place of
        // the closing zero, and later calls add nothing.
        if (n > 0) at += std::min(n, len - at - 1);
    };
    const char* text = nullptr;
    buf[0] = 0;
    if (device_.WhoAmI(text) && text) add("%s", text);
    char line[128];
    const int type = device_.TrackerType();
    if (type == 2 || type == 4) {
        const int receptors = std::min(device_.MaxReceptors(), 57);
        uint32_t rcp = 0, aligned = 0, markers = 0;
        device_.GetRcpMap(rcp);
        mapLine(line, sizeof line, "RCPMAP:", rcp, receptors);
        add("\n%s", line);
        device_.GetRcpAlignMap(aligned);
        mapLine(line, sizeof line, "RCPALN:", aligned, receptors);
        add("\n%s", line);
        for (int r = 1; r <= receptors; ++r) {
            const char* who = nullptr;
            device_.WhoAmISensor(r, who);
            add("\n%s", who ? who : "");
            // Receptors are numbered from 1 but map bits from 0, so receptor 1 is bit 0. Markers
            // below follow the same rule.
            if (aligned & (1u << (r - 1))) {
                PDI3vec p{}, o{};
                device_.GetRcpAlignment(r, p, o);
                add(" <%6.1f,%6.1f,%6.1f; %6.1f,%6.1f,%6.1f>", double(p.v[0]), double(p.v[1]),
                    double(p.v[2]), double(o.v[0]), double(o.v[1]), double(o.v[2]));
            }
        }
        device_.GetDetectedStationMap(markers);
        mapLine(line, sizeof line, "MRKMAP:", markers, device_.MaxMarkers());
        add("\n%s", line);
        for (int m = 1; m <= device_.MaxMarkers(); ++m) {
            if (!(markers & (1u << (m - 1)))) continue;
            const char* who = nullptr;
            device_.WhoAmIMarker(m, who);
            add("\n%s", who ? who : "");
        }
    } else {
        uint32_t map = 0;
        device_.GetStationMap(map);
        mapLine(line, sizeof line, "SNRMAP:", map, device_.MaxSensors());
        add("\n%s", line);
        // Sensors are numbered from 0, so here the number is the bit itself.
        for (int s = 0; s < device_.MaxSensors(); ++s) {
            if (!(map & (1u << s))) continue;
            const char* who = nullptr;
            device_.WhoAmISensor(s, who);
            add("\n%s", who ? who : "");
        }
    }
    for (int i = 0; i < at; ++i) {
        // The unsigned type keeps bytes above 127 from comparing as negative. Line breaks stay,
        // byte 127 becomes "#", and other bytes outside printable ASCII, such as a tab, become
        // "~".
        const unsigned char c = (unsigned char)buf[i];
        if (c == 127)
            buf[i] = '#';
        else if (c != '\n' && c != '\r' && (c < 32 || c > 126))
            buf[i] = '~';
    }
    return len;
}

// C linkage keeps the exported name plain, so it can be looked up by that name. The caller owns
// the new object.
extern "C" Tracker* vk_polhemus_create() {
    return new Polhemus();
}
