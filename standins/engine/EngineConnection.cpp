#include "EngineConnection.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

using vkstandin::Pose;
using vkstandin::PropertyValue;

namespace {
Pose toPose(const float* p) {
    Pose pose{};
    for (int i = 0; i < 6; ++i) pose[size_t(i)] = p[i];
    return pose;
}

bool isHeadText(int type) { return type == 5 || type == 6 || type == 19 || type == 22; }

// Keeps the count and what the pointer surely holds: a text for text properties, else the
// first 32-bit value.
PropertyValue capture(int count, const void* values, bool text) {
    PropertyValue v;
    v.count = count;
    if (!values) return v;
    if (text) {
        v.text = static_cast<const char*>(values);
        return v;
    }
    if (count >= 1) {
        int32_t word;
        std::memcpy(&word, values, 4);
        float f;
        std::memcpy(&f, values, 4);
        v.ints.push_back(word);
        v.floats.push_back(f);
    }
    return v;
}

int copyText(const char* text, char* buffer, int length) {
    if (!buffer || length <= 0) return -1;
    std::snprintf(buffer, size_t(length), "%s", text);
    return int(std::strlen(buffer));
}
} // namespace

EngineConnection::EngineConnection() { SetTransportName("Engine"); }

EngineConnection::~EngineConnection() {
    for (auto& [handle, number] : waves_) {
        delete[] handle->name;
        delete handle;
    }
}

int EngineConnection::init(int driver, int head, int sources, int flags) {
    return scene_.Init(driver, head, sources, flags);
}

int EngineConnection::close(int driver, int head) { return scene_.Close(driver, head); }
void EngineConnection::close_all() { scene_.CloseAll(); }

int EngineConnection::reset_avane(int) {
    scene_.Reset();
    return 1;
}

int EngineConnection::define_head(int head, int type, int count, void* values) {
    return scene_.DefineHead(head, type, capture(count, values, isHeadText(type)));
}

int EngineConnection::define_source(int source, int type, int count, void* values) {
    return scene_.DefineSource(source, type, capture(count, values, type == 13));
}

int EngineConnection::define_medium(int medium, int type, int count, void* values) {
    if (medium > 0) return -3;
    return scene_.DefineMedium(medium, type, capture(count, values, type == 8));
}

int EngineConnection::define_router(int router, int type, int count, void* values) {
    return scene_.DefineRouter(router, type, capture(count, values, false));
}

int EngineConnection::locate_head(int head, const float* pose) {
    if (!pose) return 0;
    return scene_.LocateHead(head, toPose(pose));
}

int EngineConnection::locate_source(int source, const float* pose) {
    if (!pose) return 0;
    return scene_.LocateSource(source, toPose(pose));
}

int EngineConnection::select_source(int source, int channel) {
    return scene_.SelectSource(source, channel);
}

int EngineConnection::direct_source(int source, float a, float b) {
    return scene_.DirectSource(source, a, b);
}

int EngineConnection::amplfy_source(int source, float gain) { return scene_.Amplify(source, gain); }

int EngineConnection::pmeter_source(int source, float* level) {
    if (!level) return -4;
    vkstandin::Source s;
    if (!scene_.GetSource(source, &s)) return -2;
    *level = -120.0f; // nothing renders yet: silence
    return 1;
}

namespace {
// Copies a stored property into a query buffer of `count` values.
int answer(const PropertyValue& v, int count, void* out) {
    if (!out || count <= 0) return 1;
    if (!v.text.empty()) return copyText(v.text.c_str(), static_cast<char*>(out), count) >= 0;
    if (!v.ints.empty()) std::memcpy(out, v.ints.data(), 4);
    return 1;
}
} // namespace

int EngineConnection::query_head(int head, int type, int count, void* out) {
    vkstandin::Listener l;
    if (!scene_.GetListener(head, &l)) return -5;
    if (type == 22 && !out) return 2; // output sinks
    if (type == 23) {
        if (!out || count < 0) return -4;
        auto* levels = static_cast<float*>(out);
        for (int i = 0; i < count; ++i) levels[i] = -120.0f;
        return 1;
    }
    PropertyValue v;
    if (!scene_.HeadProperty(head, type, &v)) return 0;
    return answer(v, count, out);
}

int EngineConnection::query_source(int source, int type, int count, void* out) {
    PropertyValue v;
    if (!scene_.SourceProperty(source, type, &v)) return 0;
    return answer(v, count, out);
}

int EngineConnection::query_medium(int medium, int type, int count, void* out) {
    if (medium > 0) return -3;
    PropertyValue v;
    if (!scene_.MediumProperty(type, &v)) return 0;
    return answer(v, count, out);
}

int EngineConnection::query_router(int router, int type, int count, void* out) {
    PropertyValue v;
    if (!scene_.RouterProperty(router, type, &v)) return 0;
    return answer(v, count, out);
}

int EngineConnection::query_system(int, int type, int count, void* out) {
    if (!out || count <= 0) return -4;
    switch (type) {
    case 0: *static_cast<float*>(out) = kSampleRate; return 1;
    case 1: *static_cast<float*>(out) = kEngineVersion; return 1;
    case 5: return copyText(kServerName, static_cast<char*>(out), count) >= 0 ? 1 : -4;
    default: return -3;
    }
}

int EngineConnection::fetch_message(int index, char* buffer, int length) {
    if (!buffer || length <= 0) return -1;
    return copyText(index == 1000 ? kServerName : "", buffer, length);
}

int EngineConnection::fetch_error(int, char* buffer, int length) {
    if (!buffer || length <= 0) return -1;
    return copyText("", buffer, length);
}

QsaWaveHandle* EngineConnection::open_wave(const char* name, int) {
    if (!name || !*name) return nullptr;
    auto* h = new (std::nothrow) QsaWaveHandle{};
    if (!h) return nullptr;
    size_t n = std::strlen(name) + 1;
    h->name = new (std::nothrow) char[n];
    if (!h->name) {
        delete h;
        return nullptr;
    }
    std::memcpy(h->name, name, n);
    h->nameLow = uint32_t(reinterpret_cast<uintptr_t>(h->name));
    h->real20 = kSampleRate;
    std::lock_guard lock(wavesMutex_);
    h->setWaveNumber(nextWave_++);
    waves_[h] = h->waveNumber();
    return h;
}

QsaWaveHandle* EngineConnection::open_wave_ex(const char* name, const QsaWaveOpenDesc* desc,
                                              int size) {
    if (!desc || size <= 0) return nullptr;
    return open_wave(name, 0);
}

int EngineConnection::ctrl_wave(int, QsaWaveHandle* wave, int command, const int*) {
    if (!wave) return command == 7 ? 1 : -1;
    std::lock_guard lock(wavesMutex_);
    if (!waves_.count(wave)) return -1;
    if (command == 8) return 0; // status: not playing
    return 1;
}

int EngineConnection::close_wave(QsaWaveHandle* wave) {
    if (!wave) return -1;
    {
        std::lock_guard lock(wavesMutex_);
        if (!waves_.erase(wave)) return -1;
    }
    delete[] wave->name;
    delete wave;
    return 1;
}

int EngineConnection::set_clock(int, double time) {
    scene_.SetClock(time);
    return 1;
}

int EngineConnection::get_clock(int, double* out) {
    if (!out) return 0;
    *out = scene_.GetClock();
    return 1;
}

int EngineConnection::locate_head_ex(int head, const QsaPoseEx* pose) {
    if (!pose || pose->size != kQsaPoseExSize) return 0;
    return head >= 0 ? 1 : 0;
}

int EngineConnection::locate_source_ex(int source, const QsaPoseEx* pose) {
    if (!pose || pose->size != kQsaPoseExSize) return 0;
    return source >= 0 ? 1 : 0;
}

bool EngineConnection::ServerDescription(int, QsaServerDescription* desc) {
    if (!desc) return false;
    std::snprintf(desc->server, sizeof desc->server, "%s", kServerName);
    desc->list[0] = 0;
    std::snprintf(desc->revision, sizeof desc->revision, "%s", "0");
    return true;
}

bool EngineConnection::ConnectionDescription(QsaConnectionDescription* desc) {
    if (!desc) return false;
    std::snprintf(desc->address, sizeof desc->address, "%s", "local");
    std::snprintf(desc->transport, sizeof desc->transport, "%s", "ENG");
    return true;
}

bool EngineConnection::Execute(const ServerAddress* addr, int cls, int command, bool,
                               const char* textIn, const double* realsIn, int realsInCount,
                               const int* intsIn, int intsInCount, char* textOut,
                               int textCapacity, int* textLengthOut, double* realsOut,
                               int realsCapacity, int* realsCountOut, int* intsOut,
                               int intsCapacity, int* intsCountOut) {
    if (!addr) return false;
    std::vector<int32_t> where{addr->kind};
    for (int i = 0; i < addr->count && i < 5; ++i) where.push_back(addr->values[i]);
    // Class 3 flags live beside class 1 parameters; 7 sets an empty real array.
    int storeClass = cls == 7 ? 1 : cls;
    vkstandin::SceneState::ParamKey key{where, storeClass, command};
    bool sending = textIn || realsInCount > 0 || intsInCount > 0 || cls == 7;
    if (cls < 1 || cls > 7) return false;
    if (sending) {
        vkstandin::ParameterValue v;
        if (textIn) v.text = textIn;
        if (realsIn && realsInCount > 0) v.reals.assign(realsIn, realsIn + realsInCount);
        if (intsIn && intsInCount > 0) v.ints.assign(intsIn, intsIn + intsInCount);
        scene_.SetParameter(key, v);
        return true;
    }
    vkstandin::ParameterValue v;
    if (!scene_.GetParameter(key, &v)) return false;
    if (textOut && textCapacity > 0) {
        std::snprintf(textOut, size_t(textCapacity), "%s", v.text.c_str());
        if (textLengthOut) *textLengthOut = int(std::strlen(textOut));
    }
    if (realsOut && realsCountOut) {
        int n = std::min<int>(realsCapacity, int(v.reals.size()));
        for (int i = 0; i < n; ++i) realsOut[i] = v.reals[size_t(i)];
        *realsCountOut = n;
    }
    if (intsOut && intsCountOut) {
        int n = std::min<int>(intsCapacity, int(v.ints.size()));
        for (int i = 0; i < n; ++i) intsOut[i] = v.ints[size_t(i)];
        *intsCountOut = n;
    }
    return true;
}
