// Status lines of the demonstration programs: each client call is announced with its
// arguments, then reported.
#pragma once

#include "qsa_api.h"

#include <cstdio>

namespace demo {

// The announcements end without a newline, and stdout may hold such text back. Flushing shows it
// while the call is still running.
inline void flush() {
    std::fflush(stdout);
}

inline void announceInit(int driver, int head, int sources, int flags) {
    std::printf("\tqsa_init(%d,%d,%d,0x%X) ... ", driver, head, sources, unsigned(flags));
    flush();
}
inline void announceOpenWave(const char* name, int mode) {
    std::printf("\tqsa_open_wave(%s,%d) ... ", name, mode);
    flush();
}
// p must point to at least six floats; they are printed as two groups of three with one decimal.
inline void announceLocate(const char* what, int index, const float* p) {
    std::printf("\t%s(%d,<%.1f,%.1f,%.1f;%.1f,%.1f,%.1f>) ... ", what, index, double(p[0]),
                double(p[1]), double(p[2]), double(p[3]), double(p[4]), double(p[5]));
    flush();
}
// Command 6 is printed as the loop, any other value as the stop. A null handle or a handle without
// a name prints as an empty name.
inline void announceCtrlWave(int source, const QsaWaveHandle* h, int command) {
    std::printf("\tqsa_ctrl_wave(%d,%s,%s) ... ", source, h && h->name ? h->name : "",
                command == 6 ? "WaveCTRL_LOOP" : "WaveCTRL_STOP");
    flush();
}
inline void announceUpdate() {
    std::printf("\tqsa_update_audio() ... ");
    flush();
}
// Reads the name from the handle, so it has to run before the handle is closed, as closeWave does.
inline void announceCloseWave(const QsaWaveHandle* h) {
    std::printf("\tqsa_close_wave(%s) ... ", h && h->name ? h->name : "");
    flush();
}
inline void announceClose(int a, int b) {
    std::printf("\tqsa_close(%d,%d) ... ", a, b);
    flush();
}
inline void success() {
    std::printf("success.\n");
    flush();
}

// Announced and reported calls
inline int locateHead(int head, const float* pose) {
    // Announced before the call, so that if the call hangs or crashes, the last text on the screen
    // names it with its arguments. The wrappers below keep the same order and hand the call's
    // result back to the caller.
    announceLocate("qsa_locate_head", head, pose);
    int r = qsa_locate_head(head, pose);
    success();
    return r;
}
inline int locateSource(int source, const float* pose) {
    announceLocate("qsa_locate_source", source, pose);
    int r = qsa_locate_source(source, pose);
    success();
    return r;
}
inline int updateAudio() {
    announceUpdate();
    int r = qsa_update_audio();
    success();
    return r;
}
inline int ctrlWave(int source, QsaWaveHandle* h, int command) {
    announceCtrlWave(source, h, command);
    int r = qsa_ctrl_wave(source, h, command, nullptr);
    success();
    return r;
}
inline int closeWave(QsaWaveHandle* h) {
    announceCloseWave(h);
    int r = qsa_close_wave(h);
    success();
    return r;
}
inline int closeListener(int a, int b) {
    announceClose(a, b);
    int r = qsa_close(a, b);
    success();
    return r;
}

// 180 divided by pi; multiply radians by it to get degrees.
constexpr double kRadToDeg = 57.29577951308232;

} // namespace demo
