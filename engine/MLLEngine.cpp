#include "MLLEngine.h"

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
        {265, 11, &amplitude_},      {269, 4, &interAuralDistance_}, {270, 15, &headShadowScale_}, \
        {272, 16, &nearFieldScale_}, {271, -1, &itdScale_},          {277, -1, &interAuralLevel_}, \
    }
#define INT_ROWS                                                                                   \
    const struct {                                                                                 \
        int id;                                                                                    \
        int type;                                                                                  \
        int* field;                                                                                \
    } intRows[] = {                                                                                \
        {273, 10, &renderingModel_},                                                               \
        {274, 12, &displayType_},                                                                  \
        {284, 29, &freqConvolution_},                                                              \
    }

MLLEngine::MLLEngine(int index, MLEngine* engine)
    : index_(index), engine_(engine), server_(engine->GetServer()) {
    ResetToDefaults();
}

bool MLLEngine::DefineHead(int type, int count, void* values) {
    return server_->define_head(index_, type, count, values) >= 1;
}

bool MLLEngine::SendPose() {
    engine_->SetChangesPending();
    const float pose[6] = {x_, y_, z_, orientation_.yaw, orientation_.pitch, orientation_.roll};
    return server_->locate_head(index_, pose) > 0;
}

bool MLLEngine::Control(int attr) {
    return attr == 257 && ResetToDefaults();
}

bool MLLEngine::SetString(int attr, const char* text, int length) {
    switch (attr) {
    case 266:
    case 276: {
        if (!text) return false;
        std::string value = TextOf(text, length);
        if (value.empty()) return true;
        std::vector<char> bytes(value.begin(), value.end());
        bytes.push_back('\0');
        bool ok = attr == 276       ? DefineHead(22, int(value.size()), bytes.data())
                  : headMapId_ == 6 ? DefineHead(5, int(value.size()), bytes.data())
                                    : DefineHead(6, 3, bytes.data());
        if (!ok) return false;
        (attr == 266 ? headMapFile_ : eqFile_) = value;
        return true;
    }
    case 279:
    case 280:
        return true;
    default:
        return false;
    }
}

bool MLLEngine::SetArray(int attr, const float* values, int count) {
    if (attr == 275) {
        if (count != 4 || !values) return false;
        std::copy(values, values + 4, headSize_);
        return true;
    }
    if (attr == 285 || attr == 286) {
        if (count < 0 || (count > 0 && !values)) return false;
        std::vector<double> d(values, values + count);
        return server_->SetDoubleArray(server_->MakeAddress13(index_), attr == 285 ? 8 : 9,
                                       d.data(), count);
    }
    return false;
}

bool MLLEngine::SetPose(int attr, float x, float y, float z, float yaw, float pitch, float roll) {
    if (attr != 261 && attr != 262) return false;
    const float k = attr == 261 ? kDegToRad : 1.0f;
    x_ = x, y_ = y, z_ = z;
    orientation_ = Normalized(yaw * k, pitch * k, roll * k);
    return SendPose();
}

bool MLLEngine::SetVector(int attr, float a, float b, float c) {
    switch (attr) {
    case 260:
        x_ = a, y_ = b, z_ = c;
        return SendPose();
    case 263:
    case 264: {
        const float k = attr == 263 ? kDegToRad : 1.0f;
        orientation_ = Normalized(a * k, b * k, c * k);
        return SendPose();
    }
    case 268: {
        float v[3] = {a, b, c};
        std::copy(v, v + 3, auralOffset_);
        return DefineHead(3, 3, v);
    }
    default:
        return false;
    }
}

bool MLLEngine::SetFloat(int attr, float value) {
    if (attr == 287) return server_->SetDouble(server_->MakeAddress13(index_), 10, double(value));
    FLOAT_ROWS;
    for (const auto& r : floatRows) {
        if (r.id != attr) continue;
        if (r.type >= 0 && !DefineHead(r.type, 1, &value)) return false;
        *r.field = value;
        return true;
    }
    return false;
}

bool MLLEngine::SetInt(int attr, int value) {
    switch (attr) {
    case 258:
        headMapId_ = value;
        return true;
    case 259:
        server_->define_head(index_, 23, value < 4096 ? -1 : value - 4096, nullptr);
        trackerSensor_ = value;
        return true;
    case 267: {
        if (!DefineHead(9, value, nullptr)) return false;
        bool flag = !manualFilterLength_ || value != 0;
        if (!server_->SetFlag(server_->MakeAddress2(0), 4, flag)) return false;
        filterLength_ = value;
        return true;
    }
    case 278: {
        manualFilterLength_ = value != 0;
        bool sent =
            manualFilterLength_ ? DefineHead(9, filterLength_, nullptr) : DefineHead(9, 0, nullptr);
        bool flag = manualFilterLength_ ? filterLength_ != 0 : true;
        return server_->SetFlag(server_->MakeAddress2(0), 4, flag) && sent;
    }
    case 281:
        return server_->SetFlag(server_->MakeAddress8(index_), 4, value != 0);
    case 282:
    case 283:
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
    case 266:
        return CopyText(headMapFile_, buffer, size);
    case 276:
        return CopyText(eqFile_, buffer, size);
    case 279:
    case 280: {
        buffer[0] = '\0';
        buffer[size - 1] = '\0';
        int r = server_->query_head(index_, attr == 279 ? 5 : 14, size - 1, buffer);
        buffer[size - 1] = '\0';
        return attr == 279 ? r > 0 : r == 1;
    }
    default:
        return false;
    }
}

bool MLLEngine::GetArray(int attr, float* values, int* count) {
    if (!values || !count) return false;
    if (attr == 275) {
        if (*count < 4) return false;
        std::copy(headSize_, headSize_ + 4, values);
        *count = 4;
        return true;
    }
    if (attr == 285 || attr == 286) {
        if (*count <= 0) return false;
        std::vector<double> d(static_cast<size_t>(*count));
        int got = 0;
        if (!server_->GetDoubleArray(server_->MakeAddress13(index_), attr == 285 ? 8 : 9, d.data(),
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
    if ((attr != 261 && attr != 262) || !x || !y || !z || !yaw || !pitch || !roll) return false;
    const float k = attr == 261 ? kRadToDeg : 1.0f;
    *x = x_, *y = y_, *z = z_;
    *yaw = orientation_.yaw * k, *pitch = orientation_.pitch * k, *roll = orientation_.roll * k;
    return true;
}

bool MLLEngine::GetVector(int attr, float* a, float* b, float* c) {
    if (!a || !b || !c) return false;
    switch (attr) {
    case 260:
        *a = x_, *b = y_, *c = z_;
        return true;
    case 263:
    case 264: {
        const float k = attr == 263 ? kRadToDeg : 1.0f;
        *a = orientation_.yaw * k, *b = orientation_.pitch * k, *c = orientation_.roll * k;
        return true;
    }
    case 268:
        *a = auralOffset_[0], *b = auralOffset_[1], *c = auralOffset_[2];
        return true;
    default:
        return false;
    }
}

bool MLLEngine::GetFloat(int attr, float* out) {
    if (!out) return false;
    if (attr == 287) {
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
    case 258:
        return *out = headMapId_, true;
    case 259:
        return *out = trackerSensor_, true;
    case 267:
        return *out = filterLength_, true;
    case 278:
        return *out = manualFilterLength_ ? 1 : 0, true;
    case 281: {
        bool flag = false;
        if (!server_->GetFlag(server_->MakeAddress8(index_), 4, &flag)) return false;
        return *out = flag ? 1 : 0, true;
    }
    case 282:
        return *out = Tracked(kTrakPosition) ? 1 : 0, true;
    case 283:
        return *out = Tracked(kTrakEuler) ? 1 : 0, true;
    default:
        break;
    }
    INT_ROWS;
    for (const auto& r : intRows)
        if (r.id == attr) return *out = *r.field, true;
    return false;
}

bool MLLEngine::Tracked(unsigned component) {
    if (trackerSensor_ < 0 || trackerSensor_ / 32 >= kTrakDevices) return false;
    return reader_.Opened() && reader_.Id() == trackerSensor_ / 32 && reader_.Active() &&
           (reader_.Components() & component) != 0;
}

bool MLLEngine::ResetToDefaults() {
    const float z = engine_->ToUnits(1.5f);
    const float headSize[4] = {1.0f, 0.5f, 1.0f, 0.5f};
    bool ok = SetFloat(265, 0);
    ok &= SetPose(262, 0, 0, z, 0, 0, 0);
    ok &= SetInt(267, 0);
    ok &= SetFloat(269, engine_->ToUnits(0.1524f));
    ok &= SetVector(268, 0, 0, 0);
    ok &= SetArray(275, headSize, 4);
    ok &= SetFloat(270, 1);
    ok &= SetFloat(271, 1);
    ok &= SetFloat(277, 1);
    ok &= SetFloat(272, 1);
    ok &= SetInt(273, 1);
    ok &= SetInt(274, 17);
    int value = -1;
    server_->query_head(index_, 18, 1, &value);
    if (value >= 0) freqConvolution_ = value != 0 ? 1 : 0;
    return ok;
}

bool MLLEngine::UpdateTracking() {
    if (trackerSensor_ < 0 || trackerSensor_ > 4095) return false;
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
    if (!reader_.Secure(-1)) return true;
    if (reader_.Active()) {
        const unsigned flags = reader_.Flags();
        float scale = (flags & kTrakFlagPosition) ? engine_->TrackerUnitScale(reader_.Units()) : 1;
        const bool apply = std::fabs(scale - 1.0f) > 0.00001f;
        const bool position = flags & kTrakFlagPosition, angles = flags & kTrakFlagEuler;
        vctr6 v;
        if (position && angles) {
            reader_.Get(station, v);
            if (apply) v.x *= scale, v.y *= scale, v.z *= scale;
            SetPose(262, v.x, v.y, v.z, v.yaw, v.pitch, v.roll);
        } else if (position) {
            vctr3 p;
            reader_.Get(station, p);
            if (apply) p.x *= scale, p.y *= scale, p.z *= scale;
            SetVector(260, p.x, p.y, p.z);
        } else if (angles) {
            euler e;
            reader_.Get(station, e);
            SetVector(264, e.yaw, e.pitch, e.roll);
        }
    }
    reader_.Release();
    return true;
}
