/*
 * Turns numbered properties and Execute calls into calls on the renderer, and packs a wave's state
 * into the fixed fields of an answer. Property numbers that match nothing are passed over, while a
 * class 8 call is answered here even when its address or command is wrong, with a false result.
 */
#include "RenderProperties.h"

#include <algorithm>
#include <cmath>

namespace vkrender {

namespace {
bool firstFloat(const PropertyArgs& v, float* out) {
    // A NaN or infinite value reads as absent, so the setting stays as it was.
    if (!v.floats || v.floatCount < 1 || !std::isfinite(v.floats[0])) return false;
    *out = v.floats[0];
    return true;
}
} // namespace

bool ApplyHeadProperty(Renderer& r, int head, int type, const PropertyArgs& v) {
    float f;
    if (type == kHeadMapName && v.text) return r.SetHeadMap(head, v.text);
    if (type == kHeadGain && firstFloat(v, &f)) r.SetListenerGain(head, f);
    return true;
}

void ApplySourceProperty(Renderer& r, int source, int type, const PropertyArgs& v) {
    float f;
    if (type == kSourceRollOff && firstFloat(v, &f)) r.SetSourceRollOff(source, f);
    if (type == kSourceZeroDbDistance && firstFloat(v, &f)) r.SetSourceReferenceDistance(source, f);
    // Taken when the call came without a value pointer: a count of 2 turns the delay on, another
    // count turns it off.
    if (type == kSourceDelayMode && !v.hasValues) r.SetSourceDelay(source, v.count == 2);
}

void ApplyMediumProperty(Renderer& r, int type, const PropertyArgs& v) {
    float f;
    // A caller working in centimetres sends 200, which gives 343 * 200 / 2 = 34300 units per
    // second.
    if (type == kMediumTwoMetres && firstFloat(v, &f))
        r.SetSpeedOfSound(f > 0 ? kSpeedOfSound * f / 2 : kSpeedOfSound);
}

bool RenderExecute(Renderer& r, int32_t kind, int32_t count, const int32_t* values, int cls,
                   int command, const char* textIn, const int32_t* intsIn, int intsInCount,
                   int32_t* intsOut, int intsCapacity, int* intsCount, bool* result) {
    if (cls == 3 && command == kPropagationFlag && kind == 4 && count >= 1 && values &&
        values[0] == 0 && intsIn && intsInCount > 0) {
        r.SetPropagation(intsIn[0] != 0);
        return false; // the flag is also kept with the other parameters
    }
    if (cls != 8) return false;
    // Cleared up front, so commands that answer no integers report none.
    if (intsCount) *intsCount = 0;
    if (command == 1) {
        int id = 0;
        *result = intsIn && r.CreateRecorder(intsIn, intsInCount, &id) > 0;
        if (*result && intsOut && intsCapacity > 0) {
            intsOut[0] = id;
            if (intsCount) *intsCount = 1;
        }
        return true;
    }
    // Creating needs no address; from here on the first address value is the recorder's number.
    if (kind != 11 || count < 1 || !values) {
        *result = false;
        return true;
    }
    const int id = values[0];
    switch (command) {
    case 2:
        *result = intsIn && intsInCount > 0 && r.ControlRecorder(id, intsIn[0]);
        break;
    case 3:
        *result = textIn && r.SaveRecording(id, textIn);
        break;
    case 4:
        *result = r.DestroyRecorder(id);
        break;
    default:
        *result = false;
        break;
    }
    return true;
}

WaveAnswer MakeWaveAnswer(int32_t result, const WaveInfo& info, double renderRate) {
    auto ms = [&](int64_t frames) {
        // Capped before the cast, since a long wave's milliseconds can exceed 32 bits.
        return info.fileRate > 0
                   ? int32_t(std::min<double>(double(frames) * 1000.0 / info.fileRate, INT32_MAX))
                   : 0;
    };
    WaveAnswer w;
    w.result = result;
    w.a = float(renderRate);
    w.b = info.fileRate > 0 ? float(double(info.position) / info.fileRate) : 0.0f;
    w.values[0] = info.playing ? 1 : 0;
    w.values[1] = info.looping ? 1 : 0;
    w.values[2] = info.source;
    w.values[3] = int32_t(info.loops);
    // Number 0x00012345 is sent as 0x2345 here and 1 in the next field.
    w.values[4] = int32_t(uint32_t(info.id) & 0xFFFF);
    w.values[5] = int32_t(uint32_t(info.id) >> 16);
    w.values[7] = ms(info.position);
    w.values[8] = ms(info.length);
    w.values[9] = info.channels;
    w.values[10] = int32_t(std::min<int64_t>(info.position, INT32_MAX));
    w.values[11] = int32_t(std::min<int64_t>(info.length, INT32_MAX));
    return w;
}

} // namespace vkrender
