/*
 * Turns attribute calls for one source into server calls and keeps values for reading back. World
 * position and orientation are what is stored; orbit parameters are derived from the position
 * through worldToOrbit_ and written back through orbitToWorld_. Several setters store a value once
 * the server has taken it, while those for mute and the pan gains store first, because the call
 * they make reads the stored field. TrackAndOrbit applies the tracker, then the orbit step, and
 * sends one pose for both; AdvanceTime steps the orbit and the wave position instead. Wave handles
 * are borrowed from the engine's wave cache, counted by description.
 */
#include "TSSEngine.h"
#include "AttributeIds.h"

#include "EngineHelpers.h"
#include "Geometry.h"
#include "MLEngine.h"
#include "TrackingProbe.h"

#include <QsaVaneUni.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace enginehelp;

namespace {

// 4 x 4 matrices of doubles, row by row, applied to column vectors (x, y, z, 1).
using M4 = double[16];

void identity(double* m) {
    std::fill(m, m + 16, 0.0);
    m[0] = m[5] = m[10] = m[15] = 1.0;
}

void multiply(const double* a, const double* b, double* out) {
    // The product is gathered in r, so out may be a or b; BuildOrbitMatrices relies on this when
    // it multiplies into worldToOrbit_.
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    std::copy(r, r + 16, out);
}

// The inverse by cofactors over the determinant; the identity for a singular matrix.
void invert(const double* m, double* out) {
    // Holds the cofactors already transposed, so one division by the determinant finishes the
    // inverse. Being separate, it also lets out be the same array as m.
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row of m times the first column of inv, which is the determinant expanded along
    // that row.
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (std::fabs(det) < 1e-300) {
        identity(out);
        return;
    }
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
}

// The fourth column is added as a shift and the bottom row is not read, so m has to be affine, as
// the orbit matrices and their inverses are. The result passes through r, so in and out may be the
// same array.
void apply(const double* m, const float in[3], float out[3]) {
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i * 4] * in[0] + m[i * 4 + 1] * in[1] + m[i * 4 + 2] * in[2] + m[i * 4 + 3];
    for (int i = 0; i < 3; ++i) out[i] = float(r[i]);
}

// Floats sent as one value of a define_source type (-1: stored only).
#define SOURCE_FLOAT_ROWS                                                                          \
    const struct {                                                                                 \
        int id;                                                                                    \
        int type;                                                                                  \
        float* field;                                                                              \
    } floatRows[] = {                                                                              \
        {vkattr::OrbitSpeed, -1, &orbitSpeed_},                                                    \
        {vkattr::WiggleFrequency, -1, &wiggleFrequency_},                                          \
        {vkattr::WiggleFactor, -1, &wiggleFactor_},                                                \
        {vkattr::SrcSpreadingRollOff, 7, &spreadingRollOff_},                                      \
        {vkattr::AbsorptionFactor, 22, &absorptionFactor_},                                        \
    }
// Ints: stored only (-1), or sent as the count of a define_source type without values.
#define SOURCE_INT_ROWS                                                                            \
    const struct {                                                                                 \
        int id;                                                                                    \
        int type;                                                                                  \
        int* field;                                                                                \
    } intRows[] = {                                                                                \
        {vkattr::OrbitDirection, -1, &orbitDirection_},                                            \
        {vkattr::TimeDelay, 12, &timeDelay_},                                                      \
        {vkattr::FilteringPriority, -1, &filteringPriority_},                                      \
        {vkattr::RadiationProfilePts, 2, &radiationPoints_},                                       \
    }

} // namespace

TSSEngine::TSSEngine(int index, MLEngine* engine)
    : index_(index), engine_(engine), server_(engine->GetServer()) {
    // The matrices must exist before the reset: setting OrbitOrigin there first reads the orbit
    // parameters through worldToOrbit_ and then rebuilds it.
    BuildOrbitMatrices();
    ReadMuteBox();
    ResetToDefaults();
}

TSSEngine::~TSSEngine() {
    if (wave_) {
        // The stop has to come before Release, which closes the wave when this source is its last
        // user and so ends the handle's use.
        WaveCommand(7, nullptr); // stop
        engine_->WaveCache().Release(heldDesc_);
    }
}

// Drops the handle without a stop or a Release, so it fits when the cache no longer counts this
// source as a user. Afterwards ControlWavefile and WavefilePosition succeed without doing
// anything, and the destructor has nothing to give back.
void TSSEngine::ForgetWave() {
    wave_ = nullptr;
}

// A result of 1 or more is success. For some types count carries the setting itself and values is
// null, as with the tracker sensor (19) and the head link (5).
bool TSSEngine::DefineSource(int type, int count, void* values) {
    return server_->define_source(index_, type, count, values) >= 1;
}

// While gathering_ is set this only notes that a pose is due and returns true, so success within a
// tick says nothing about the server; TrackAndOrbit does the sending at its end.
bool TSSEngine::SendPose() {
    engine_->SetChangesPending();
    if (gathering_) { // within a tick: one locate for all of its moves
        posePending_ = true;
        return true;
    }
    const float pose[6] = {x_, y_, z_, orientation_.yaw, orientation_.pitch, orientation_.roll};
    return server_->locate_source(index_, pose) >= 1;
}

// Callers test wave_ first, so a command is not sent for a null handle.
bool TSSEngine::WaveCommand(int command, const int* value) {
    return server_->ctrl_wave(index_, wave_, command, value) >= 1;
}

// Reads a box from the environment, two corners as "(x y z) (x y z)", for source 3 from
// SRCMUTEPOS3. The second corner must exceed the first on all three axes: "(0 0 0) (2 3 1)" is
// valid, while "(2 0 0) (1 3 1)" is stored but left invalid because 1 is not above 2.
// UpdateTracking mutes the source inside a valid box.
void TSSEngine::ReadMuteBox() {
    char name[32];
    std::snprintf(name, sizeof name, "SRCMUTEPOS%d", index_);
    const char* text = std::getenv(name);
    float v[6];
    if (!text ||
        std::sscanf(text, "(%f %f %f) (%f %f %f)", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return;
    std::copy(v, v + 3, muteMin_);
    std::copy(v + 3, v + 6, muteMax_);
    muteBoxValid_ = v[3] > v[0] && v[4] > v[1] && v[5] > v[2];
}

void TSSEngine::BuildOrbitMatrices() {
    // At a skew of 1 or -1 the tangent below would run towards infinity. Values within 0.01 of
    // them are moved to 0.99 or -0.99, where the stretch is about 64.7. The changed value is
    // stored, so a skew set to 1 reads back as 0.99.
    if (std::fabs(skew_ - 1.0f) < 0.01f) skew_ = 0.99f;
    if (std::fabs(skew_ + 1.0f) < 0.01f) skew_ = -0.99f;
    double t[16], rz[16], ry[16], s[16];
    identity(t);
    t[3] = -orbitOrigin_[0], t[7] = -orbitOrigin_[1], t[11] = -orbitOrigin_[2];
    const double a = -double(twist_), b = -double(tilt_);
    identity(rz);
    rz[0] = std::cos(a), rz[1] = -std::sin(a), rz[4] = std::sin(a), rz[5] = std::cos(a);
    identity(ry);
    ry[0] = std::cos(b), ry[2] = std::sin(b), ry[8] = -std::sin(b), ry[10] = std::cos(b);
    identity(s);
    // The stretch applies to orbit space, so in the world the circle is squeezed along that axis.
    // A skew of 0.5 gives tan(45 degrees) + 1 = 2, and an orbit at distance 2 then reaches 1 unit
    // along x. A positive skew acts on x, a negative one on y, and 0 leaves a circle.
    const double stretch = std::fabs(std::tan(double(skew_) * M_PI / 2)) + 1;
    if (skew_ > 0) s[0] = stretch;
    if (skew_ < 0) s[5] = stretch;
    // The rightmost factor acts first: a world point is shifted to the orbit origin, turned back
    // by the twist about z, turned back by the tilt about y and stretched last. Another order
    // would turn about the world's origin or stretch along the wrong axes.
    multiply(s, ry, worldToOrbit_);
    multiply(worldToOrbit_, rz, worldToOrbit_);
    multiply(worldToOrbit_, t, worldToOrbit_);
    invert(worldToOrbit_, orbitToWorld_);
}

// Derives azimuth and elevation in radians, and the distance, from the current world position;
// nothing is cached, so a move by SrcLocation shows here at once.
void TSSEngine::GetOrbitParams(float out[3]) {
    const float p[3] = {x_, y_, z_};
    float o[3];
    apply(worldToOrbit_, p, o);
    vctr3 s = VectorToSpherical({o[0], o[1], o[2]});
    out[0] = s.x, out[1] = s.y, out[2] = s.z;
}

// The reverse of GetOrbitParams: the point is built in orbit space, carried to the world, stored
// as the position and sent.
bool TSSEngine::SetOrbitParams(float azimuth, float elevation, float distance) {
    const float in[3] = {azimuth, elevation, distance};
    vctr3 c = SphericalToCartesian(in);
    const float p[3] = {c.x, c.y, c.z};
    float w[3];
    apply(orbitToWorld_, p, w);
    x_ = w[0], y_ = w[1], z_ = w[2];
    return SendPose();
}

// Keeps the source at the same place on its orbit while the orbit itself changes. The parameters
// must be read through the old matrices before the rebuild and applied through the new ones after
// it. With no tilt, twist or skew, moving the origin from (0, 0, 1) to (0, 0, 3) takes a source at
// (2, 0, 1) to (2, 0, 3).
void TSSEngine::RecomputeOrbit() {
    float params[3];
    GetOrbitParams(params);
    BuildOrbitMatrices();
    SetOrbitParams(params[0], params[1], params[2]);
}

// Type 3 with a count of -1 turns spatializing on; with it off, the count is the number of values
// sent and localizationMode_ picks them. The mode and pan setters call this again with the stored
// flag, so the pan gains reach the server just when spatializing is off and the mode is 2.
bool TSSEngine::SetSpatialize(bool on) {
    spatialize_ = on;
    int r = 0;
    if (on) {
        r = server_->define_source(index_, 3, -1, nullptr);
    } else {
        float v[2] = {800, 800};
        switch (localizationMode_) {
        case 0:
            r = server_->define_source(index_, 3, 1, v);
            break;
        case 1:
            r = server_->define_source(index_, 3, 2, v);
            break;
        case 2:
            v[0] = panLeft_, v[1] = panRight_;
            r = server_->define_source(index_, 3, 2, v);
            break;
        default:
            return false;
        }
    }
    return r == 1;
}

// The new wave is acquired before the old one is released. A failure therefore leaves the old wave
// attached, and attaching the same description again takes its count from 1 to 2 and back to 1
// without closing the wave.
bool TSSEngine::AttachWave(const WavefileSignalDesc& d) {
    QsaWaveHandle* handle = engine_->WaveCache().Acquire(d);
    if (!handle) return false;
    if (wave_) {
        // State 2 stops the old wave and has to be set while wave_ still holds it, since
        // WaveCommand sends to wave_.
        SetInt(vkattr::ControlWavefile, 2);
        engine_->WaveCache().Release(heldDesc_);
    }
    wave_ = handle;
    // Kept apart from waveDesc_, the text users read back, because Release must be given the same
    // description the wave was acquired with.
    heldDesc_ = d;
    return true;
}

bool TSSEngine::SetWaveText(const char* text, int length) {
    WavefileSignalDesc d;
    if (!d.Parse(TextOf(text, length).c_str())) return false;
    // An empty name stores the text and leaves the attached wave alone. If a named wave cannot be
    // attached, the call still reports true and the previous wave and description stay.
    if (!d.name.empty() && !AttachWave(d)) return true;
    d.Format();
    waveDesc_ = d;
    return true;
}

bool TSSEngine::Control(int attr) {
    return attr == vkattr::CtrlSrcResetToDefaults && ResetToDefaults();
}

bool TSSEngine::SetString(int attr, const char* text, int length) {
    switch (attr) {
    case vkattr::SourceName:
        name_ = TextOf(text, length);
        return true;
    case vkattr::GroupName:
        groupName_ = TextOf(text, length);
        return true;
    case vkattr::SourceAFMName: {
        std::string value = TextOf(text, length);
        if (!server_->SetText(server_->MakeAddress3(index_), 11, value.c_str())) return false;
        modelName_ = value;
        return true;
    }
    // Both attributes take the same full description; they differ on reading, where WavefileName
    // gives just the name.
    case vkattr::WavefileName:
    case vkattr::WavefileSignalDesc:
        return SetWaveText(text, length);
    default:
        return false;
    }
}

bool TSSEngine::SetArray(int attr, const float* values, int count) {
    if (count < 0 || (count > 0 && !values)) return false;
    if (attr == vkattr::RadiationProfile) {
        // DefineSource takes a non-const pointer, so it gets a copy, which then becomes the stored
        // profile if the server accepts it.
        std::vector<float> v(values, values + count);
        if (!DefineSource(1, count, v.data())) return false;
        radiationProfile_ = std::move(v);
        return true;
    }
    if (attr == vkattr::SrcReverbInputGains || attr == vkattr::SrcReverbOutputGains) {
        // The server takes these gains as doubles. They are not stored here; GetArray asks the
        // server for them.
        std::vector<double> d(values, values + count);
        return server_->SetDoubleArray(server_->MakeAddress14(index_),
                                       attr == vkattr::SrcReverbInputGains ? 5 : 6, d.data(),
                                       count);
    }
    return false;
}

bool TSSEngine::SetPose(int attr, float x, float y, float z, float yaw, float pitch, float roll) {
    if (attr != vkattr::SrcLocationDeg && attr != vkattr::SrcLocationRad) return false;
    // Angles are stored in radians, so the degree form scales the three angles and leaves the
    // position alone.
    const float k = attr == vkattr::SrcLocationDeg ? kDegToRad : 1.0f;
    x_ = x, y_ = y, z_ = z;
    orientation_ = Normalized(yaw * k, pitch * k, roll * k);
    return SendPose();
}

bool TSSEngine::SetVector(int attr, float a, float b, float c) {
    switch (attr) {
    case vkattr::SrcLocation:
        x_ = a, y_ = b, z_ = c;
        return SendPose();
    case vkattr::OrientationDeg:
    case vkattr::OrientationRad: {
        const float k = attr == vkattr::OrientationDeg ? kDegToRad : 1.0f;
        orientation_ = Normalized(a * k, b * k, c * k);
        return SendPose();
    }
    case vkattr::OrbitParamsDeg:
        return SetOrbitParams(a * kDegToRad, b * kDegToRad, c);
    case vkattr::OrbitParamsRad:
        return SetOrbitParams(a, b, c);
    case vkattr::OrbitOrigin:
        orbitOrigin_[0] = a, orbitOrigin_[1] = b, orbitOrigin_[2] = c;
        RecomputeOrbit();
        return true;
    case vkattr::OrbitOrientationRad:
        // Twist and tilt shape the orbit matrices; thirdAngle_ is kept for reading back and does
        // not enter them.
        twist_ = a, tilt_ = b, thirdAngle_ = c;
        RecomputeOrbit();
        return true;
    default:
        return false;
    }
}

bool TSSEngine::SetFloat(int attr, float value) {
    switch (attr) {
    case vkattr::OrbitTiltDeg:
    case vkattr::OrbitTiltRad:
        tilt_ = attr == vkattr::OrbitTiltDeg ? value * kDegToRad : value;
        RecomputeOrbit();
        return true;
    case vkattr::OrbitTwistRad:
    case vkattr::OrbitTwistDeg:
        twist_ = attr == vkattr::OrbitTwistDeg ? value * kDegToRad : value;
        RecomputeOrbit();
        return true;
    case vkattr::OrbitSkew:
        skew_ = value;
        RecomputeOrbit();
        return true;
    case vkattr::SrcAmplitude:
        // A muted source is sent -120 while amplitude_ takes the wanted value, so a change made
        // during mute is heard once mute ends.
        if (server_->amplfy_source(index_, mute_ ? -120.0f : value) < 1) return false;
        amplitude_ = value;
        return true;
    case vkattr::SrcDopplerFactor: {
        dopplerFactor_ = value;
        float engineFactor = 1;
        engine_->GetFloat(vkattr::DopplerFactor, &engineFactor);
        // The server gets one combined factor: an engine factor of 0.5 and a source factor of 2
        // send 1. With Doppler disabled 0 is sent, and a negative product is raised to 0, while
        // dopplerFactor_ keeps the value as given.
        return DefineOne(11, dopplerEnable_ ? std::max(0.0f, engineFactor * value) : 0.0f);
    }
    case vkattr::ZerodBDist: {
        // Zero or less is replaced by 0.0635 metres in engine units, and that replacement is what
        // gets stored and read back.
        if (value <= 0) value = engine_->ToUnits(0.0635f);
        if (!DefineOne(8, value)) return false;
        zeroDbDistance_ = value;
        return true;
    }
    case vkattr::PanGainLeft:
    case vkattr::PanGainRight:
        (attr == vkattr::PanGainLeft ? panLeft_ : panRight_) = value;
        return SetSpatialize(spatialize_);
    case vkattr::SrcGroundReflectionGain:
        if (!DefineOne(16, GainDb(value))) return false;
        groundReflectionGain_ = value;
        return true;
    case vkattr::SrcReverbOutputWetDry:
        return server_->SetDouble(server_->MakeAddress14(index_), 7, double(value));
    case vkattr::ExtraDelaySeconds:
        if (!server_->SetDouble(server_->MakeAddress3(index_), 4, double(value))) return false;
        extraDelay_ = value;
        return true;
    default:
        break;
    }
    // The table points at members of this object, so it has to be built inside a member function.
    // GetFloat expands the same macro, which keeps setting and reading on one list: a new row
    // serves both.
    SOURCE_FLOAT_ROWS;
    for (const auto& r : floatRows) {
        if (r.id != attr) continue;
        if (r.type >= 0 && !DefineOne(r.type, value)) return false;
        *r.field = value;
        return true;
    }
    return false;
}

bool TSSEngine::SetInt(int attr, int value) {
    switch (attr) {
    case vkattr::Wiggle:
        wiggle_ = value != 0;
        return true;
    case vkattr::Mute:
        mute_ = value != 0;
        // Sending the stored amplitude again is what applies the mute: SetFloat chooses between it
        // and -120 by the flag just set.
        return SetFloat(vkattr::SrcAmplitude, amplitude_);
    case vkattr::Spatialize:
        return SetSpatialize(value != 0);
    case vkattr::InputChannel:
        if (value < 0) return false;
        // A channel above 0 stops an attached wave before the source is switched over; channel 0
        // leaves the wave's state alone.
        if (value > 0) SetInt(vkattr::ControlWavefile, 2);
        if (server_->select_source(index_, value) < 1) return false;
        inputChannel_ = value;
        return true;
    case vkattr::ControlWavefile: {
        // Without a wave the request is accepted and dropped, and waveState_ does not change.
        if (!wave_) return true;
        static const int kCommands[] = {5, 6, 7, 4, 2, 3}; // by state 0 to 5
        if (value < 0 || value > 5) return false;
        if (value == 3 || value == 4) wavePosition_ = 0;
        if (!WaveCommand(kCommands[value], nullptr)) return false;
        // Value 4 sets the position to 0 and sends its command but is not kept as a state, so
        // reading ControlWavefile afterwards gives the state from before it.
        if (value != 4) waveState_ = value;
        return true;
    }
    case vkattr::SrcTrackerSensor:
        // Sensors from 4096 up go to the server, less 4096; lower ones are read here by
        // UpdateTracking and the server is told -1. So 4100 sends 4, while 40 sends -1 and is
        // followed here as device 1, station 8.
        if (!DefineSource(19, value < 4096 ? -1 : value - 4096, nullptr)) return false;
        trackerSensor_ = value;
        return true;
    case vkattr::WavefilePosition: {
        if (!wave_) return true;
        if (!WaveCommand(1, &value)) return false;
        wavePosition_ = value;
        return true;
    }
    case vkattr::SrcLocalizationMode:
        localizationMode_ = value;
        return SetSpatialize(spatialize_);
    case vkattr::SrcDopplerEnable:
        dopplerEnable_ = value != 0;
        return SetFloat(vkattr::SrcDopplerFactor, dopplerFactor_);
    case vkattr::InterpolatorSelection: {
        int32_t v = value;
        if (!DefineSource(17, 1, &v)) return false;
        interpolator_ = value;
        return true;
    }
    case vkattr::HeadLink:
        headLink_ = value;
        // A link of 0 or more is sent as the count of type 5; a negative one sends type 6 in its
        // place, with no index.
        return value >= 0 ? DefineSource(5, value, nullptr) : DefineSource(6, 0, nullptr);
    // Accepted without effect: reading these two reports the tracker's state, not a stored value.
    case vkattr::SrcPositionTracked:
    case vkattr::SrcOrientationTracked:
        return true;
    default:
        break;
    }
    SOURCE_INT_ROWS;
    for (const auto& r : intRows) {
        if (r.id != attr) continue;
        if (r.type >= 0 && !DefineSource(r.type, value, nullptr)) return false;
        *r.field = value;
        return true;
    }
    return false;
}

bool TSSEngine::GetString(int attr, char* buffer, int size) {
    switch (attr) {
    case vkattr::SourceName:
        return CopyText(name_, buffer, size);
    case vkattr::GroupName:
        return CopyText(groupName_, buffer, size);
    case vkattr::SourceAFMName:
        return CopyText(modelName_, buffer, size);
    case vkattr::WavefileName:
        return CopyText(waveDesc_.name, buffer, size);
    case vkattr::WavefileSignalDesc:
        // Refuses a buffer that is too small instead of cutting the text: 20 characters need a
        // size of 21.
        if (size < 1 || waveDesc_.FormattedLength() > size - 1) return false;
        return CopyText(waveDesc_.Text(), buffer, size);
    default:
        return false;
    }
}

bool TSSEngine::GetArray(int attr, float* values, int* count) {
    if (!values || !count) return false;
    if (attr == vkattr::RadiationProfile) {
        // A capacity that is too small fails with count and values untouched.
        if (*count < int(radiationProfile_.size())) return false;
        std::copy(radiationProfile_.begin(), radiationProfile_.end(), values);
        *count = int(radiationProfile_.size());
        return true;
    }
    if (attr == vkattr::SrcReverbInputGains || attr == vkattr::SrcReverbOutputGains) {
        if (*count <= 0) return false;
        // Sized to the caller's capacity; the number the server reports is checked against it
        // before any value is copied.
        std::vector<double> d(static_cast<size_t>(*count));
        int got = 0;
        if (!server_->GetDoubleArray(server_->MakeAddress14(index_),
                                     attr == vkattr::SrcReverbInputGains ? 5 : 6, d.data(), *count,
                                     &got) ||
            got < 0 || got > *count)
            return false;
        for (int i = 0; i < got; ++i) values[i] = float(d[size_t(i)]);
        *count = got;
        return true;
    }
    return false;
}

bool TSSEngine::GetPose(int attr, float* x, float* y, float* z, float* yaw, float* pitch,
                        float* roll) {
    if ((attr != vkattr::SrcLocationDeg && attr != vkattr::SrcLocationRad) || !x || !y || !z ||
        !yaw || !pitch || !roll)
        return false;
    const float k = attr == vkattr::SrcLocationDeg ? kRadToDeg : 1.0f;
    *x = x_, *y = y_, *z = z_;
    *yaw = orientation_.yaw * k, *pitch = orientation_.pitch * k, *roll = orientation_.roll * k;
    return true;
}

bool TSSEngine::GetVector(int attr, float* a, float* b, float* c) {
    if (!a || !b || !c) return false;
    switch (attr) {
    case vkattr::SrcLocation:
        *a = x_, *b = y_, *c = z_;
        return true;
    case vkattr::OrientationDeg:
    case vkattr::OrientationRad: {
        const float k = attr == vkattr::OrientationDeg ? kRadToDeg : 1.0f;
        *a = orientation_.yaw * k, *b = orientation_.pitch * k, *c = orientation_.roll * k;
        return true;
    }
    case vkattr::OrbitParamsDeg:
    case vkattr::OrbitParamsRad: {
        float p[3];
        // Works on the current position, so the result also follows moves made through SrcLocation
        // or a pose. The distance is left out of the degree scaling.
        GetOrbitParams(p);
        const float k = attr == vkattr::OrbitParamsDeg ? kRadToDeg : 1.0f;
        *a = p[0] * k, *b = p[1] * k, *c = p[2];
        return true;
    }
    case vkattr::OrbitOrigin:
        *a = orbitOrigin_[0], *b = orbitOrigin_[1], *c = orbitOrigin_[2];
        return true;
    case vkattr::OrbitOrientationRad:
        *a = twist_, *b = tilt_, *c = thirdAngle_;
        return true;
    default:
        return false;
    }
}

bool TSSEngine::GetFloat(int attr, float* out) {
    if (!out) return false;
    switch (attr) {
    case vkattr::OrbitTiltDeg:
        // The comma operator stores the value first and then returns true; the cases below use the
        // same form.
        return *out = tilt_ * kRadToDeg, true;
    case vkattr::OrbitTiltRad:
        return *out = tilt_, true;
    case vkattr::OrbitTwistRad:
        return *out = twist_, true;
    case vkattr::OrbitTwistDeg:
        return *out = twist_ * kRadToDeg, true;
    case vkattr::OrbitSkew:
        return *out = skew_, true;
    case vkattr::SrcAmplitude:
        return *out = amplitude_, true;
    case vkattr::SrcDopplerFactor:
        return *out = dopplerFactor_, true;
    case vkattr::ZerodBDist:
        return *out = zeroDbDistance_, true;
    case vkattr::PanGainLeft:
        return *out = panLeft_, true;
    case vkattr::PanGainRight:
        return *out = panRight_, true;
    case vkattr::SrcGroundReflectionGain:
        return *out = groundReflectionGain_, true;
    case vkattr::SrcReverbOutputWetDry: {
        double v = 0;
        if (!server_->GetDouble(server_->MakeAddress14(index_), 7, &v)) return false;
        return *out = float(v), true;
    }
    case vkattr::ExtraDelaySeconds:
        return *out = extraDelay_, true;
    default:
        break;
    }
    SOURCE_FLOAT_ROWS;
    for (const auto& r : floatRows)
        if (r.id == attr) return *out = *r.field, true;
    return false;
}

bool TSSEngine::GetInt(int attr, int* out) {
    if (!out) return false;
    switch (attr) {
    case vkattr::Wiggle:
        return *out = wiggle_, true;
    case vkattr::Mute:
        return *out = mute_, true;
    case vkattr::Spatialize:
        return *out = spatialize_, true;
    case vkattr::InputChannel:
        return *out = inputChannel_, true;
    case vkattr::ControlWavefile:
        return *out = waveState_, true;
    case vkattr::SrcTrackerSensor:
        return *out = trackerSensor_, true;
    case vkattr::WavefilePosition:
        return *out = wavePosition_, true;
    case vkattr::SrcLocalizationMode:
        return *out = localizationMode_, true;
    case vkattr::SrcDopplerEnable:
        return *out = dopplerEnable_, true;
    case vkattr::InterpolatorSelection:
        return *out = interpolator_, true;
    case vkattr::HeadLink:
        return *out = headLink_, true;
    case vkattr::SrcPositionTracked:
        return *out = Tracked(kTrakPosition), true;
    case vkattr::SrcOrientationTracked:
        return *out = Tracked(kTrakEuler), true;
    default:
        break;
    }
    SOURCE_INT_ROWS;
    for (const auto& r : intRows)
        if (r.id == attr) return *out = *r.field, true;
    return false;
}

// Judges the reader as UpdateTracking last left it and opens nothing itself. The reader must be on
// this sensor's device, so after a sensor change to another device the answer is false until the
// next tracking pass. Sensor 40 belongs to device 40 / 32 = 1.
bool TSSEngine::Tracked(unsigned component) {
    if (trackerSensor_ < 0 || trackerSensor_ / 32 >= kTrakDevices) return false;
    return reader_.Opened() && reader_.Id() == trackerSensor_ / 32 && reader_.Active() &&
           (reader_.Components() & component) != 0;
}

bool TSSEngine::ResetToDefaults() {
    // Joined with &= so that a refused value does not keep the later ones from being set; the
    // result tells whether all of them were accepted. An attached wave and its description are not
    // touched.
    bool ok = SetString(vkattr::SourceName, "", 0);
    ok &= SetFloat(vkattr::OrbitSpeed, 30);
    ok &= SetInt(vkattr::OrbitDirection, 0);
    // The origin comes before the orbit parameters, which are measured from it. The skew, tilt and
    // twist set further down keep those parameters through RecomputeOrbit.
    ok &= SetVector(vkattr::OrbitOrigin, 0, 0, engine_->ToUnits(1.5f));
    ok &= SetVector(vkattr::OrbitParamsRad, 0, 0, engine_->ToUnits(1.0f));
    ok &= SetVector(vkattr::OrientationDeg, vkattr::CtrlResetWaveCache, 0, 0);
    ok &= SetFloat(vkattr::OrbitSkew, 0);
    ok &= SetFloat(vkattr::OrbitTiltDeg, 0);
    ok &= SetFloat(vkattr::OrbitTwistDeg, 0);
    ok &= SetFloat(vkattr::WiggleFrequency, 0);
    ok &= SetFloat(vkattr::WiggleFactor, 0);
    ok &= SetInt(vkattr::Wiggle, 0);
    ok &= SetFloat(vkattr::SrcAmplitude, 0);
    ok &= SetInt(vkattr::Mute, 0);
    ok &= SetInt(vkattr::Spatialize, 1);
    ok &= SetInt(vkattr::InputChannel, 0);
    ok &= SetInt(vkattr::SrcTrackerSensor, -1);
    ok &= SetInt(vkattr::TimeDelay, 2);
    ok &= SetInt(vkattr::FilteringPriority, 0);
    ok &= SetFloat(vkattr::SrcDopplerFactor, 1);
    ok &= SetInt(vkattr::RadiationProfilePts, 0);
    ok &= SetFloat(vkattr::SrcSpreadingRollOff, 1);
    ok &= SetFloat(vkattr::ZerodBDist, engine_->ToUnits(0.254f));
    ok &= SetFloat(vkattr::PanGainLeft, 0);
    ok &= SetFloat(vkattr::PanGainRight, 0);
    ok &= SetInt(vkattr::SrcLocalizationMode, 1);
    ok &= SetInt(vkattr::SrcDopplerEnable, 1);
    ok &= SetFloat(vkattr::SrcGroundReflectionGain, 0.5f);
    ok &= SetInt(vkattr::InterpolatorSelection, 7);
    ok &= SetInt(vkattr::HeadLink, -1);
    ok &= SetFloat(vkattr::AbsorptionFactor, 1);
    ok &= SetString(vkattr::SourceAFMName, "", 0);
    return ok;
}

bool TSSEngine::StepOrbit(double dt) {
    if (orbitSpeed_ == 0) return false;
    float a = 0, e = 0, r = 0;
    if (!GetVector(vkattr::OrbitParamsDeg, &a, &e, &r)) return false;
    // Speed is in degrees per second, and a positive direction lowers the azimuth: speed 30,
    // direction 1 and 0.1 seconds give a step of -3 degrees.
    const float step = float(double(orbitSpeed_) * dt * double(-orbitDirection_));
    // The wiggle uses the stepped azimuth and replaces the elevation instead of adding to it;
    // 57.2958 turns degrees into radians. At azimuth 30 with frequency 3 and factor 10 the sine is
    // taken at 90 degrees, giving an elevation of 10.
    a += step;
    // the wiggle swings about the orbit plane
    if (wiggle_) e = std::sin(a * wiggleFrequency_ / 57.2958f) * wiggleFactor_;
    // A source with radiation points does not sound alike in all directions, so its yaw takes the
    // same step and its facing turns along with the orbit.
    if (radiationPoints_ != 0) {
        float yaw = 0, pitch = 0, roll = 0;
        if (!GetVector(vkattr::OrientationDeg, &yaw, &pitch, &roll) ||
            !SetVector(vkattr::OrientationDeg, yaw + step, pitch, roll))
            return false;
    }
    return SetVector(vkattr::OrbitParamsDeg, a, e, r);
}

bool TSSEngine::TrackAndOrbit(double seconds) {
    // From here on SendPose only marks the pose as due, so a tracker move, a turn and an orbit
    // step cost one locate call instead of several.
    gathering_ = true;
    posePending_ = false;
    // Tracking runs first because it can move the orbit origin, and the step should go round the
    // new one. Its result is not used: a failed reading does not hold up the orbit.
    UpdateTracking();
    if (orbitDirection_ != 0 && orbitSpeed_ != 0) StepOrbit(seconds);
    // Must be cleared before the send below, or SendPose would mark the pose again and send
    // nothing.
    gathering_ = false;
    if (posePending_) SendPose();
    return true;
}

bool TSSEngine::AdvanceTime(double seconds) {
    if (orbitDirection_ != 0 && orbitSpeed_ != 0) StepOrbit(seconds);
    if (waveState_ != 2) {
        const unsigned rate = unsigned(std::max(0.0f, engine_->GetSampleRate()));
        // Moves the position on by the samples played: 44100 per second over 0.5 seconds adds
        // 22050. SetInt also sends the position to the wave, and without a wave it changes
        // nothing. A stopped wave, state 2, is left where it is.
        SetInt(vkattr::WavefilePosition, int(double(wavePosition_) + double(rate) * seconds));
    }
    return true;
}

bool TSSEngine::UpdateTracking() {
    // Sensors from 4096 up were handed to the server by SrcTrackerSensor, so there is nothing to
    // read here for them.
    if (trackerSensor_ < 0 || trackerSensor_ > 4095) return false;
    const int device = trackerSensor_ / 32, station = trackerSensor_ % 32;
    if (device >= kTrakDevices) return true; // no such tracking device: nothing to follow
    // The reader holds one device at a time and is switched when the sensor belongs to another.
    if (reader_.Id() != device) reader_.Reset(device);
    // a device nobody publishes is looked for, never made
    if (!reader_.Opened() && !TrackingDeviceExists(device)) return true;
    if (!reader_.Open() || !reader_.Active()) return true;
    if (!reader_.Secure(-1)) return false;
    // Flags and pose are read between Secure and Release so that they belong together.
    const unsigned flags = reader_.Flags();
    vctr6 v;
    bool read = reader_.Get(station, v);
    // Released before the result is tested, so a failed read does not leave the device held, and
    // before the calls on the target below.
    reader_.Release();
    if (!read) return false;
    MixLaner* target = engine_->GetTrackingTarget();
    // The moves go to the tracking target when one is set and otherwise to the engine, in both
    // cases under this source's index.
    if (!target) target = engine_;
    const bool position = flags & kTrakFlagPosition, angles = flags & kTrakFlagEuler;
    if (position) {
        float scale = engine_->TrackerUnitScale(reader_.Units());
        // Scaling comes before the box test and the move, which both work in engine units; a
        // factor within 0.00001 of 1 is skipped.
        if (std::fabs(scale - 1.0f) > 0.00001f) v.x *= scale, v.y *= scale, v.z *= scale;
    }
    if (position && muteBoxValid_ && angles) {
        bool inside = v.x > muteMin_[0] && v.x < muteMax_[0] && v.y > muteMin_[1] &&
                      v.y < muteMax_[1] && v.z > muteMin_[2] && v.z < muteMax_[2];
        // Mute is set both ways at each such reading, so a mute set by hand lasts until the next
        // one. A point exactly on a face of the box counts as outside.
        target->SetInt(index_, vkattr::Mute, inside ? 1 : 0);
    }
    // The tracker moves the orbit origin, not the source itself, so the source keeps its azimuth,
    // elevation and distance around the tracked point.
    if (position) target->SetVector(index_, vkattr::OrbitOrigin, v.x, v.y, v.z);
    if (angles) target->SetVector(index_, vkattr::OrientationRad, v.yaw, v.pitch, v.roll);
    return true;
}
