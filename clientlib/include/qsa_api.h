/* The legacy flat interface of the client library: the qsa_ functions. Each works on the
 * library's global connection (made from VANECOM on first use). Usable from C and C++. */
#ifndef QSA_API_H
#define QSA_API_H

#if defined(__GNUC__)
#define QSA_API __attribute__((visibility("default")))
#else
#define QSA_API
#endif

#ifdef __cplusplus
#include "QsaVaneTypes.h"
extern "C" {
#else
#include <stdint.h>

/* Wave handle, made by the connection that opened the wave and freed by qsa_close_wave. */
typedef struct QsaWaveHandle {
    uint32_t nameLow;      /* 0 */
    int32_t word4;         /* 4 */
    int32_t word8;         /* 8 */
    int32_t user;          /* 12: the caller's, kept across every control call */
    int32_t word16;        /* 16 */
    float real20;          /* 20: the wave's sample rate */
    float real24;          /* 24 */
    uint16_t values[7];    /* 28..41; values[4] and values[5] form the wave number */
    uint8_t transport[14]; /* 42..55 */
    char* name;            /* 56: the connection's copy of the wave name */
} QsaWaveHandle;

/* Extended pose record: 42 words, the first of which is the record size (168). */
typedef struct QsaPoseEx {
    int32_t size;
    int32_t value;
    struct {
        int32_t id;
        float values[7];
    } groups[5];
} QsaPoseEx;

typedef char qsa_check_pose_ex_size[sizeof(QsaPoseEx) == 168 ? 1 : -1];
#if defined(__LP64__)
typedef char qsa_check_wave_handle_size[sizeof(QsaWaveHandle) == 64 ? 1 : -1];
#endif
#endif

/* Listeners */
QSA_API int qsa_init(int driver, int head, int sources, int flags);
QSA_API int qsa_close(int driver, int head);
QSA_API int qsa_end(void);
QSA_API int qsa_update_audio(void);
QSA_API int qsa_hold_audio(int flag);
QSA_API int qsa_test_avane(int head);
QSA_API int qsa_reset_avane(int head);
QSA_API int qsa_client_nap(int milliseconds);

/* Scene */
QSA_API int qsa_locate_head(int head, const float* pose);
QSA_API int qsa_locate_source(int source, const float* pose);
QSA_API int qsa_locate_head_ex(int head, const QsaPoseEx* pose);
QSA_API int qsa_locate_source_ex(int source, const QsaPoseEx* pose);
QSA_API int qsa_define_head(int head, int type, int count, void* values);
QSA_API int qsa_define_source(int source, int type, int count, void* values);
QSA_API int qsa_define_medium(int medium, int type, int count, void* values);
QSA_API int qsa_define_router(int router, int type, int count, void* values);
QSA_API int qsa_amplfy_source(int source, float gain);
QSA_API int qsa_select_source(int source, int channel);
QSA_API int qsa_direct_source(int source, float a, float b);
QSA_API int qsa_pmeter_source(int source, float* level);
QSA_API int qsa_set_rel_pos(int a, int b, float x, float y, float z);
QSA_API int qsa_get_polar(int a, int b, int c);
QSA_API int qsa_query_head(int head, int type, int count, void* out);
QSA_API int qsa_query_source(int source, int type, int count, void* out);
QSA_API int qsa_query_medium(int medium, int type, int count, void* out);
QSA_API int qsa_query_system(int system, int type, int count, void* out);
QSA_API int qsa_query_router(int router, int type, int count, void* out);
QSA_API int qsa_define_dplr(int a, int b, float value);
QSA_API int qsa_set_dplr(int a, float value);

/* Waves */
QSA_API QsaWaveHandle* qsa_open_wave(const char* name, int mode);
QSA_API int qsa_ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value);
QSA_API int qsa_close_wave(QsaWaveHandle* wave);

/* Event clock */
QSA_API int qsa_set_clock(int a, double time);
QSA_API int qsa_get_clock(int a, double* out);
QSA_API int qsa_sync_clock(int a, int b, double time);
QSA_API int qsa_queue_events(int a, double time, int b);
QSA_API int qsa_set_events(void);
QSA_API int qsa_clear_events(int a, double from, double to);
QSA_API int qsa_load_events(int a, const char* file);
QSA_API int qsa_save_events(int a, const char* file);

/* MIDI (legacy serial server) */
QSA_API int qsa_send_midi(int source, const unsigned char* bytes);
QSA_API int qsa_set_midi(int source, int mode, const char* file);
QSA_API int qsa_msg_midi(int source, int type, int channel, int data1, int data2);

/* Recorders */
QSA_API int qsa_create_recorder(const int* configuration, int* id);
QSA_API int qsa_ctrl_recorder(int id, int command);
QSA_API int qsa_save_recording(int id, const char* name);
QSA_API int qsa_destroy_recorder(int id);

/* Versions, logs and counters */
QSA_API int qsa_fetch_version(int id, char* buffer, int length);
QSA_API int qsa_fetch_message(int index, char* buffer, int length);
QSA_API int qsa_fetch_error(int index, char* buffer, int length);
QSA_API int qsa_fetch_value(int what);
QSA_API float QsaVaneUniVersion(void);

#ifdef __cplusplus
}
#endif

#endif
