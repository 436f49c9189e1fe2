/*
 * Passes calls made under the exported dll_qsa_ names on to the qsa_ client library. The functions
 * keep no state and check no arguments, so ranges, null pointers and the order of calls are
 * governed by the client library alone, and its result goes back as it came. Two functions do more
 * or less than forward: dll_qsa_ctrl_wave may withhold its value pointer, and dll_test_wavFt never
 * reaches the client library. Wave handles and recorder ids are not tracked here, so the caller
 * must keep them and hand them back.
 */
#include "VELKORLIB.h"

/* Default visibility keeps a function in the dynamic symbol table even when the library is built
   with hidden visibility; without it a lookup by dlsym could fail. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int VELKORLIB_CALL dll_qsa_init(int driver, int head, int sources, int flags) {
    return qsa_init(driver, head, sources, flags);
}
EXPORT int VELKORLIB_CALL dll_qsa_update_audio(void) {
    return qsa_update_audio();
}
EXPORT int VELKORLIB_CALL dll_qsa_hold_audio(int flag) {
    return qsa_hold_audio(flag);
}
EXPORT int VELKORLIB_CALL dll_qsa_close(int driver, int head) {
    return qsa_close(driver, head);
}
EXPORT int VELKORLIB_CALL dll_qsa_end(void) {
    return qsa_end();
}

/* dll_qsa_define_head_string below is an alias of this symbol, so both names share one body and a
   change here changes both. The alias attribute names its target as a string and needs it defined
   in the same translation unit, so renaming or moving this function means changing that string
   too. */
EXPORT int VELKORLIB_CALL dll_qsa_define_head(int head, int type, int count, void* values) {
    return qsa_define_head(head, type, count, values);
}
/* a second name of the same routine */
EXPORT int VELKORLIB_CALL dll_qsa_define_head_string(int head, int type, int count, void* values)
    __attribute__((alias("dll_qsa_define_head")));

EXPORT int VELKORLIB_CALL dll_qsa_locate_head(int head, const float* pose) {
    return qsa_locate_head(head, pose);
}
EXPORT int VELKORLIB_CALL dll_qsa_select_source(int source, int channel) {
    return qsa_select_source(source, channel);
}
EXPORT int VELKORLIB_CALL dll_qsa_direct_source(int source, float a, float b) {
    return qsa_direct_source(source, a, b);
}
EXPORT int VELKORLIB_CALL dll_qsa_define_source(int source, int type, int count, void* values) {
    return qsa_define_source(source, type, count, values);
}
EXPORT int VELKORLIB_CALL dll_qsa_locate_source(int source, const float* pose) {
    return qsa_locate_source(source, pose);
}
EXPORT int VELKORLIB_CALL dll_qsa_amplfy_source(int source, float gain) {
    return qsa_amplfy_source(source, gain);
}
EXPORT int VELKORLIB_CALL dll_qsa_pmeter_source(int source, float* level) {
    return qsa_pmeter_source(source, level);
}
EXPORT int VELKORLIB_CALL dll_qsa_define_medium(int medium, int type, int count, void* values) {
    return qsa_define_medium(medium, type, count, values);
}
EXPORT int VELKORLIB_CALL dll_qsa_define_router(int router, int type, int count, void* values) {
    return qsa_define_router(router, type, count, values);
}
EXPORT int VELKORLIB_CALL dll_qsa_set_rel_pos(int a, int b, float x, float y, float z) {
    return qsa_set_rel_pos(a, b, x, y, z);
}

/* The returned handle is the one that dll_qsa_ctrl_wave and dll_qsa_close_wave take; the wrapper
   adds nothing around it. */
EXPORT QsaWaveHandle* VELKORLIB_CALL dll_qsa_open_wave(const char* name, int mode) {
    return qsa_open_wave(name, mode);
}
EXPORT int VELKORLIB_CALL dll_qsa_ctrl_wave(int source, QsaWaveHandle* wave, int command,
                                            const int* value) {
    /* The choice depends on the command alone, and the pointer is never read here. With command 7
       and a valid pointer the client library still gets null; with command 1 it gets the caller's
       pointer, even a null one. A further command that reads a value has to be added to this test,
       or its value is silently dropped. */
    const int needsValue = command == 1 || command == 10;
    return qsa_ctrl_wave(source, wave, command, needsValue ? value : 0);
}
EXPORT int VELKORLIB_CALL dll_qsa_close_wave(QsaWaveHandle* wave) {
    return qsa_close_wave(wave);
}
EXPORT int VELKORLIB_CALL dll_test_wavFt(int flag) {
    return flag != 0;
}

EXPORT int VELKORLIB_CALL dll_qsa_locate_head_ex(int head, const QsaPoseEx* pose) {
    return qsa_locate_head_ex(head, pose);
}
EXPORT int VELKORLIB_CALL dll_qsa_locate_source_ex(int source, const QsaPoseEx* pose) {
    return qsa_locate_source_ex(source, pose);
}
EXPORT int VELKORLIB_CALL dll_qsa_query_system(int system, int type, int count, void* out) {
    return qsa_query_system(system, type, count, out);
}
EXPORT int VELKORLIB_CALL dll_qsa_query_head(int head, int type, int count, void* out) {
    return qsa_query_head(head, type, count, out);
}
EXPORT int VELKORLIB_CALL dll_qsa_query_source(int source, int type, int count, void* out) {
    return qsa_query_source(source, type, count, out);
}
EXPORT int VELKORLIB_CALL dll_qsa_query_medium(int medium, int type, int count, void* out) {
    return qsa_query_medium(medium, type, count, out);
}
EXPORT int VELKORLIB_CALL dll_qsa_query_router(int router, int type, int count, void* out) {
    return qsa_query_router(router, type, count, out);
}
EXPORT int VELKORLIB_CALL dll_qsa_fetch_version(int id, char* buffer, int length) {
    return qsa_fetch_version(id, buffer, length);
}

EXPORT int VELKORLIB_CALL dll_qsa_set_clock(int a, double time) {
    return qsa_set_clock(a, time);
}
EXPORT int VELKORLIB_CALL dll_qsa_get_clock(int a, double* out) {
    return qsa_get_clock(a, out);
}
EXPORT int VELKORLIB_CALL dll_qsa_sync_clock(int a, int b, double time) {
    return qsa_sync_clock(a, b, time);
}
EXPORT int VELKORLIB_CALL dll_qsa_queue_events(int a, double time, int b) {
    return qsa_queue_events(a, time, b);
}
EXPORT int VELKORLIB_CALL dll_qsa_set_events(void) {
    return qsa_set_events();
}
EXPORT int VELKORLIB_CALL dll_qsa_clear_events(int a, double from, double to) {
    return qsa_clear_events(a, from, to);
}
EXPORT int VELKORLIB_CALL dll_qsa_load_events(int a, const char* file) {
    return qsa_load_events(a, file);
}
EXPORT int VELKORLIB_CALL dll_qsa_save_events(int a, const char* file) {
    return qsa_save_events(a, file);
}

/* The configuration comes without a length, so the wrapper cannot check its size. The id written
   through the second pointer is what the other recorder calls take by value. */
EXPORT int VELKORLIB_CALL dll_qsa_create_recorder(const int* configuration, int* id) {
    return qsa_create_recorder(configuration, id);
}
EXPORT int VELKORLIB_CALL dll_qsa_ctrl_recorder(int id, int command) {
    return qsa_ctrl_recorder(id, command);
}
EXPORT int VELKORLIB_CALL dll_qsa_save_recording(int id, const char* name) {
    return qsa_save_recording(id, name);
}
EXPORT int VELKORLIB_CALL dll_qsa_destroy_recorder(int id) {
    return qsa_destroy_recorder(id);
}
