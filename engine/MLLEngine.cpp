/*
 * Turns numbered listener attributes into server calls and keeps local copies of the values that
 * the getters can answer by themselves. Position and orientation live in one cached pose, which
 * SendPose sends whole whenever a part of it changes. UpdateTracking reads a head-tracker station
 * through reader_ and feeds it to the same pose setters that callers use, so both ways of moving a
 * listener share one path. The constructor ends by applying the defaults through these setters,
 * which needs engine_ and server_ to be in place.
 */
#include "MLLEngine.h"
#include "AttributeIds.h"

#include "EngineHelpers.h"
#include "MLEngine.h"
#include "TrackingProbe.h"

#include <QsaVaneUni.h>

#include <vector>

using namespace enginehelp;

// The rows reach private fields, so they are built inside the class's own scope.
#define FLOAT_ROWS                                                                                 \
    const struct {                                                                                 \
        int id;                                                                                    \
        int type;                                                                                  \
        float* field;                                                                              \
    } floatRows[] = {                                                                              \
        {vkattr::Amplitude, 11, &amplitude_},                                                      \
        {vkattr::InterAuralDistance, 4, &interAuralDistance_},                                     \
        {vkattr::HeadShadowScale, 15, &headShadowScale_},                                          \
        {vkattr::NearFieldDistScale, 16, &nearFieldScale_},                                        \
        {vkattr::ITDScale, -1, &itdScale_},                                                        \
        {vkattr::InterauralLevel, -1, &interAuralLevel_},                                          \
    }
// Each of these rows has a real server type, unlike the float rows, where a type of -1 marks a
// value that is kept only in this object. SetInt and GetInt share the rows, so a plain integer
// attribute is added here once for both directions.
#define INT_ROWS                                                                                   \
    const struct {                                                                                 \
        int id;                                                                                    \
        int type;                                                                                  \
        int* field;                                                                                \
    } intRows[] = {                                                                                \
        {vkattr::RenderingModel, 10, &renderingModel_},                                            \
        {vkattr::DisplayType, 12, &displayType_},                                                  \
        {vkattr::UseFreqConvolution, 29, &freqConvolution_},                                       \
    }

MLLEngine::MLLEngine(int index, MLEngine* engine)
    : index_(index), engine_(engine), server_(engine->GetServer()) {
    // The setters are virtual, but during this constructor they resolve to this class's own
    // versions, so overrides in a derived class take no part in the defaults.
    ResetToDefaults();
}

// Counts an answer of 1 or more as success. For integer settings the value itself travels in count
// and values is null; for floats and arrays count is the number of elements.
bool MLLEngine::DefineHead(int type, int count, void* values) {
    return server_->define_head(index_, type, count, values) >= 1;
}

// All six numbers go out even if only the position or only the angles changed, so the other half
// must be current in the cache. The angles are in radians. The pending mark is set before the
// call, so it is also set when the server refuses the pose.
bool MLLEngine::SendPose() {
    engine_->SetChangesPending();
    const float pose[6] = {x_, y_, z_, orientation_.yaw, orientation_.pitch, orientation_.roll};
    return server_->locate_head(index_, pose) > 0;
}

// False covers both an unknown attribute and a reset in which some step failed.
bool MLLEngine::Control(int attr) {
    return attr == vkattr::CtrlHeadResetToDefaults && ResetToDefaults();
}

bool MLLEngine::SetString(int attr, const char* text, int length) {
    switch (attr) {
    case vkattr::ListenerAHMFile:
    case vkattr::EQFFile: {
        if (!text) return false;
        std::string value = TextOf(text, length);
        // An empty name succeeds without a server call and leaves the stored name as it was, so it
        // does not clear an earlier file.
        if (value.empty()) return true;
        // DefineHead takes a non-const pointer, hence the writable copy. The closing zero is in
        // the data but not in value.size(): a name of 8 characters makes 9 bytes and a size of 8.
        std::vector<char> bytes(value.begin(), value.end());
        bytes.push_back('\0');
        // headMapId_ decides how a head-map file is defined: id 6 uses type 5 with the text
        // length, other ids use type 6 with a count of 3. ListenerAHMID has to be set before
        // ListenerAHMFile, because a later change of the id does not send the file again.
        bool ok = attr == vkattr::EQFFile ? DefineHead(22, int(value.size()), bytes.data())
                  : headMapId_ == 6       ? DefineHead(5, int(value.size()), bytes.data())
                                          : DefineHead(6, 3, bytes.data());
        // The stored name changes only after the server has accepted the file, so GetString keeps
        // reporting the last accepted one.
        if (!ok) return false;
        (attr == vkattr::ListenerAHMFile ? headMapFile_ : eqFile_) = value;
        return true;
    }
    // Writing a description is accepted without effect; GetString fetches the text from the
    // server.
    case vkattr::AHMDescription:
    case vkattr::EQFDescription:
        return true;
    default:
        return false;
    }
}

bool MLLEngine::SetArray(int attr, const float* values, int count) {
    if (attr == vkattr::HeadSize) {
        // The head size is only stored and never sent, so a wrong count or a null pointer is the
        // only way to fail.
        if (count != 4 || !values) return false;
        std::copy(values, values + 4, headSize_);
        return true;
    }
    if (attr == vkattr::ListenerReverbInputGains || attr == vkattr::ListenerReverbOutputGains) {
        // A null pointer is allowed with a count of 0, which still makes the server call with an
        // empty array.
        if (count < 0 || (count > 0 && !values)) return false;
        std::vector<double> d(values, values + count);
        return server_->SetDoubleArray(server_->MakeAddress13(index_),
                                       attr == vkattr::ListenerReverbInputGains ? 8 : 9, d.data(),
                                       count);
    }
    return false;
}

bool MLLEngine::SetPose(int attr, float x, float y, float z, float yaw, float pitch, float roll) {
    if (attr != vkattr::ListenerLocationDeg && attr != vkattr::ListenerLocationRad) return false;
    const float k = attr == vkattr::ListenerLocationDeg ? kDegToRad : 1.0f;
    x_ = x, y_ = y, z_ = z;
    // The pose is stored before it is sent, so it stays in the cache if the send fails and goes
    // out with the next one. Degrees are converted first: a yaw of 90 reaches Normalized as about
    // 1.5708.
    orientation_ = Normalized(yaw * k, pitch * k, roll * k);
    return SendPose();
}

// A location replaces only x_, y_ and z_, an orientation only the angles; SendPose adds the other
// half from the cache.
bool MLLEngine::SetVector(int attr, float a, float b, float c) {
    switch (attr) {
    case vkattr::ListenerLocation:
        x_ = a, y_ = b, z_ = c;
        return SendPose();
    case vkattr::ListenerOrientationDeg:
    case vkattr::ListenerOrientationRad: {
        const float k = attr == vkattr::ListenerOrientationDeg ? kDegToRad : 1.0f;
        orientation_ = Normalized(a * k, b * k, c * k);
        return SendPose();
    }
    case vkattr::AuralOffset: {
        float v[3] = {a, b, c};
        std::copy(v, v + 3, auralOffset_);
        return DefineHead(3, 3, v);
    }
    default:
        return false;
    }
}

bool MLLEngine::SetFloat(int attr, float value) {
    // The wet/dry value has no local copy: it is written straight to the server, and GetFloat
    // reads it back from there.
    if (attr == vkattr::ListenerReverbOutputWetDry)
        return server_->SetDouble(server_->MakeAddress13(index_), 10, double(value));
    FLOAT_ROWS;
    for (const auto& r : floatRows) {
        if (r.id != attr) continue;
        // A negative type skips the server, so ITDScale and InterauralLevel are just stored. For
        // the other rows a refusal leaves the field unchanged.
        if (r.type >= 0 && !DefineHead(r.type, 1, &value)) return false;
        *r.field = value;
        return true;
    }
    return false;
}

bool MLLEngine::SetInt(int attr, int value) {
    switch (attr) {
    case vkattr::ListenerAHMID:
        headMapId_ = value;
        return true;
    case vkattr::TrackerSensor:
        // Sensors from 4096 up are left to the server with 4096 taken off, so 4100 is sent as 4.
        // Lower values send -1, because UpdateTracking follows sensors 0 to 4095 from this side.
        // The answer is not checked, and the sensor is stored either way.
        server_->define_head(index_, 23, value < 4096 ? -1 : value - 4096, nullptr);
        trackerSensor_ = value;
        return true;
    case vkattr::HRTFFilterLength: {
        if (!DefineHead(9, value, nullptr)) return false;
        // The flag goes off only for a length of 0 in manual mode; outside manual mode it is on
        // for each length. Its address does not contain index_, so listeners on one server write
        // the same flag and the last writer wins.
        bool flag = !manualFilterLength_ || value != 0;
        if (!server_->SetFlag(server_->MakeAddress2(0), 4, flag)) return false;
        filterLength_ = value;
        return true;
    }
    case vkattr::ManualHRTFLengthEnable: {
        manualFilterLength_ = value != 0;
        // Leaving manual mode sends 0 but keeps filterLength_, so entering it again restores the
        // earlier length. With 128 stored, switching on sends 128 and switching off sends 0, and
        // the flag is true both times.
        bool sent =
            manualFilterLength_ ? DefineHead(9, filterLength_, nullptr) : DefineHead(9, 0, nullptr);
        bool flag = manualFilterLength_ ? filterLength_ != 0 : true;
        // SetFlag stands before sent in the expression so that the flag goes out even if the
        // length was refused.
        return server_->SetFlag(server_->MakeAddress2(0), 4, flag) && sent;
    }
    case vkattr::EQFEnable:
        return server_->SetFlag(server_->MakeAddress8(index_), 4, value != 0);
    // These two states are worked out by Tracked, so a write is accepted and ignored.
    case vkattr::HeadPositionTracked:
    case vkattr::HeadOrientationTracked:
        return true;
    default:
        break;
    }
    INT_ROWS;
    for (const auto& r : intRows) {
        if (r.id != attr) continue;
        if (!DefineHead(r.type, value, nullptr)) return false;
        *r.field = value;
        return true;
    }
    return false;
}

bool MLLEngine::GetString(int attr, char* buffer, int size) {
    if (!buffer || size < 1) return false;
    switch (attr) {
    case vkattr::ListenerAHMFile:
        return CopyText(headMapFile_, buffer, size);
    case vkattr::EQFFile:
        return CopyText(eqFile_, buffer, size);
    case vkattr::AHMDescription:
    case vkattr::EQFDescription: {
        // Clearing the first byte means that a query which writes nothing leaves an empty string.
        // With a size of 1 both indexes are the same byte and the query is given a length of 0.
        buffer[0] = '\0';
        buffer[size - 1] = '\0';
        int r =
            server_->query_head(index_, attr == vkattr::AHMDescription ? 5 : 14, size - 1, buffer);
        buffer[size - 1] = '\0';
        // The two answers are judged differently: a head map needs a positive result, an equaliser
        // exactly 1.
        return attr == vkattr::AHMDescription ? r > 0 : r == 1;
    }
    default:
        return false;
    }
}

bool MLLEngine::GetArray(int attr, float* values, int* count) {
    if (!values || !count) return false;
    if (attr == vkattr::HeadSize) {
        // On entry count is the room in values, on return the number of values written.
        if (*count < 4) return false;
        std::copy(headSize_, headSize_ + 4, values);
        *count = 4;
        return true;
    }
    if (attr == vkattr::ListenerReverbInputGains || attr == vkattr::ListenerReverbOutputGains) {
        if (*count <= 0) return false;
        std::vector<double> d(static_cast<size_t>(*count));
        int got = 0;
        // The reported number bounds the copy loop, so it is checked against the room first. On
        // failure neither values nor count has been touched.
        if (!server_->GetDoubleArray(server_->MakeAddress13(index_),
                                     attr == vkattr::ListenerReverbInputGains ? 8 : 9, d.data(),
                                     *count, &got) ||
            got < 0 || got > *count)
            return false;
        for (int i = 0; i < got; ++i) values[i] = float(d[size_t(i)]);
        *count = got;
        return true;
    }
    return false;
}

bool MLLEngine::GetPose(int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                        float* roll) {
    if ((attr != vkattr::ListenerLocationDeg && attr != vkattr::ListenerLocationRad) || !x || !y ||
        !z || !yaw || !pitch || !roll)
        return false;
    // The angles come from the cache after Normalized, so they can differ from the ones passed to
    // SetPose.
    const float k = attr == vkattr::ListenerLocationDeg ? kRadToDeg : 1.0f;
    *x = x_, *y = y_, *z = z_;
    *yaw = orientation_.yaw * k, *pitch = orientation_.pitch * k, *roll = orientation_.roll * k;
    return true;
}

bool MLLEngine::GetVector(int attr, float* a, float* b, float* c) {
    if (!a || !b || !c) return false;
    switch (attr) {
    case vkattr::ListenerLocation:
        *a = x_, *b = y_, *c = z_;
        return true;
    case vkattr::ListenerOrientationDeg:
    case vkattr::ListenerOrientationRad: {
        const float k = attr == vkattr::ListenerOrientationDeg ? kRadToDeg : 1.0f;
        *a = orientation_.yaw * k, *b = orientation_.pitch * k, *c = orientation_.roll * k;
        return true;
    }
    case vkattr::AuralOffset:
        *a = auralOffset_[0], *b = auralOffset_[1], *c = auralOffset_[2];
        return true;
    default:
        return false;
    }
}

bool MLLEngine::GetFloat(int attr, float* out) {
    if (!out) return false;
    if (attr == vkattr::ListenerReverbOutputWetDry) {
        double v = 0;
        if (!server_->GetDouble(server_->MakeAddress13(index_), 10, &v)) return false;
        *out = float(v);
        return true;
    }
    FLOAT_ROWS;
    for (const auto& r : floatRows)
        if (r.id == attr) return *out = *r.field, true;
    return false;
}

bool MLLEngine::GetInt(int attr, int* out) {
    if (!out) return false;
    switch (attr) {
    case vkattr::ListenerAHMID:
        // The comma expression stores the value and then returns true.
        return *out = headMapId_, true;
    case vkattr::TrackerSensor:
        return *out = trackerSensor_, true;
    case vkattr::HRTFFilterLength:
        return *out = filterLength_, true;
    case vkattr::ManualHRTFLengthEnable:
        return *out = manualFilterLength_ ? 1 : 0, true;
    // The equaliser switch has no local copy, so each read asks the server.
    case vkattr::EQFEnable: {
        bool flag = false;
        if (!server_->GetFlag(server_->MakeAddress8(index_), 4, &flag)) return false;
        return *out = flag ? 1 : 0, true;
    }
    case vkattr::HeadPositionTracked:
        return *out = Tracked(kTrakPosition) ? 1 : 0, true;
    case vkattr::HeadOrientationTracked:
        return *out = Tracked(kTrakEuler) ? 1 : 0, true;
    default:
        break;
    }
    INT_ROWS;
    for (const auto& r : intRows)
        if (r.id == attr) return *out = *r.field, true;
    return false;
}

// Reports on the device that reader_ is attached to. After a switch to a sensor on another device
// the ids differ, and the answer is false until UpdateTracking has moved the reader.
bool MLLEngine::Tracked(unsigned component) {
    if (trackerSensor_ < 0 || trackerSensor_ / 32 >= kTrakDevices) return false;
    return reader_.Opened() && reader_.Id() == trackerSensor_ / 32 && reader_.Active() &&
           (reader_.Components() & component) != 0;
}

// Using the setters keeps cache and server in step. The &= runs each step even after a failure,
// and the result is true only if all of them succeeded. The head-map id, the file names, the
// tracker sensor and manual length mode are not reset.
bool MLLEngine::ResetToDefaults() {
    const float z = engine_->ToUnits(1.5f);
    const float headSize[4] = {1.0f, 0.5f, 1.0f, 0.5f};
    bool ok = SetFloat(vkattr::Amplitude, 0);
    ok &= SetPose(vkattr::ListenerLocationRad, 0, 0, z, 0, 0, 0);
    // Outside manual mode this leaves the filter flag on; in manual mode the 0 turns it off.
    ok &= SetInt(vkattr::HRTFFilterLength, 0);
    ok &= SetFloat(vkattr::InterAuralDistance, engine_->ToUnits(0.1524f));
    ok &= SetVector(vkattr::AuralOffset, 0, 0, 0);
    ok &= SetArray(vkattr::HeadSize, headSize, 4);
    ok &= SetFloat(vkattr::HeadShadowScale, 1);
    ok &= SetFloat(vkattr::ITDScale, 1);
    ok &= SetFloat(vkattr::InterauralLevel, 1);
    ok &= SetFloat(vkattr::NearFieldDistScale, 1);
    ok &= SetInt(vkattr::RenderingModel, 1);
    ok &= SetInt(vkattr::DisplayType, 17);
    // Starting at -1 shows whether the query filled in a value: if it is still negative,
    // freqConvolution_ stays as it was. The outcome does not count towards ok.
    int value = -1;
    server_->query_head(index_, 18, 1, &value);
    if (value >= 0) freqConvolution_ = value != 0 ? 1 : 0;
    return ok;
}

bool MLLEngine::UpdateTracking() {
    // False means that the sensor is not followed from this side, as with -1 or the values from
    // 4096 up that SetInt passes on.
    if (trackerSensor_ < 0 || trackerSensor_ > 4095) return false;
    // A device has 32 station numbers, so sensor 70 is station 6 of device 2.
    const int device = trackerSensor_ / 32, station = trackerSensor_ % 32;
    if (device >= kTrakDevices) return true; // no such tracking device: nothing to follow
    if (reader_.Id() != device) reader_.Reset(device);
    // a device nobody publishes is looked for, never made
    if (!reader_.Opened() && !TrackingDeviceExists(device)) return true;
    if (!reader_.Open()) return true;
    if (!reader_.Active()) {
        reader_.Reset(-1);
        return true;
    }
    // Once Secure has succeeded, each path must reach Release below, so no early return may be
    // added in between.
    if (!reader_.Secure(-1)) return true;
    // Asked again because the first answer was taken before Secure.
    if (reader_.Active()) {
        const unsigned flags = reader_.Flags();
        float scale = (flags & kTrakFlagPosition) ? engine_->TrackerUnitScale(reader_.Units()) : 1;
        // A factor within 0.00001 of 1 is not applied. Angles are never scaled, and without a
        // position the factor stays 1.
        const bool apply = std::fabs(scale - 1.0f) > 0.00001f;
        const bool position = flags & kTrakFlagPosition, angles = flags & kTrakFlagEuler;
        vctr6 v;
        // The setter follows what the device delivers, so a device with positions only leaves the
        // orientation as last set, and the reverse. The results are dropped, so a refused pose
        // does not change the return value.
        if (position && angles) {
            reader_.Get(station, v);
            if (apply) v.x *= scale, v.y *= scale, v.z *= scale;
            SetPose(vkattr::ListenerLocationRad, v.x, v.y, v.z, v.yaw, v.pitch, v.roll);
        } else if (position) {
            vctr3 p;
            reader_.Get(station, p);
            if (apply) p.x *= scale, p.y *= scale, p.z *= scale;
            SetVector(vkattr::ListenerLocation, p.x, p.y, p.z);
        } else if (angles) {
            euler e;
            reader_.Get(station, e);
            SetVector(vkattr::ListenerOrientationRad, e.yaw, e.pitch, e.roll);
        }
    }
    reader_.Release();
    return true;
}
