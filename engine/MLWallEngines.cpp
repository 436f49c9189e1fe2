#include "MLWallEngines.h"

#include "EngineHelpers.h"
#include "MLEngine.h"

#include <QsaVaneUni.h>

#include <cmath>

using namespace enginehelp;

namespace {

double linearGain(float db, bool mute) {
    return mute ? 0.0 : std::pow(10.0, double(db) * 0.05);
}

bool getDoubles(QsaVaneUni* server, const ServerAddress& a, int param, float* values, int* count) {
    if (!values || !count || *count <= 0) return false;
    std::vector<double> d(static_cast<size_t>(*count));
    int got = 0;
    if (!server->GetDoubleArray(a, param, d.data(), *count, &got) || got < 0 || got > *count)
        return false;
    for (int i = 0; i < got; ++i) values[i] = float(d[size_t(i)]);
    *count = got;
    return true;
}

} // namespace

MLWEngine::MLWEngine(int index, MLEngine* engine)
    : index_(index), engine_(engine), server_(engine->GetServer()) {
    ResetToDefaults();
}

ServerAddress MLWEngine::W() const {
    return server_->MakeAddress9(index_, 0);
}

bool MLWEngine::Control(int attr) {
    return attr == 513 && ResetToDefaults();
}

bool MLWEngine::SetString(int attr, const char*, int) {
    return attr == 520 || attr == 521;
}

bool MLWEngine::SetArray(int attr, const float*, int) {
    return attr == 522 || attr == 523;
}

bool MLWEngine::SetPose(int attr, float x, float y, float z, float yaw, float pitch, float roll) {
    if (attr != 514 && attr != 515) return false;
    const float k = attr == 515 ? kDegToRad : 1.0f;
    euler e = Normalized(yaw * k, pitch * k, roll * k);
    const double pose[6] = {x, y, z, e.yaw, e.pitch, e.roll};
    std::copy(pose, pose + 6, pose_);
    return server_->SetDoubleArray(server_->MakeAddress15(index_), 0, pose, 6);
}

bool MLWEngine::SetFloat(int attr, float value) {
    if (attr != 516) return false;
    if (!server_->SetDouble(W(), 0, linearGain(value, mute_))) return false;
    amplitude_ = value;
    return true;
}

bool MLWEngine::SetInt(int attr, int value) {
    switch (attr) {
    case 517:
        mute_ = value != 0;
        return SetFloat(516, amplitude_);
    case 518:
    case 519:
        if (!server_->SetInt(W(), attr == 518 ? 1 : 2, value)) return false;
        (attr == 518 ? materialId_ : filterType_) = value;
        return true;
    case 524:
        if (!server_->SetFlag(W(), 4, value != 0)) return false;
        filterEnable_ = value != 0;
        return true;
    default:
        return false;
    }
}

bool MLWEngine::GetString(int attr, char* buffer, int size) {
    if ((attr != 520 && attr != 521) || !buffer || size < 1) return false;
    buffer[0] = buffer[size - 1] = '\0';
    int length = 0;
    bool ok = server_->GetText(W(), attr == 520 ? 3 : 4, buffer, size, &length);
    buffer[size - 1] = '\0';
    return ok;
}

bool MLWEngine::GetArray(int attr, float* values, int* count) {
    if (attr != 522 && attr != 523) return false;
    if (!count || *count <= 0) return false;
    absorption_.resize(size_t(*count));
    return getDoubles(server_, W(), attr == 522 ? 5 : 6, values, count);
}

bool MLWEngine::GetPose(int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                        float* roll) {
    if ((attr != 514 && attr != 515) || !x || !y || !z || !yaw || !pitch || !roll) return false;
    const double k = attr == 515 ? 180.0 / M_PI : 1.0;
    *x = float(pose_[0]), *y = float(pose_[1]), *z = float(pose_[2]);
    *yaw = float(pose_[3] * k), *pitch = float(pose_[4] * k), *roll = float(pose_[5] * k);
    return true;
}

bool MLWEngine::GetFloat(int attr, float* out) {
    if (attr != 516 || !out) return false;
    *out = amplitude_;
    return true;
}

bool MLWEngine::GetInt(int attr, int* out) {
    if (!out) return false;
    switch (attr) {
    case 517:
        return *out = mute_, true;
    case 518:
        return *out = materialId_, true;
    case 519:
        return *out = filterType_, true;
    case 524:
        return *out = filterEnable_, true;
    default:
        return false;
    }
}

bool MLWEngine::ResetToDefaults() {
    bool ok = SetPose(514, 0, 0, 0, 0, 0, 0);
    ok &= SetFloat(516, 0);
    ok &= SetInt(517, 0);
    ok &= SetInt(518, 0);
    ok &= SetInt(519, 0);
    ok &= SetInt(524, 1);
    return ok;
}

MLPEngine::MLPEngine(int index, MLEngine* engine)
    : index_(index), engine_(engine), server_(engine->GetServer()) {
    const int l = engine->NumListeners(), s = engine->NumSources();
    if (l > 0 && s > 0) { // no listener or source: no path to number
        firstWall_ = index / (l * s) - 1;
        source_ = (index % (l * s)) / l;
        listener_ = index % l;
    }
    const int wall[1] = {firstWall_};
    const int extra = firstWall_ >= 0 ? 1 : 0;
    gain_ = server_->MakeAddress5(listener_, source_, wall, extra);
    reverb_ = server_->MakeAddress16(listener_, source_, wall, extra);
    ResetToDefaults();
}

bool MLPEngine::Control(int attr) {
    return attr == 641 && ResetToDefaults();
}

bool MLPEngine::SetArray(int attr, const float* values, int count) {
    if (attr != 648 && attr != 649) return false;
    if (count < 0 || (count > 0 && !values)) return false;
    std::vector<double> d(values, values + count);
    return server_->SetDoubleArray(reverb_, attr == 648 ? 3 : 4, d.data(), count);
}

bool MLPEngine::SetFloat(int attr, float value) {
    if (attr == 650) return server_->SetDouble(reverb_, 5, double(value));
    if (attr != 646) return false;
    if (!server_->SetDouble(gain_, 0, linearGain(value, mute_))) return false;
    amplitude_ = value;
    return true;
}

bool MLPEngine::SetInt(int attr, int value) {
    switch (attr) {
    case 642:
    case 643:
    case 644:
    case 645:
        return true;
    case 647:
        mute_ = value != 0;
        return SetFloat(646, amplitude_);
    default:
        return false;
    }
}

bool MLPEngine::GetArray(int attr, float* values, int* count) {
    if (attr != 648 && attr != 649) return false;
    return getDoubles(server_, reverb_, attr == 648 ? 3 : 4, values, count);
}

bool MLPEngine::GetFloat(int attr, float* out) {
    if (!out) return false;
    if (attr == 646) return *out = amplitude_, true;
    if (attr != 650) return false;
    double v = 0;
    if (!server_->GetDouble(reverb_, 5, &v)) return false;
    *out = float(v);
    return true;
}

bool MLPEngine::GetInt(int attr, int* out) {
    if (!out) return false;
    switch (attr) {
    case 642:
        return *out = listener_, true;
    case 643:
        return *out = source_, true;
    case 644:
        return *out = firstWall_, true;
    case 645:
        return *out = -1, true;
    case 647:
        return *out = mute_, true;
    default:
        return false;
    }
}

bool MLPEngine::ResetToDefaults() {
    bool ok = SetFloat(646, 0);
    ok &= SetInt(647, 0);
    return ok;
}
