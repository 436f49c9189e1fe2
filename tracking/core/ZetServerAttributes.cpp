/*
 * Serves the numbered attributes of the server and of its mappings, and edits the mapping table
 * and the filter chains. Calls take the lock and check their arguments, then work on the settings
 * and the driver or on the record found for a key. Integer writes pass through SetAttributeInt,
 * which decides whether the sampling thread must pause, to setServerInt, which does the write. In
 * the filter calls, filter -1 means the mapping's own read-only attributes; its pose, digital
 * state and frame count come from shared memory through readBack, not from the device.
 */
#include "ZetServer.h"

#include "ASyncTrakSlave.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
using Guard = std::lock_guard<ServerLock>;
// GetAttributeInt compares the stored roll with this exactly, and Configure stores the constant of
// the same name in ZetServer.cpp. Both must stay the same float, or attribute 11 reads -1 after a
// start with rollAll set.
constexpr float kMinusPi = -3.1415927f;

// The index equals the id: the float array calls look up the required count as
// kServerAttributes[id].count, so entries must stay in id order. Inside the class the bare name
// means the class's own constant, 23, hence the leading :: wherever this table is meant.
constexpr AttributeDescriptor kServerAttributes[ZetServer::kServerAttributes] = {
    {0, vktrack::kAttributeString, -1, "Tracker Name"},
    {1, vktrack::kAttributeString, -1, "Current Status"},
    {2, vktrack::kAttributeInt, 1, "Shared Memory ID"},
    {3, vktrack::kAttributeInt, 1, "Sensor Mask"},
    {4, vktrack::kAttributeInt, 1, "Component Mask"},
    {5, vktrack::kAttributeInt, 1, "Units"},
    {6, vktrack::kAttributeInt, 1, "Joystick Port"},
    {7, vktrack::kAttributeFloatArray, 6, "Offset"},
    {8, vktrack::kAttributeFloatArray, 3, "Hemisphere"},
    {9, vktrack::kAttributeFloatArray, 3, "Align X"},
    {10, vktrack::kAttributeFloatArray, 3, "Align Y"},
    {11, vktrack::kAttributeInt, 1, "Roll All Sensors"},
    {12, vktrack::kAttributeInt, 1, "Bore"},
    {13, vktrack::kAttributeInt, 1, "Continuous"},
    {14, vktrack::kAttributeInt, 1, "Query"},
    {15, vktrack::kAttributeInt, 1, "Synchronization"},
    {16, vktrack::kAttributeString, -1, "Protocol"},
    {17, vktrack::kAttributeString, -1, "Control String"},
    {18, vktrack::kAttributeInt, 1, "DeviceType"},
    {19, vktrack::kAttributeInt, 1, "Launch Marker on Receptor"},
    {20, vktrack::kAttributeString, -1, "Device Status"},
    {21, vktrack::kAttributeInt, 1, "Step Phase on Marker"},
    {22, vktrack::kAttributeString, -1, "Tracker Description"},
};

// Answered for filter -1 and refused by the Set calls. The pose counts are exact, while the 4 of
// Frame Rate and Latency is an upper limit: a caller may ask for fewer.
constexpr AttributeDescriptor kMappingAttributes[ZetServer::kMappingAttributes] = {
    {0, vktrack::kAttributeString, -1, "Mapping Name"},
    {1, vktrack::kAttributeFloatArray, 3, "Position"},
    {2, vktrack::kAttributeFloatArray, 3, "Euler"},
    {3, vktrack::kAttributeFloatArray, 4, "Quaternion"},
    {4, vktrack::kAttributeInt, 1, "Digital"},
    {5, vktrack::kAttributeInt, 1, "Frame Count"},
    {6, vktrack::kAttributeFloatArray, 4, "Frame Rate"},
    {7, vktrack::kAttributeFloatArray, 4, "Latency"},
};

// Keeps array ids such as 7 and string ids such as 16 away from the integer switches, whose
// default branches would treat them as marker ids 19 or 21. A new integer id needs an entry here
// and a case in both switches.
bool validIntId(int id) {
    return (id >= 2 && id <= 6) || (id >= 11 && id <= 15) || id == 18 || id == 19 || id == 21;
}

// Integer writes that stop the sampling thread around them
bool restartedInt(int id) {
    return (id >= 2 && id <= 5) || id == 15;
}

bool validStringId(int id) {
    return id == 0 || id == 1 || id == 16 || id == 17 || id == 20 || id == 22;
}
} // namespace

bool ZetServer::notOpen(const char* op) {
    // True means the caller must refuse; op names the call in the log.
    if (IsOpen()) return false;
    log_.Format(-1, "%s: ZET Not Open", op);
    return true;
}

// Server attributes

bool ZetServer::GetNumAvailableAttributes(int* n) {
    Guard hold(lock_);
    if (!n) return false;
    *n = kServerAttributes;
    return true;
}

bool ZetServer::GetAvailableAttributes(int n, AttributeDescriptor* out) {
    Guard hold(lock_);
    if (!out || n < 0) return false;
    // At most 23 entries are copied, so a larger n leaves the rest of out untouched.
    for (int i = 0; i < n && i < kServerAttributes; ++i) out[i] = ::kServerAttributes[i];
    return true;
}

bool ZetServer::GetAttributeInt(int id, int* value) {
    Guard hold(lock_);
    if (notOpen("GetAttributeInt")) return false;
    if (!value) {
        log_.Add(-1, "GetAttributeInt: val is NULL");
        return false;
    }
    if (!validIntId(id)) {
        log_.Format(-1, "GetAttributeInt: Invalid Attribute(%d/%d)", id, kServerAttributes);
        return false;
    }
    Tracker* t = tracker_.get();
    switch (id) {
    case 2:
        *value = options_.sharedMemoryId;
        break;
    // The driver's own mask is preferred, so the answer is what the driver holds rather than what
    // the settings last asked for. Units below work the same way.
    case 3:
        *value = int(t ? t->StationMask() : options_.sensorMask);
        break;
    case 4:
        *value = int(options_.componentMask);
        break;
    case 5:
        *value = int(t ? t->Units() : options_.units);
        break;
    case 6:
        *value = options_.joystickPort;
        break;
    // Judged from the offset itself, not from rollAll: exactly -pi gives 1, 0 gives 0, and another
    // roll, for instance one written through attribute 7, gives -1.
    case 11:
        *value = options_.offset.roll == kMinusPi ? 1 : options_.offset.roll == 0 ? 0 : -1;
        break;
    case 12:
        *value = options_.bore;
        break;
    case 13:
        *value = options_.continuous;
        break;
    case 14:
        *value = options_.query;
        break;
    case 15:
        *value = options_.synchronization;
        break;
    case 18:
        *value = t ? t->DeviceCode() : options_.deviceType;
        break;
    default: // 19, 21
        *value = t ? int(t->AvailableStations()) : 0;
        break;
    }
    return true;
}

bool ZetServer::alignStep(int level) {
    // Until an alignment is given, alignX.x and alignY.y hold 99 and nothing is sent. Changing one
    // of them is enough: after a write of Align X alone, the driver gets it together with the
    // default Align Y of (0, 99, 0).
    if (tracker_ && options_.AlignmentGiven() &&
        tracker_->SetAlignment(-1, &options_.alignX, &options_.alignY)) {
        std::fprintf(stderr, " ALIGNED");
        log_.Add(level, "ALIGNED");
    }
    return true;
}

// Expects the sampling thread to be stopped, which SetAttributeInt sees to for a non-zero Query.
// The driver is offered 255 of the 256 bytes, and the last one is kept for the terminator.
void ZetServer::queryStep() {
    char buffer[256] = {};
    if (tracker_ && tracker_->DeviceStatus(buffer, 255)) {
        buffer[255] = 0;
        std::printf("STATUS: %s\n", buffer);
        log_.Add(1, buffer);
    }
}

bool ZetServer::markerStep(int id, int value) {
    if (!tracker_) {
        log_.Add(-2, "SetAttributeInt: ZetLaunchMarker requires running LATUS.");
        return false;
    }
    if (!tracker_->Capabilities().launchMarkers) {
        log_.Add(-2, "SetAttributeInt: ZetLaunchMarker requires LATUS.");
        return false;
    }
    // The low five bits carry a number from 0 to 31, and a higher bit tells the two operations
    // apart: value 3 becomes 0x103 for id 19 and 0x203 for id 21, and 35 also wraps to 3. The step
    // worked if SetProtocol returns the same number.
    const int p = (value & 0x1F) | (id == 19 ? 0x100 : 0x200);
    const bool ok = tracker_->SetProtocol(p) == p;
    if (id == 19) {
        if (ok) {
            // The driver is asked to enable its available stations, and the mask it returns
            // becomes the setting, so RebuildMappings can add bin 0 mappings for stations that
            // have none yet.
            options_.sensorMask = tracker_->SetStationMask(tracker_->AvailableStations(), 0);
            RebuildMappings();
        }
    } else {
        log_.Format(-2, "SetAttributeInt: ZetPhaseStep %s.", ok ? "INCR" : "FAILED");
    }
    return ok;
}

bool ZetServer::setServerInt(int id, int value) {
    Tracker* t = tracker_.get();
    switch (id) {
    case 2:
        return SetSharedMemoryId(value);
    case 3:
        // The driver's answer, not the request, becomes the setting, so new mappings are made only
        // for stations in the mask it returned. Mappings of stations that left the mask stay in
        // the table.
        options_.sensorMask = t ? t->SetStationMask(unsigned(value), 0) : unsigned(value);
        return RebuildMappings();
    case 4:
        if (t) {
            t->SetComponents(unsigned(value));
            // Read back so that the setting matches what the driver kept.
            options_.componentMask = t->Components();
        } else {
            options_.componentMask = unsigned(value);
        }
        return true;
    case 5:
        options_.units = unsigned(value);
        if (t) t->SetUnits(unsigned(value));
        return true;
    case 6:
        options_.joystickPort = value;
        if (value) OpenJoystick();
        return true;
    case 11:
        // A negative value is stored but leaves both the roll and the device as they are.
        options_.rollAll = value;
        if (value > 0)
            options_.offset.roll = kMinusPi;
        else if (value == 0)
            options_.offset.roll = 0;
        if (value >= 0 && t) t->SetOffset(-1, &options_.offset);
        return true;
    case 12:
        options_.bore = value;
        return true;
    case 13:
        options_.continuous = value;
        return true;
    case 14:
        options_.query = value;
        if (value) queryStep();
        return true;
    case 15:
        options_.synchronization = value;
        if (t) t->SetSync(value);
        return true;
    case 18:
        // With a driver in place its own code is what GetAttributeInt reports, so the setting is
        // left alone.
        if (t) {
            log_.Add(-2, "SetAttributeInt: ZetDeviceType cannot be set.");
            return true;
        }
        options_.deviceType = value;
        return true;
    default: // 19, 21
        return markerStep(id, value);
    }
}

bool ZetServer::SetAttributeInt(int id, int value) {
    Guard hold(lock_);
    if (!validIntId(id)) {
        log_.Format(-2, "SetAttributeInt: Invalid Attribute(%d/%d)", id, kServerAttributes);
        return false;
    }
    if (notOpen("SetAttributeInt")) return false;
    // The id change stops the thread itself. A query reads the device's replies, which the
    // sampling thread must not read at the same time.
    const bool restarted = (restartedInt(id) && id != 2) || (id == 14 && value != 0);
    const bool wasRunning = restarted ? pauseThread() : false;
    const bool ok = setServerInt(id, value);
    // Tied to the same flag as the pause, and run whether or not the write succeeded: each
    // pauseThread raises a count that only resumeThread lowers.
    if (restarted) resumeThread(wasRunning);
    if (!ok) log_.Add(-3, "SetAttributeInt: Set Failed");
    return ok;
}

bool ZetServer::GetAttributeFloatArray(int id, int count, float* values) {
    Guard hold(lock_);
    if (notOpen("GetAttributeFloatArray")) return false;
    if (!values) return false;
    if (id < 7 || id > 10) {
        log_.Add(-1, "GetAttributeFloatArray: Invalid Attribute");
        return false;
    }
    // The id is known to be 7 to 10 here, so the lookup stays in the table. The count must match
    // exactly: 6 for the offset, 3 for the others.
    if (count != ::kServerAttributes[id].count) {
        log_.Add(-1, id == 7   ? "GetAttributeFloatArray: Offset requires 6 floats"
                     : id == 8 ? "GetAttributeFloatArray: Hemisphere requires 3 floats"
                               : "GetAttributeFloatArray: Align requires 3 floats");
        return false;
    }
    const float* src = id == 7   ? &options_.offset.x
                       : id == 8 ? &options_.hemisphere.x
                       : id == 9 ? &options_.alignX.x
                                 : &options_.alignY.x;
    // Copies straight from the struct starting at x, which needs vctr6 and vctr3 to hold their
    // floats one after another in the order callers expect.
    std::memcpy(values, src, sizeof(float) * size_t(count));
    return true;
}

bool ZetServer::SetAttributeFloatArray(int id, int count, const float* values) {
    Guard hold(lock_);
    if (notOpen("SetAttributeFloatArray")) return false;
    // Hemisphere and alignment changes stop the thread. The offset is written while it runs, with
    // the lock keeping the two apart. The choice depends on the id alone, so a call refused for a
    // wrong count still has to reach resumeThread below.
    const bool restarted = id >= 8 && id <= 10;
    const bool wasRunning = restarted ? pauseThread() : false;
    bool ok = false;
    if (id < 7 || id > 10) {
        log_.Add(-3, "SetAttributeFloatArray: Invalid Attribute");
    } else if (count != ::kServerAttributes[id].count || !values) {
        log_.Add(-1, id == 7   ? "SetAttributeFloatArray: Offset requires 6 floats"
                     : id == 8 ? "SetAttributeFloatArray: Hemisphere requires 3 floats"
                               : "SetAttributeFloatArray: Align requires 3 floats");
    } else {
        float* dst = id == 7   ? &options_.offset.x
                     : id == 8 ? &options_.hemisphere.x
                     : id == 9 ? &options_.alignX.x
                               : &options_.alignY.x;
        std::memcpy(dst, values, sizeof(float) * size_t(count));
        if (id == 7 && tracker_) tracker_->SetOffset(-1, &options_.offset);
        if (id == 8 && tracker_) tracker_->SetHemisphere(-1, &options_.hemisphere);
        if (id >= 9) alignStep(1);
        ok = true;
    }
    if (!ok) log_.Add(-3, "SetAttributeFloatArray: Set Failed");
    if (restarted) resumeThread(wasRunning);
    return ok;
}

bool ZetServer::GetAttributeString(int id, int len, char* text) {
    Guard hold(lock_);
    if (notOpen("GetAttributeString")) return false;
    if (!text) return false;
    if (!validStringId(id)) {
        log_.Add(-1, "GetAttributeString: Invalid Attribute");
        return false;
    }
    Tracker* t = tracker_.get();
    switch (id) {
    case 0:
        MessageLog::CopyText(text, len, trackerName_.c_str());
        break;
    case 1:
        // The newest log text serves as the status, so a refusal logged by another call shows up
        // here.
        MessageLog::CopyText(text, len, log_.LastText().c_str());
        break;
    case 16:
        if (t) t->ProtocolString(text, len);
        break;
    case 17:
        if (t) t->ControlString(text, len);
        break;
    case 20:
        if (t) {
            // the status request reads the device's replies: not while the thread reads records
            const bool wasRunning = pauseThread();
            t->DeviceStatus(text, len);
            resumeThread(wasRunning);
        }
        break;
    default:
        if (t) t->Description(text, len);
        break;
    }
    if (len > 0) text[len - 1] = 0; // whatever the driver wrote ends within len
    return true;
}

bool ZetServer::SetAttributeString(int id, const char* text) {
    Guard hold(lock_);
    if (!text) {
        log_.Add(-1, "SetAttributeString: NULL string pointer");
        return false;
    }
    if (notOpen("SetAttributeString")) return false;
    if (!validStringId(id)) {
        log_.Add(-1, "SetAttributeString: Invalid Attribute");
        return false;
    }
    bool ok = true;
    if (id == 0) {
        // Lasts until the next Open, which clears it.
        trackerName_ = text;
    } else if (id == 16) {
        // Failures from here on only clear ok instead of returning, so that resumeThread is
        // reached.
        const bool wasRunning = pauseThread();
        char* end = nullptr;
        // Parsing stops at the first character that is not part of the number, so "12 abc" asks
        // for protocol 12. If end has not moved there was no number at all. The driver must return
        // the very number requested; another one counts as a failure.
        const long n = std::strtol(text, &end, 10);
        if (end == text) {
            log_.Add(-1, "SetAttributeString: Invalid Protocol.  Protocol string must start "
                         "with an integer.");
            ok = false;
        } else if (tracker_) {
            const int r = tracker_->SetProtocol(int(n));
            if (r != int(n)) {
                log_.Format(-1,
                            "SetAttributeString: ZetProtocol failed. Requested protocol %d, "
                            "returned %d.",
                            int(n), r);
                ok = false;
            }
        }
        resumeThread(wasRunning);
    } else if (id == 17) {
        // An empty string sends nothing and counts as success.
        if (text[0] && tracker_ && !tracker_->SendString(text)) {
            log_.Format(-1, "SetAttributeString: SetControlString(%s) failed", text);
            ok = false;
        }
    }
    if (!ok) log_.Format(-3, "SetAttributeString: Set \"%s\" Failed", text);
    return ok;
}

// Mappings

MappingRecord* ZetServer::findMapping(const MappingId& key) {
    // The map orders by bin and station only, so the id in the key is not checked: (7,0,3) finds
    // the record stored as (0,0,3). The pointer holds until that mapping is erased or the table is
    // replaced, which can happen once the lock is given up.
    auto it = mappings_.find(key);
    return it == mappings_.end() ? nullptr : &it->second;
}

bool ZetServer::mappingInRange(const char* op, const MappingId& key) {
    // Must come before mappings_[key], which would create a record for whatever key it is given.
    if (key.bin >= 0 && key.bin < 16 && key.station >= 0 && key.station < 32) return true;
    log_.Format(-1, "%s: Mapping (%d,%d,%d) is out of range", op, key.id, key.bin, key.station);
    return false;
}

MappingRecord* ZetServer::mappingOrLog(const char* op, const MappingId& key) {
    MappingRecord* m = findMapping(key);
    if (!m)
        log_.Format(-1, "%s: Mapping (%d,%d,%d) doesn't exist", op, key.id, key.bin, key.station);
    return m;
}

ATFilter* ZetServer::filterOrLog(const char* op, MappingRecord* m, int index) {
    // m must not be null, so callers test the result of mappingOrLog first.
    ATFilter* f = m->filters.At(index);
    if (!f) log_.Format(-1, "%s: Filter %d doesn't exist", op, index);
    return f;
}

bool ZetServer::GetMappingSize(int* n) {
    Guard hold(lock_);
    if (notOpen("GetMappingSize")) return false;
    if (!n) return false;
    *n = int(mappings_.size());
    return true;
}

bool ZetServer::GetMappingList(int n, MappingId* out) {
    Guard hold(lock_);
    if (notOpen("GetMappingList")) return false;
    // out must have room for exactly the current number of mappings. If one was added or removed
    // since GetMappingSize, the call fails without writing, and the caller has to ask for the size
    // again.
    if (n != int(mappings_.size()) || !out) {
        log_.Add(-1, "GetMappingList: Invalid mapping size requested");
        return false;
    }
    for (const auto& entry : mappings_) *out++ = entry.first;
    return true;
}

bool ZetServer::GetMapping(MappingId key, int* station) {
    Guard hold(lock_);
    if (notOpen("GetMapping")) return false;
    if (!station) return false;
    MappingRecord* m = mappingOrLog("GetMapping", key);
    if (!m) return false;
    *station = m->deviceStation;
    return true;
}

bool ZetServer::SetMapping(MappingId key, int station) {
    Guard hold(lock_);
    if (notOpen("SetMapping")) return false;
    // GetMappingList hands stored keys back, so a new one must carry the server's own id, whatever
    // id the caller passed.
    key.id = options_.sharedMemoryId;
    if (!mappingInRange("SetMapping", key)) return false;
    // A negative station removes the mapping together with its filters, and succeeds even if there
    // was none.
    if (station < 0) {
        mappings_.erase(key);
        return true;
    }
    if (station >= 32) {
        log_.Format(-1, "SetMapping: device station %d is out of range (0:31)", station);
        return false;
    }
    // Creates the record if it is missing; an existing one keeps its filters and changes only its
    // source. Nothing stops several mappings from naming the same device station.
    MappingRecord& m = mappings_[key];
    m.deviceStation = station;
    m.filters.SetLog(&log_);
    return true;
}

// Filters

int ZetServer::AddFilter(MappingId key, int type) {
    Guard hold(lock_);
    if (notOpen("AddFilter")) return 0;
    key.id = options_.sharedMemoryId;
    if (!mappingInRange("AddFilter", key)) return -1;
    // A missing mapping is created with device station -1, so a chain can be built before
    // SetMapping names the source. The result is 0 when closed, -1 for a key out of range, and
    // otherwise what the filter list returns.
    MappingRecord& m = mappings_[key];
    m.filters.SetLog(&log_);
    // Once a factory is set it makes the filters for all types, and the list's own AddFilter is
    // bypassed.
    if (filterFactory_) return m.filters.Add(filterFactory_(type));
    return m.filters.AddFilter(type);
}

bool ZetServer::ClearFilters(MappingId key) {
    Guard hold(lock_);
    if (notOpen("ClearFilters")) return false;
    key.id = options_.sharedMemoryId;
    if (!mappingInRange("ClearFilters", key)) return false;
    // As in AddFilter, a valid key without a mapping gets a fresh one with an empty chain, whereas
    // ClearFilter below refuses such a key.
    MappingRecord& m = mappings_[key];
    m.filters.SetLog(&log_);
    m.filters.Clear();
    return true;
}

bool ZetServer::ClearFilter(MappingId key, int index) {
    Guard hold(lock_);
    if (notOpen("ClearFilter")) return false;
    MappingRecord* m = mappingOrLog("ClearFilter", key);
    return m && m->filters.Remove(index);
}

bool ZetServer::MoveFilter(MappingId key, int index, bool up) {
    Guard hold(lock_);
    if (notOpen("MoveFilter")) return false;
    MappingRecord* m = mappingOrLog("MoveFilter", key);
    // The cast turns -1 into 4294967295, so one upper bound is enough to catch negative indexes
    // too.
    return m && m->filters.Move(unsigned(index), up);
}

bool ZetServer::EnableFilter(MappingId key, int index, bool enable) {
    Guard hold(lock_);
    if (notOpen("EnableFilter")) return false;
    MappingRecord* m = mappingOrLog("EnableFilter", key);
    if (!m) return false;
    ATFilter* f = filterOrLog("EnableFilter", m, index);
    return f && f->SetEnabled(enable);
}

bool ZetServer::GetNumFilters(MappingId key, int* n) {
    Guard hold(lock_);
    if (notOpen("GetNumFilters")) return false;
    if (!n) return false;
    MappingRecord* m = mappingOrLog("GetNumFilters", key);
    if (!m) return false;
    *n = m->filters.Size();
    return true;
}

bool ZetServer::GetFilterType(MappingId key, int index, int* type) {
    Guard hold(lock_);
    if (!type) return false;
    if (notOpen("GetFilterType")) return false;
    MappingRecord* m = mappingOrLog("GetFilterType", key);
    if (!m) return false;
    ATFilter* f = filterOrLog("GetFilterType", m, index);
    if (!f) return false;
    *type = f->Type();
    return true;
}

bool ZetServer::GetFilterEnabled(MappingId key, int index, bool* enabled) {
    Guard hold(lock_);
    if (notOpen("GetFilterEnabled")) return false;
    MappingRecord* m = mappingOrLog("GetFilterEnabled", key);
    if (!m) return false;
    ATFilter* f = filterOrLog("GetFilterEnabled", m, index);
    if (!f) return false;
    // A null enabled is accepted: the call then just tells whether the filter exists.
    if (enabled) *enabled = f->Enabled();
    return true;
}

bool ZetServer::readBack(const MappingId& key, const std::function<bool(ASyncTrakSlave&)>& read) {
    MappingRecord* m = findMapping(key);
    if (!m) return false;
    // The reader opens the server's own id and the mapping's bin.
    const int id = options_.sharedMemoryId;
    // The reader is kept in the record between calls and replaced only when its id no longer
    // matches the server's. Bins count from 0, so bin 0 passes 1 here.
    if (!m->reader || m->reader->Id() != id)
        m->reader = std::make_unique<ASyncTrakSlave>(id < 0 ? 0 : id, key.bin + 1);
    ASyncTrakSlave& r = *m->reader;
    // The order matters: the memory must be open before a bin can be chosen, and the bin chosen
    // before it is secured. Secure comes last, so a failure at an earlier step has nothing to
    // release. CurrentBin answering with another bin counts as a failure.
    if (!r.Open() || r.CurrentBin(key.bin) != key.bin || !r.Secure(1000)) {
        log_.Add(-1, "GetFilterAttributeInt: Unable to open shared memory to desired mapping.");
        return false;
    }
    // The result is held until after Release, so a read that returns false lets go of the memory
    // as well.
    const bool ok = read(r);
    r.Release();
    return ok;
}

bool ZetServer::GetFilterAttributeInt(MappingId key, int filter, int id, int* value) {
    Guard hold(lock_);
    if (notOpen("GetFilterAttributeInt")) return false;
    if (!value) {
        log_.Add(-1, "GetFilterAttributeInt: val is NULL");
        return false;
    }
    MappingRecord* m = mappingOrLog("GetFilterAttributeInt", key);
    if (!m) return false;
    // Values other than -1 index the filter chain, and id is then read by the filter in its own
    // numbering, not by kMappingAttributes.
    if (filter != -1) {
        ATFilter* f = filterOrLog("GetFilterAttributeInt", m, filter);
        return f && f->GetAttributeInt(id, value);
    }
    if (id != 4 && id != 5) {
        log_.Add(-1, "GetFilterAttributeInt: Invalid Attribute");
        return false;
    }
    return readBack(key, [&](ASyncTrakSlave& r) {
        *value = int(id == 4 ? r.DigiState() : r.Count());
        return true;
    });
}

bool ZetServer::GetFilterAttributeDouble(MappingId key, int filter, int id, double* value) {
    Guard hold(lock_);
    if (notOpen("GetFilterAttributeDouble")) return false;
    if (!value) {
        log_.Add(-1, "GetFilterAttributeDouble: val is NULL");
        return false;
    }
    MappingRecord* m = mappingOrLog("GetFilterAttributeDouble", key);
    if (!m) return false;
    if (filter != -1) {
        ATFilter* f = filterOrLog("GetFilterAttributeDouble", m, filter);
        return f && f->GetAttributeDouble(id, value);
    }
    // None of the mapping's own attributes is a double, so filter -1 has nothing to answer with.
    log_.Add(-1, "GetFilterAttributeDouble: Invalid Attribute");
    return false;
}

bool ZetServer::GetFilterAttributeFloatArray(MappingId key, int filter, int id, int count,
                                             float* values) {
    Guard hold(lock_);
    if (notOpen("GetFilterAttributeFloatArray")) return false;
    if (!values) {
        log_.Add(-1, "GetFilterAttributeFloatArray: vec is NULL");
        return false;
    }
    MappingRecord* m = mappingOrLog("GetFilterAttributeFloatArray", key);
    if (!m) return false;
    if (filter != -1) {
        ATFilter* f = filterOrLog("GetFilterAttributeFloatArray", m, filter);
        return f && f->GetAttributeFloatArray(id, count, values);
    }
    if (id >= 1 && id <= 3) {
        static constexpr const char* kCountTexts[] = {
            "GetFilterAttributeInt: MappingPosition: num_vec must be 3.",
            "GetFilterAttributeInt: MappingEuler: num_vec must be 3.",
            "GetFilterAttributeInt: MappingQuaternion: num_vec must be 4."};
        // Ids 1 to 3 pick texts 0 to 2, so the texts must stay in id order.
        if (count != (id == 3 ? 4 : 3)) {
            log_.Add(-1, kCountTexts[id - 1]);
            return false;
        }
        const int st = key.station;
        return readBack(key, [&](ASyncTrakSlave& r) {
            // Each pose is read into a local first, so values stays untouched when Get fails.
            // Angles go out as yaw, pitch, roll and the quaternion with w first.
            if (id == 1) {
                vctr3 p;
                if (!r.Get(st, p)) return false;
                values[0] = p.x, values[1] = p.y, values[2] = p.z;
            } else if (id == 2) {
                euler e;
                if (!r.Get(st, e)) return false;
                values[0] = e.yaw, values[1] = e.pitch, values[2] = e.roll;
            } else {
                quaternion q;
                if (!r.Get(st, q)) return false;
                values[0] = q.w, values[1] = q.x, values[2] = q.y, values[3] = q.z;
            }
            return true;
        });
    }
    if (id == 6 || id == 7) {
        if (count < 1 || count > 4) {
            log_.Add(-1, id == 6 ? "GetFilterAttributeInt: MappingFrameRate: num_vec must be "
                                   "between 1 and 4."
                                 : "GetFilterAttributeInt: MappingLatency: num_vec must be "
                                   "between 1 and 4.");
            return false;
        }
        const VkStats& s = id == 6 ? m->frameRate : m->latency;
        // These come from the record's statistics, not from shared memory. With fewer than two
        // samples there is no meaningful deviation, and the call returns false without logging.
        if (s.GetCount() < 2) return false;
        // A count below 4 takes the front of this list: 1 gives the mean alone, 2 adds the
        // standard deviation.
        const double v[4] = {s.GetMean(), s.GetStdDev(), s.GetMin(), s.GetMax()};
        for (int i = 0; i < count; ++i) values[i] = float(v[i]);
        return true;
    }
    log_.Add(-1, "GetFilterAttributeFloatArray: Invalid Attribute");
    return false;
}

bool ZetServer::GetFilterAttributeString(MappingId key, int filter, int id, int len, char* text) {
    Guard hold(lock_);
    if (notOpen("GetFilterAttributeString")) return false;
    if (!text) {
        log_.Add(-1, "GetFilterAttributeString: str is NULL");
        return false;
    }
    MappingRecord* m = mappingOrLog("GetFilterAttributeString", key);
    if (!m) return false;
    if (filter != -1) {
        ATFilter* f = filterOrLog("GetFilterAttributeString", m, filter);
        return f && f->GetAttributeString(id, len, text);
    }
    if (id != 0) {
        log_.Add(-1, "GetFilterAttributeString: Invalid Attribute");
        return false;
    }
    MessageLog::CopyText(text, len, "Mapping Name");
    return true;
}

bool ZetServer::GetNumAvailableFilterAttributes(MappingId key, int filter, int* n) {
    Guard hold(lock_);
    if (notOpen("GetNumAvailableFilterAttributes")) return false;
    if (!n) {
        log_.Add(-1, "GetNumAvailableFilterAttributes: num_attrs is NULL");
        return false;
    }
    MappingRecord* m = mappingOrLog("GetNumAvailableFilterAttributes", key);
    if (!m) return false;
    if (filter != -1) {
        ATFilter* f = filterOrLog("GetNumAvailableFilterAttributes", m, filter);
        return f && f->GetNumAvailableAttributes(n);
    }
    *n = kMappingAttributes;
    return true;
}

bool ZetServer::GetAvailableFilterAttributes(MappingId key, int filter, int n,
                                             AttributeDescriptor* out) {
    Guard hold(lock_);
    if (notOpen("GetAvailableFilterAttributes")) return false;
    if (!out) {
        log_.Add(-1, "GetAvailableFilterAttributes: attrs is NULL");
        return false;
    }
    MappingRecord* m = mappingOrLog("GetAvailableFilterAttributes", key);
    if (!m) return false;
    if (filter != -1) {
        ATFilter* f = filterOrLog("GetAvailableFilterAttributes", m, filter);
        return f && f->GetAvailableAttributes(n, out);
    }
    if (n < 0) return false;
    // Stops at 8 entries however large n is; the :: picks the table rather than the class's
    // constant of that name.
    for (int i = 0; i < n && i < kMappingAttributes; ++i) out[i] = ::kMappingAttributes[i];
    return true;
}

bool ZetServer::SetFilterAttributeInt(MappingId key, int filter, int id, int value) {
    Guard hold(lock_);
    if (notOpen("GetFilterAttributeInt")) return false;
    MappingRecord* m = mappingOrLog("SetFilterAttributeInt", key);
    if (!m) return false;
    // Tested after the lookup, so a key without a mapping is logged as missing even when filter is
    // -1.
    if (filter == -1) {
        log_.Add(-1, "SetFilterAttributeInt: No settable Mapping Attributes");
        return false;
    }
    ATFilter* f = filterOrLog("SetFilterAttributeInt", m, filter);
    return f && f->SetAttributeInt(id, value);
}

bool ZetServer::SetFilterAttributeDouble(MappingId key, int filter, int id, double value) {
    Guard hold(lock_);
    if (notOpen("SetFilterAttributeDouble")) return false;
    MappingRecord* m = mappingOrLog("SetFilterAttributeDouble", key);
    if (!m) return false;
    if (filter == -1) {
        log_.Add(-1, "SetFilterAttributeInt: No settable Mapping Attributes");
        return false;
    }
    ATFilter* f = filterOrLog("SetFilterAttributeDouble", m, filter);
    return f && f->SetAttributeDouble(id, value);
}

bool ZetServer::SetFilterAttributeFloatArray(MappingId key, int filter, int id, int count,
                                             const float* values) {
    Guard hold(lock_);
    if (notOpen("SetFilterAttributeFloatArray")) return false;
    MappingRecord* m = mappingOrLog("SetFilterAttributeFloatArray", key);
    if (!m) return false;
    if (filter == -1) {
        log_.Add(-1, "SetFilterAttributeInt: No settable Mapping Attributes");
        return false;
    }
    ATFilter* f = filterOrLog("SetFilterAttributeFloatArray", m, filter);
    return f && f->SetAttributeFloatArray(id, count, values);
}

bool ZetServer::SetFilterAttributeString(MappingId key, int filter, int id, const char* text) {
    Guard hold(lock_);
    if (notOpen("SetFilterAttributeString")) return false;
    // The pause comes before the lookup because pauseThread can give the lock up while it waits
    // for the thread. A record or filter pointer fetched earlier might by then belong to a mapping
    // that another caller has erased.
    const bool wasRunning = pauseThread();
    bool ok = false;
    if (MappingRecord* m = mappingOrLog("SetFilterAttributeString", key)) {
        if (filter == -1) {
            log_.Add(-1, "SetFilterAttributeInt: No settable Mapping Attributes");
        } else if (ATFilter* f = filterOrLog("SetFilterAttributeString", m, filter)) {
            ok = f->SetAttributeString(id, text);
        }
    }
    // Reached on each path after the pause, also when the mapping or filter is missing; otherwise
    // pauses_ would stay raised and later starts would only be noted, not carried out.
    resumeThread(wasRunning);
    return ok;
}
