// How the stand-ins' calls reach the renderer: the property numbers of the define calls that
// change the sound, the Execute calls the renderer answers (recorders, the propagation flag),
// and the wave answer the wave calls return. Shared by the engine library and the server.
//
// Properties: head 5 head map (text), head 11 listener gain in dB; source 7 distance roll-off
// factor, source 8 distance of 0 dB, source 12 delay by distance (count 2) or none (count 1);
// medium 1 two metres in the caller's units (scales the speed of sound, 0 keeps metres).
// Execute: flag 6 (class 3) of address (4, 0) switches delays for every source; class 8 drives
// recorders: 1 create from twelve words (a listener's mix, or by kind and indices when word 11
// counts them: see Renderer::CreateRecorder), 2 control, 3 save under the name sent, 4 destroy,
// at address (11, 1, id).
#pragma once

#include "Renderer.h"

#include <cstdint>
#include <string>

namespace vkrender {

constexpr int kHeadMapName = 5;
constexpr int kHeadGain = 11;
constexpr int kSourceRollOff = 7;
constexpr int kSourceZeroDbDistance = 8;
constexpr int kSourceDelayMode = 12;
constexpr int kMediumTwoMetres = 1;
constexpr int kPropagationFlag = 6;
constexpr float kSpeedOfSound = 343.0f; // metres per second

// One property value as the define calls carry it.
struct PropertyArgs {
    int count = 0;
    const char* text = nullptr; // text properties
    const float* floats = nullptr;
    int floatCount = 0;
    bool hasValues = false; // a pointer came with the call
};

// Each applies what the renderer renders and ignores the rest. The head call is false when a
// head map was named that does not load (server code -3).
bool ApplyHeadProperty(Renderer& r, int head, int type, const PropertyArgs& v);
void ApplySourceProperty(Renderer& r, int source, int type, const PropertyArgs& v);
void ApplyMediumProperty(Renderer& r, int type, const PropertyArgs& v);

// Execute calls for the renderer. Returns false when the call is not one of its own; then
// `*result` is untouched. Integers answered go to `intsOut` (capacity `intsCapacity`), their
// number to `*intsCount`.
bool RenderExecute(Renderer& r, int32_t kind, int32_t count, const int32_t* values, int cls,
                   int command, const char* textIn, const int32_t* intsIn, int intsInCount,
                   int32_t* intsOut, int intsCapacity, int* intsCount, bool* result);

// The wave answer of the wire: result, float a the rate the wave plays at, float b the play
// position in seconds, and twelve values: 0 playing (1) or not (0), 1 looping, 2 the source (-1
// none), 3 the loops played, 4 and 5 the low and high halves of the wave number, 7 and 8 the
// position and the length in milliseconds, 9 the file's channels, 10 and 11 the position and
// the length in frames of the file.
struct WaveAnswer {
    int32_t result = 0;
    float a = 0;
    float b = 0;
    int32_t values[12] = {};
};
WaveAnswer MakeWaveAnswer(int32_t result, const WaveInfo& info, double renderRate);

} // namespace vkrender
