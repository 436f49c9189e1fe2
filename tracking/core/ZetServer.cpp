/*
 * Opens and closes the tracking device, sends the start-up settings to its driver and decides when
 * the sampling thread may run. Open boots a driver, fills the mapping table, configures the
 * device, settles the shared-memory id and only then marks the server open. Changes that must not
 * overlap device reads sit between pauseThread and resumeThread, which share pauses_ and
 * startWanted_ under the lock. Stopping the thread gives the recursive lock up entirely, so state
 * read before a stop may have changed after it.
 */
#include "ZetServer.h"

#include "ASyncTrakFunctions.h"
#include "ASyncTrakSlave.h"
#include "Fastrak.h"
#include "FlockOfBirds.h"
#include "FreespaceTrak.h"
#include "GPS_TSIP.h"
#include "InterSense.h"
#include "Logitech.h"
#include "PolhemusLibraries.h"
#include "SmallSerial.h"
#include "VkTrakTraject.h"
#include "ZetRelayTracker.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
using Guard = std::lock_guard<ServerLock>;
constexpr float kMinusPi = -3.1415927f;
} // namespace

const char* SyncText(int sync) {
    static constexpr const char* kTexts[] = {"Internal", "External", "CRT"};
    return sync >= 0 && sync <= 2 ? kTexts[sync] : nullptr;
}

const char* UnitsText(unsigned units) {
    return units == 1 ? "CM" : units == 3 ? "METER" : "INCH";
}

// Constructor and destructor are defined here because reader is a unique_ptr to a class the header
// only forward-declares; destroying it needs the full type.
MappingRecord::MappingRecord() = default;
MappingRecord::~MappingRecord() = default;

// SetSharedMemoryId relies on this when it rebuilds the table: a reader is tied to the id it was
// made with, so it stays null here and readBack makes a new one. lastInput also starts again from
// 0.
MappingRecord::MappingRecord(const MappingRecord& o)
    : deviceStation(o.deviceStation), filters(o.filters) {}

Tracker* ZetServer::DefaultDriver(int type) {
    switch (type) {
    case kDeviceSimulator:
        return new VkTrakTraject();
    case kDevicePolhemus: {
        Tracker* t = new Fastrak();
        t->SetTerminator(0);
        return t;
    }
    case kDeviceFakespace:
        return new FakeSpac();
    case kDeviceAscension:
        return new FlockOfBirds();
    case kDeviceLogitech:
        return new Logitech();
    case kDeviceInterTrax:
        return new InterTrax();
    case kDeviceGpsTsip:
        return new GPS_TSIP();
    case kDeviceUsDigital:
        return new USDigital();
    case kDeviceRelay:
        return new ZetRelayTracker();
    case kDeviceInterSense:
        return new InterSense();
    case kDeviceFreespace:
        return new FreespaceTrak();
    case kDevicePolhemusDll:
        return CreatePolhemusLibraryDriver();
    default:
        return nullptr;
    }
}

ZetServer::ZetServer() : factory_(&ZetServer::DefaultDriver) {}

ZetServer::~ZetServer() {
    thread_.Stop(true);
    Close();
}

void ZetServer::SetDriverFactory(DriverFactory factory) {
    Guard hold(lock_);
    // A null function brings the built-in drivers back, so Open can call factory_ without testing
    // it.
    factory_ = factory ? std::move(factory) : DriverFactory(&ZetServer::DefaultDriver);
}

void ZetServer::SetFilterFactory(FilterFactory factory) {
    Guard hold(lock_);
    filterFactory_ = std::move(factory);
}

ZetOptions ZetServer::Options() {
    Guard hold(lock_);
    return options_;
}

// The text is formatted once into a fixed buffer, so it is cut at kFormatSize - 1 characters. The
// log gets it bare, the stream gets it wrapped in format, and a null stream means log only.
void ZetServer::logPrint(FILE* stream, const char* format, int level, const char* fmt, ...) {
    char text[MessageLog::kFormatSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    log_.Add(level, text);
    if (stream) {
        std::fprintf(stream, format, text);
        std::fflush(stream);
    }
}

// On the sampling thread a plain sleep would hold up a stop for the whole wait. Other threads have
// no stop request to watch, so they sleep, with negative times taken as 0, and get false.
bool ZetServer::driverWait(int ms) {
    if (samplingThreadId_.load() == std::this_thread::get_id()) return thread_.WaitForStop(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 0 ? 0 : ms));
    return false;
}

// Returns 0 on success, -1 without a driver, -2 when already open, -3 when the port fails and -4
// when the boot fails. The driver stays in a local pointer until it has booted, so a port or boot
// failure destroys it and leaves tracker_ null.
int ZetServer::Open(int type, int port, bool reset) {
    std::unique_lock<ServerLock> hold(lock_);
    if (IsOpen()) {
        log_.Add(-2, "Open: ZET already open");
        return -2;
    }
    if (reset) options_ = ZetOptions();
    options_.deviceType = type;
    options_.port = port;
    trackerName_.clear();

    std::unique_ptr<Tracker> driver;
    if (type == kDeviceSpatial || type == kDeviceASyncClient || type == kDeviceGpsNmea) {
        logPrint(stderr, "%s", -1, "\nDevice (TYPE=%d %s) not supported.", type,
                 DeviceTypeText(type));
    } else if (type < 1 || type > 15) {
        std::fprintf(stderr, "Unknown TYPE tistart.dtyp = %d", type);
        log_.Add(-1, "Unknown device type specified.");
    } else if (type == kDevicePolhemusDll && !findPolhemusLibraries()) {
        // the missing library is logged; no driver
    } else {
        driver.reset(factory_(type));
        if (driver && type == kDeviceInterSense) options_.componentMask = 2;
        if (driver && type == kDeviceFreespace) options_.componentMask = driver->Components();
        // A type whose driver is not part of this build answers as an unsupported one.
        if (!driver)
            logPrint(stderr, "%s", -1, "\nDevice (TYPE=%d %s) not supported.", type,
                     DeviceTypeText(type));
    }
    if (!driver) return -1;

    driver->SetMessageLog(&log_);
    driver->SetStopCheck([this](int ms) { return driverWait(ms); });
    logPrint(stderr, "\n%s\n", 1, "Initializing %s on port(%d) ... ", driver->Name(), port);
    if (driver->Open(port, 115200) < 1) {
        logPrint(stderr, "\n%s", -3, "Port(%d) failed to open (status = %d).", port,
                 driver->Status());
        return -3;
    }
    const char* kind = driver->Port() > 255 ? "USB" : "Serial";
    logPrint(stderr, "\n\t%s", 2, "%s port(%d) open ... ", kind, driver->Port());
    const int booted = driver->Boot(0);
    if (booted < 1) {
        logPrint(stderr, "\n%s", -4, "Tracker(%s) failed to boot (%d).", driver->Name(), booted);
        if (driver->FailureText()[0]) logPrint(stderr, "\n%s", -5, "%s", driver->FailureText());
        driver->Close();
        return -4;
    }
    logPrint(stderr, "\n\t%s", 2, "Tracker %s on %s port(%d) booted ... ", driver->Name(), kind,
             driver->Port());
    tracker_ = std::move(driver);
    if (options_.joystickPort != 0) {
        std::fprintf(stderr, "\n\tTrying JOYSTICK ... ");
        OpenJoystick();
    }
    // The table is first keyed with the id in the settings, possibly -1; SetSharedMemoryId below
    // turns -1 into a real id and re-keys the records. The default sensorMask of 1 gives a single
    // mapping, station 0 in bin 0.
    ResetMappings();
    Configure();
    const int id = options_.sharedMemoryId;
    hold.unlock();
    SetSharedMemoryId(id);
    hold.lock();
    // Set last, so calls that test IsOpen are refused until the driver is configured and the
    // mappings have their id.
    open_.store(1);
    return 0;
}

bool ZetServer::Close() {
    // The exchange lets one of several concurrent callers do the teardown; the others get false.
    // The thread is stopped before the lock is taken because its steps need that lock to finish.
    if (open_.exchange(0) == 0) return false;
    thread_.Stop(true);
    Guard hold(lock_);
    daq_.reset();
    if (tracker_) tracker_->Close();
    tracker_.reset();
    // Back to -1, so that a later Open without reset derives the id from its own port.
    options_.sharedMemoryId = -1;
    for (auto& entry : mappings_) entry.second.reader.reset(); // closed: no shared memory held
    return true;
}

bool ZetServer::GetDevice(int* type, int* port) {
    Guard hold(lock_);
    if (type) *type = options_.deviceType;
    if (port) *port = tracker_ ? tracker_->Port() : options_.port;
    return true;
}

bool ZetServer::Configure() {
    Guard hold(lock_);
    Tracker* t = tracker_.get();
    if (!t) return true;
    t->SetStationMask(options_.sensorMask, 0);
    t->SetComponents(options_.componentMask);
    t->SetOffset(-1, &options_.offset);
    t->SetHemisphere(-1, &options_.hemisphere);
    // A fixedUnits of 0 or more replaces the requested units, which keeps the setting in line with
    // the device; a negative one leaves the choice free.
    if (const int units = t->Capabilities().fixedUnits; units >= 0)
        options_.units = unsigned(units);
    t->SetUnits(options_.units);
    t->SetSync(options_.synchronization);
    // A positive rollAll forces the roll to -pi, 0 clears a roll given in the offset, and a
    // negative value leaves the offset as sent above. A changed roll means the offset has to be
    // sent again.
    if (options_.rollAll > 0) {
        options_.offset.roll = kMinusPi;
        t->SetOffset(-1, &options_.offset);
    } else if (options_.rollAll == 0) {
        options_.offset.roll = 0;
        t->SetOffset(-1, &options_.offset);
    }
    if (options_.query) {
        char buffer[2048] = {};
        if (t->DeviceStatus(buffer, sizeof buffer - 1)) {
            buffer[sizeof buffer - 1] = 0;
            std::printf("\nSTATUS:\n\t%s\n", buffer);
            log_.Format(3, "STATUS: %s", buffer);
        }
    }
    if (options_.AlignmentGiven() && t->SetAlignment(-1, &options_.alignX, &options_.alignY)) {
        std::fprintf(stderr, " ALIGNED");
        log_.Add(6, "ALIGNED");
    }
    log_.Add(10, "----- Tracker Initialized to Startup Values -----");
    return true;
}

bool ZetServer::SetSharedMemoryId(int id) {
    Guard hold(lock_);
    if (id >= 16) {
        log_.Format(-1, "SetSharedMemoryId: id %d is out of range (0:15)", id);
        return false;
    }
    // Folds the port into 0..15: port 1 gives 0, port 257 gives 256 % 16 = 0, and port 0 gives -1,
    // which the added 16 turns into 15.
    if (id < 0) id = ((options_.port - 1) % 16 + 16) % 16;
    if (id == options_.sharedMemoryId) return true;
    // Pause before copying: pauseThread can give the lock up while it waits, and the mappings may
    // change meanwhile. Map keys cannot be edited in place, so a new table is built and swapped
    // in.
    const bool wasRunning = pauseThread();
    MappingTable table;
    for (const auto& [key, record] : mappings_)
        table.emplace(MappingId{id, key.bin, key.station}, record);
    options_.sharedMemoryId = id;
    mappings_.swap(table);
    resumeThread(wasRunning);
    return true;
}

bool ZetServer::RebuildMappings() {
    Guard hold(lock_);
    // Only adds mappings: sensorMask 5 ensures that stations 0 and 2 exist in bin 0, while a
    // mapping already there keeps its device station and filters.
    for (int i = 0; i < 32; ++i) {
        if (!(options_.sensorMask & (1u << i))) continue;
        const MappingId key{options_.sharedMemoryId, 0, i};
        if (mappings_.count(key)) continue;
        MappingRecord& m = mappings_[key];
        m.deviceStation = i;
        m.filters.SetLog(&log_);
    }
    return true;
}

bool ZetServer::ResetMappings() {
    Guard hold(lock_);
    mappings_.clear();
    return RebuildMappings();
}

bool ZetServer::OpenJoystick() {
    Guard hold(lock_);
    if (daq_) return daq_->Open() == 1;
    daq_ = std::make_unique<JoyStick>(0);
    const int result = daq_->Open();
    if (result >= 1) {
        std::fprintf(stderr, "\tJoystick(%d) booted ... ", daq_->Id() + 1);
        log_.Format(5, "Joystick(%d) booted ... ", daq_->Id() + 1);
        return true;
    }
    std::fprintf(stderr, "\tJoystick(%d) failed to boot(%d).", daq_->Id() + 1, result);
    log_.Format(-5, "Joystick(%d) failed to boot(%d).", daq_->Id() + 1, result);
    daq_.reset();
    return true;
}

bool ZetServer::ZeroAzimuth() {
    Guard hold(lock_);
    azimuthZero_ = rawAzimuth_;
    return true;
}

bool ZetServer::UnzeroAzimuth() {
    Guard hold(lock_);
    azimuthZero_ = 0;
    return true;
}

bool ZetServer::StartThread() {
    Guard hold(lock_);
    if (pauses_ > 0) { // a change is under way: its end starts the thread
        startWanted_ = true;
        return true;
    }
    return thread_.Start(this, &ZetServer::SampleThread);
}

bool ZetServer::IsThreadRunning() {
    return thread_.IsRunning();
}

bool ZetServer::StopThread(bool wait) {
    // One unlock would not do, since pauseThread calls this with the lock held at some depth and
    // the sampling thread needs it to reach its end.
    const int depth = lock_.ReleaseAll();
    thread_.Stop(wait);
    lock_.Reacquire(depth);
    return true;
}

bool ZetServer::RestartThread() {
    Guard hold(lock_);
    if (!IsOpen()) return false;
    StartThread();
    return true;
}

bool ZetServer::WaitThreadEnd(int ms) {
    // Takes no lock, so the sampling thread can get it and finish during the wait.
    return thread_.IsFinished(ms);
}

bool ZetServer::pauseThread() {
    // Called with the lock held. While any change is under way no other caller can start the
    // thread, so the device is never read while it is reconfigured.
    ++pauses_;
    // The sampling thread cannot wait for its own end, so it carries on. The count has still gone
    // up, and resumeThread must be called to balance it.
    if (samplingThreadId_.load() == std::this_thread::get_id()) return false;
    const bool running = thread_.IsRunning();
    if (running) StopThread(true);
    return running;
}

void ZetServer::resumeThread(bool wasRunning) {
    // With two overlapping changes the count goes 2, 1, 0, and a start wanted by either waits in
    // startWanted_ until 0. If the server was closed meanwhile, the wish is dropped.
    if (pauses_ > 0) --pauses_;
    if (wasRunning) startWanted_ = true;
    if (pauses_ == 0 && startWanted_) {
        startWanted_ = false;
        if (IsOpen()) thread_.Start(this, &ZetServer::SampleThread);
    }
}

int ZetServer::SetConsoleTitle(const char* prefix) {
    char title[256];
    {
        Guard hold(lock_);
        if (tracker_)
            std::snprintf(title, sizeof title, "%s %d %s", prefix, options_.sharedMemoryId + 1,
                          tracker_->Name());
        else
            std::snprintf(title, sizeof title, "%s Not Open", prefix);
    }
    return ASyncConsoleTitle(title) ? 1 : 0;
}

bool ZetServer::StatusReport(bool all) {
    Guard hold(lock_);
    if (!tracker_) return false;
    const char* line = tracker_->StatusLine(0);
    const unsigned mask = tracker_->StatusLineMask();
    if (!line) return false;
    bool printed = false;
    int n = 0;
    while (line) {
        log_.Add(0, line);
        std::fprintf(stderr, "\n\r%s", line);
        printed = true;
        int next = -1;
        if (all) {
            next = n + 1;
        } else {
            for (int b = n; b < 32; ++b)
                if (mask & (1u << b)) {
                    next = b + 1;
                    break;
                }
        }
        if (next < 0) break;
        n = next;
        line = tracker_->StatusLine(n);
    }
    if (printed) std::fprintf(stderr, "\n\r");
    std::fflush(stderr);
    return printed;
}

bool ZetServer::RouteConsoleKey(int key) {
    Guard hold(lock_);
    return tracker_ && tracker_->TakeConsoleKey(key);
}

// Messages

bool ZetServer::GetMessageCount(int* n) {
    Guard hold(lock_);
    if (!n) return false;
    *n = log_.Count();
    return true;
}

bool ZetServer::GetMessage(int index, int64_t* time, int* level, int len, char* text) {
    Guard hold(lock_);
    if (!text || index < 0) return false;
    return log_.GetEntry(unsigned(index), time, level, text, len);
}

bool ZetServer::GetLastMessage(int64_t* time, int* level, int len, char* text) {
    Guard hold(lock_);
    if (log_.Count() == 0) return false;
    const MessageLog::Entry e = log_.Last();
    if (time) *time = e.time;
    if (level) *level = e.level;
    MessageLog::CopyText(text, len, e.text.c_str());
    return true;
}

bool ZetServer::findPolhemusLibraries() {
    const char* names[] = {PolhemusLibraryNames::kDevice, PolhemusLibraryNames::kCommands};
    for (const char* name : names) {
        std::string version;
        // The second argument is true for the first library only. The first one that cannot be
        // read ends the check, and Open then goes on without a driver.
        if (!ReadLibraryVersion(name, name == names[0], version)) {
            logPrint(stdout, "\n%s", -2, "Polhemus DLL: failed to locate the %s", name);
            return false;
        }
        logPrint(stdout, "\n%s", 0, "%s %s is version %s.", "Polhemus DLL:", name, version.c_str());
    }
    return true;
}
