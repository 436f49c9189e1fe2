/* The legacy interface for callers that need the callee-pops calling convention: each dll_qsa_
 * function takes the arguments of one qsa_ function of the client library and returns its result.
 * The convention is stdcall on 32-bit x86 and the platform's own elsewhere; pointers stay
 * pointers. */
#ifndef VELKORLIB_H
#define VELKORLIB_H

#include "qsa_api.h"

#if defined(__i386__)
#define VELKORLIB_CALL __attribute__((stdcall))
#else
#define VELKORLIB_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

int VELKORLIB_CALL dll_qsa_init(int driver, int head, int sources, int flags);
int VELKORLIB_CALL dll_qsa_update_audio(void);
int VELKORLIB_CALL dll_qsa_hold_audio(int flag);
int VELKORLIB_CALL dll_qsa_close(int driver, int head);
int VELKORLIB_CALL dll_qsa_end(void);
int VELKORLIB_CALL dll_qsa_define_head(int head, int type, int count, void* values);
int VELKORLIB_CALL dll_qsa_define_head_string(int head, int type, int count, void* values);
int VELKORLIB_CALL dll_qsa_locate_head(int head, const float* pose);
int VELKORLIB_CALL dll_qsa_select_source(int source, int channel);
int VELKORLIB_CALL dll_qsa_direct_source(int source, float a, float b);
int VELKORLIB_CALL dll_qsa_define_source(int source, int type, int count, void* values);
int VELKORLIB_CALL dll_qsa_locate_source(int source, const float* pose);
int VELKORLIB_CALL dll_qsa_amplfy_source(int source, float gain);
int VELKORLIB_CALL dll_qsa_pmeter_source(int source, float* level);
int VELKORLIB_CALL dll_qsa_define_medium(int medium, int type, int count, void* values);
int VELKORLIB_CALL dll_qsa_define_router(int router, int type, int count, void* values);
int VELKORLIB_CALL dll_qsa_set_rel_pos(int a, int b, float x, float y, float z);
QsaWaveHandle* VELKORLIB_CALL dll_qsa_open_wave(const char* name, int mode);
/* The value reaches the client library for the commands that read it (1 and 10); the others
 * get none. */
int VELKORLIB_CALL dll_qsa_ctrl_wave(int source, QsaWaveHandle* wave, int command,
                                     const int* value);
int VELKORLIB_CALL dll_qsa_close_wave(QsaWaveHandle* wave);
/* 1 when the flag is not 0, else 0; calls nothing. */
int VELKORLIB_CALL dll_test_wavFt(int flag);
int VELKORLIB_CALL dll_qsa_locate_head_ex(int head, const QsaPoseEx* pose);
int VELKORLIB_CALL dll_qsa_locate_source_ex(int source, const QsaPoseEx* pose);
int VELKORLIB_CALL dll_qsa_query_system(int system, int type, int count, void* out);
int VELKORLIB_CALL dll_qsa_query_head(int head, int type, int count, void* out);
int VELKORLIB_CALL dll_qsa_query_source(int source, int type, int count, void* out);
int VELKORLIB_CALL dll_qsa_query_medium(int medium, int type, int count, void* out);
int VELKORLIB_CALL dll_qsa_query_router(int router, int type, int count, void* out);
int VELKORLIB_CALL dll_qsa_fetch_version(int id, char* buffer, int length);
int VELKORLIB_CALL dll_qsa_set_clock(int a, double time);
int VELKORLIB_CALL dll_qsa_get_clock(int a, double* out);
int VELKORLIB_CALL dll_qsa_sync_clock(int a, int b, double time);
int VELKORLIB_CALL dll_qsa_queue_events(int a, double time, int b);
int VELKORLIB_CALL dll_qsa_set_events(void);
int VELKORLIB_CALL dll_qsa_clear_events(int a, double from, double to);
int VELKORLIB_CALL dll_qsa_load_events(int a, const char* file);
int VELKORLIB_CALL dll_qsa_save_events(int a, const char* file);
int VELKORLIB_CALL dll_qsa_create_recorder(const int* configuration, int* id);
int VELKORLIB_CALL dll_qsa_ctrl_recorder(int id, int command);
int VELKORLIB_CALL dll_qsa_save_recording(int id, const char* name);
int VELKORLIB_CALL dll_qsa_destroy_recorder(int id);

#ifdef __cplusplus
}
#endif

#endif
