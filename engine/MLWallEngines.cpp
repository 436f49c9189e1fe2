/*
 * Maps wall and path attributes to typed parameters at server addresses. Amplitudes are held in
 * decibels and sent as linear gains, with mute applied at that moment, so the stored level
 * survives muting. A wall is addressed by its own index, while a path first splits its index into
 * listener, source and wall and builds its two addresses from them. Both classes finish
 * construction by sending their defaults, so the addresses must be ready by then.
 */
#include "MLWallEngines.h"
#include "AttributeIds.h"

#include "EngineHelpers.h"
#include "MLEngine.h"

#include <QsaVaneUni.h>

#include <cmath>

using namespace enginehelp;

namespace {

// Amplitude decibels, 20 per factor of ten: 0 gives 1, 20 gives 10 and -6 gives about 0.501. Mute
// gives exactly 0, which no finite level stands for.
double linearGain(float db, bool mute) {
    return mute ? 0.0 : std::pow(10.0, double(db) * 0.05);
}

// count holds the room in values on entry and the number read on return. The server's number is
// checked against that room before the copy, and a failure leaves both outputs unchanged.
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
    return attr == vkattr::CtrlWallResetToDefaults && ResetToDefaults();
}

// The two descriptions can be written without effect; GetString reads them from the server.
bool MLWEngine::SetString(int attr, const char*, int) {
    return attr == vkattr::WallBkgMaterialDesc || attr == vkattr::WallBkgFilterTypeDesc;
}

// Absorption data is likewise accepted and dropped, without a look at the pointer or the count.
bool MLWEngine::SetArray(int attr, const float*, int) {
    return attr == vkattr::WallBkgAbsorbFreqs || attr == vkattr::WallBkgAbsorbData;
}

bool MLWEngine::SetPose(int attr, float x, float y, float z, float yaw, float pitch, float roll) {
    if (attr != vkattr::WallLocationRad && attr != vkattr::WallLocationDeg) return false;
    const float k = attr == vkattr::WallLocationDeg ? kDegToRad : 1.0f;
    euler e = Normalized(yaw * k, pitch * k, roll * k);
    const double pose[6] = {x, y, z, e.yaw, e.pitch, e.roll};
    // The pose is kept in radians and stored before the send, so GetPose reports it even if the
    // server refuses it.
    std::copy(pose, pose + 6, pose_);
    return server_->SetDoubleArray(server_->MakeAddress15(index_), 0, pose, 6);
}

bool MLWEngine::SetFloat(int attr, float value) {
    if (attr != vkattr::WallAmplitude) return false;
    // The gain sent depends on mute_, but amplitude_ takes the plain decibel value. Setting -6 on
    // a muted wall sends 0 and stores -6.
    if (!server_->SetDouble(W(), 0, linearGain(value, mute_))) return false;
    amplitude_ = value;
    return true;
}

bool MLWEngine::SetInt(int attr, int value) {
    switch (attr) {
    case vkattr::WallMute:
        // mute_ has to change first, because SetFloat reads it when it sends the stored level
        // again. Unmuting a wall stored at -6 sends about 0.501.
        mute_ = value != 0;
        return SetFloat(vkattr::WallAmplitude, amplitude_);
    case vkattr::WallBkgMaterialID:
    case vkattr::WallBkgFilterType:
        // The stored id or type changes only after the server has accepted it.
        if (!server_->SetInt(W(), attr == vkattr::WallBkgMaterialID ? 1 : 2, value)) return false;
        (attr == vkattr::WallBkgMaterialID ? materialId_ : filterType_) = value;
        return true;
    case vkattr::WallFilterEnable:
        if (!server_->SetFlag(W(), 4, value != 0)) return false;
        filterEnable_ = value != 0;
        return true;
    default:
        return false;
    }
}

bool MLWEngine::GetString(int attr, char* buffer, int size) {
    if ((attr != vkattr::WallBkgMaterialDesc && attr != vkattr::WallBkgFilterTypeDesc) || !buffer ||
        size < 1)
        return false;
    // Both ends are cleared so that a call which writes nothing leaves an empty string; the last
    // byte is set again afterwards to end a text that fills the buffer.
    buffer[0] = buffer[size - 1] = '\0';
    int length = 0;
    bool ok =
        server_->GetText(W(), attr == vkattr::WallBkgMaterialDesc ? 3 : 4, buffer, size, &length);
    buffer[size - 1] = '\0';
    return ok;
}

bool MLWEngine::GetArray(int attr, float* values, int* count) {
    if (attr != vkattr::WallBkgAbsorbFreqs && attr != vkattr::WallBkgAbsorbData) return false;
    if (!count || *count <= 0) return false;
    absorption_.resize(size_t(*count));
    return getDoubles(server_, W(), attr == vkattr::WallBkgAbsorbFreqs ? 5 : 6, values, count);
}

bool MLWEngine::GetPose(int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                        float* roll) {
    if ((attr != vkattr::WallLocationRad && attr != vkattr::WallLocationDeg) || !x || !y || !z ||
        !yaw || !pitch || !roll)
        return false;
    // pose_ holds radians, so degrees are worked out on each read, in double before the narrowing
    // to float.
    const double k = attr == vkattr::WallLocationDeg ? 180.0 / M_PI : 1.0;
    *x = float(pose_[0]), *y = float(pose_[1]), *z = float(pose_[2]);
    *yaw = float(pose_[3] * k), *pitch = float(pose_[4] * k), *roll = float(pose_[5] * k);
    return true;
}

bool MLWEngine::GetFloat(int attr, float* out) {
    if (attr != vkattr::WallAmplitude || !out) return false;
    *out = amplitude_;
    return true;
}

bool MLWEngine::GetInt(int attr, int* out) {
    if (!out) return false;
    switch (attr) {
    case vkattr::WallMute:
        return *out = mute_, true;
    case vkattr::WallBkgMaterialID:
        return *out = materialId_, true;
    case vkattr::WallBkgFilterType:
        return *out = filterType_, true;
    case vkattr::WallFilterEnable:
        return *out = filterEnable_, true;
    default:
        return false;
    }
}

// Each step runs even if an earlier one failed. On a muted wall the amplitude step sends 0 and
// stores 0 dB; the mute step then sends that level again as a gain of 1.
bool MLWEngine::ResetToDefaults() {
    bool ok = SetPose(vkattr::WallLocationRad, 0, 0, 0, 0, 0, 0);
    ok &= SetFloat(vkattr::WallAmplitude, 0);
    ok &= SetInt(vkattr::WallMute, 0);
    ok &= SetInt(vkattr::WallBkgMaterialID, 0);
    ok &= SetInt(vkattr::WallBkgFilterType, 0);
    ok &= SetInt(vkattr::WallFilterEnable, 1);
    return ok;
}

MLPEngine::MLPEngine(int index, MLEngine* engine)
    : index_(index), engine_(engine), server_(engine->GetServer()) {
    // The listener and source counts are read only here, so a path keeps its meaning from
    // construction if the counts change later.
    const int l = engine->NumListeners(), s = engine->NumSources();
    if (l > 0 && s > 0) { // no listener or source: no path to number
        // The listener runs fastest, then the source, then the wall, with the first block for
        // direct paths. With 2 listeners and 3 sources, index 9 gives wall 9 / 6 - 1 = 0, source
        // (9 % 6) / 2 = 1 and listener 9 % 2 = 1, while indexes 0 to 5 give wall -1.
        firstWall_ = index / (l * s) - 1;
        source_ = (index % (l * s)) / l;
        listener_ = index % l;
    }
    const int wall[1] = {firstWall_};
    // A direct path passes a wall count of 0, so the -1 in the array is not counted as a wall.
    const int extra = firstWall_ >= 0 ? 1 : 0;
    gain_ = server_->MakeAddress5(listener_, source_, wall, extra);
    reverb_ = server_->MakeAddress16(listener_, source_, wall, extra);
    // Must follow the address calls, because the defaults are sent to gain_.
    ResetToDefaults();
}

bool MLPEngine::Control(int attr) {
    return attr == vkattr::CtrlPathResetToDefaults && ResetToDefaults();
}

bool MLPEngine::SetArray(int attr, const float* values, int count) {
    if (attr != vkattr::PathReverbInputGains && attr != vkattr::PathReverbOutputGains) return false;
    // An empty list may come with a null pointer and is still sent.
    if (count < 0 || (count > 0 && !values)) return false;
    std::vector<double> d(values, values + count);
    return server_->SetDoubleArray(reverb_, attr == vkattr::PathReverbInputGains ? 3 : 4, d.data(),
                                   count);
}

bool MLPEngine::SetFloat(int attr, float value) {
    // Passed on as given, with no decibel conversion and no local copy; GetFloat asks the server
    // for it.
    if (attr == vkattr::PathReverbOutputWetDry)
        return server_->SetDouble(reverb_, 5, double(value));
    if (attr != vkattr::PathAmplitude) return false;
    if (!server_->SetDouble(gain_, 0, linearGain(value, mute_))) return false;
    amplitude_ = value;
    return true;
}

bool MLPEngine::SetInt(int attr, int value) {
    switch (attr) {
    // The ids follow from the index, so writing them succeeds but changes nothing.
    case vkattr::PathListenerID:
    case vkattr::PathSourceID:
    case vkattr::PathFirstWallID:
    case vkattr::PathSecondWallID:
        return true;
    case vkattr::PathMute:
        // As with walls, the flag is set before SetFloat sends the stored level again.
        mute_ = value != 0;
        return SetFloat(vkattr::PathAmplitude, amplitude_);
    default:
        return false;
    }
}

bool MLPEngine::GetArray(int attr, float* values, int* count) {
    if (attr != vkattr::PathReverbInputGains && attr != vkattr::PathReverbOutputGains) return false;
    return getDoubles(server_, reverb_, attr == vkattr::PathReverbInputGains ? 3 : 4, values,
                      count);
}

bool MLPEngine::GetFloat(int attr, float* out) {
    if (!out) return false;
    if (attr == vkattr::PathAmplitude) return *out = amplitude_, true;
    if (attr != vkattr::PathReverbOutputWetDry) return false;
    double v = 0;
    if (!server_->GetDouble(reverb_, 5, &v)) return false;
    *out = float(v);
    return true;
}

bool MLPEngine::GetInt(int attr, int* out) {
    if (!out) return false;
    switch (attr) {
    case vkattr::PathListenerID:
        return *out = listener_, true;
    case vkattr::PathSourceID:
        return *out = source_, true;
    case vkattr::PathFirstWallID:
        return *out = firstWall_, true;
    // A path has one wall at most, so the second is always reported as -1.
    case vkattr::PathSecondWallID:
        return *out = -1, true;
    case vkattr::PathMute:
        return *out = mute_, true;
    default:
        return false;
    }
}

// The mute step sends the amplitude again, so a path that was muted ends at a gain of 1.
bool MLPEngine::ResetToDefaults() {
    bool ok = SetFloat(vkattr::PathAmplitude, 0);
    ok &= SetInt(vkattr::PathMute, 0);
    return ok;
}
