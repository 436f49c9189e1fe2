/*
 * Exposes the global connection as flat C functions. Nearly every one wraps a single method call
 * in a lambda and hands it to forward, which supplies the answer when the call cannot be made. The
 * only state kept here is a few counters, changed after a successful init or close and read back
 * by qsa_fetch_value, all under the log lock. Log reads come from the legacylog store, apart from
 * one index that goes to the connection, and the client's own version text is formatted locally.
 */
#include "qsa_api.h"

#include "LegacyLogs.h"
#include "QsaLegacyLogs.h"
#include "QsaVaneSelectInterface.h"

#include <cstdio>
#include <mutex>

namespace {
// Counters of the C API, guarded by the log lock.
struct Counters {
    int listeners = 0; // opened through qsa_init, less those closed through qsa_close
    int sources = 0;   // sources argument of the last successful qsa_init
    int flags = 0;     // flags argument of the last successful qsa_init
};
Counters gCounters;

// Runs one operation on the global connection. The fallback answers when there is no
// connection object or the operation throws: the null transport's code for the function.
template <class R, class Op> R onConnection(R fallback, Op&& op) noexcept {
    // Everything is caught here because the callers are C functions, and an exception leaving this
    // noexcept function would end the process. The pointer is asked for on every call and not
    // cached in this code.
    try {
        QsaVaneUni* c = globalQsaVaneSelectInterface.Ptr();
        return c ? op(*c) : fallback;
    } catch (...) {
        return fallback;
    }
}

// The function number only selects the fallback code; it plays no part in which method runs. The
// operation finishes before this returns, so the lambdas below can capture their arguments by
// reference.
template <class Op> int forward(int function, Op&& op) noexcept {
    return onConnection(QsaTransportCode(QsaFamily::None, function), op);
}

// If taking the lock throws, the operation is skipped and the counters stay as they were. Keep
// transport calls out of op, since it runs with the log lock held.
template <class Op> void withCounters(Op&& op) noexcept {
    try {
        std::lock_guard lock(QsaLogLock());
        op(gCounters);
    } catch (...) {
    }
}

void resetCounters() {
    withCounters([](Counters& c) { c = Counters{}; });
}

// Reads a log: index < 0 every message held, else the index + 1 newest. Index 1000 of the
// message log is the server's name, asked of the connection.
int fetchLog(legacylog::Log log, int index, char* buffer, int length, bool serverName) noexcept {
    try {
        // Checked before either path, so the connection is not asked for the server's name with a
        // null buffer or a length below 1.
        if (!buffer || length < 1) return 0;
        // The flag is set for the message log alone. In the error log 1000 is an ordinary index,
        // which Fetch clamps to the number of messages held.
        if (serverName && index == 1000)
            return forward(QsaFn::fetch_message,
                           [&](QsaVaneUni& c) { return c.fetch_message(1000, buffer, length); });
        return legacylog::Fetch(log, index, buffer, length);
    } catch (...) {
        return 0;
    }
}
} // namespace

extern "C" {

int qsa_init(int driver, int head, int sources, int flags) {
    int r =
        forward(QsaFn::init, [&](QsaVaneUni& c) { return c.init(driver, head, sources, flags); });
    // Only a result of 1 or more counts as opened. The counters are touched after the transport
    // call has returned, so the log lock is not held during it. A second successful init raises
    // listeners again but replaces sources and flags.
    if (r >= 1) {
        withCounters([&](Counters& c) {
            ++c.listeners;
            c.sources = sources;
            c.flags = flags;
        });
    }
    return r;
}

int qsa_close(int driver, int head) {
    int r = forward(QsaFn::close, [&](QsaVaneUni& c) { return c.close(driver, head); });
    if (r > 0) {
        // Head -1 clears all three counters at once. Closing any other head lowers listeners by
        // one and leaves sources and flags at the values of the last init.
        if (head == -1)
            resetCounters();
        else
            withCounters([](Counters& c) { --c.listeners; });
    }
    return r;
}

int qsa_end(void) {
    int r = forward(QsaFn::close, [](QsaVaneUni& c) { return c.close(-1, -1); });
    // A positive close result is turned into 0 here, unlike in qsa_close, which returns it as it
    // is. Zero and negative results pass through and leave the counters alone.
    if (r > 0) {
        resetCounters();
        return 0;
    }
    return r;
}

int qsa_update_audio(void) {
    return forward(QsaFn::update_audio, [](QsaVaneUni& c) { return c.update_audio(); });
}
int qsa_hold_audio(int flag) {
    return forward(QsaFn::hold_audio, [&](QsaVaneUni& c) { return c.hold_audio(flag); });
}
int qsa_test_avane(int head) {
    return forward(QsaFn::test_avane, [&](QsaVaneUni& c) { return c.test_avane(head); });
}
int qsa_reset_avane(int head) {
    return forward(QsaFn::reset_avane, [&](QsaVaneUni& c) { return c.reset_avane(head); });
}
int qsa_client_nap(int milliseconds) {
    // Passes 0 instead of a QsaFn value, so the fallback is whatever code the null transport
    // family has for function 0.
    return forward(0, [&](QsaVaneUni& c) { return c.client_nap(milliseconds); });
}

// The pose pointer is handed on unchecked, as are the pointers in the define, query and clock
// calls below; what a null means is decided by the transport.
int qsa_locate_head(int head, const float* pose) {
    return forward(QsaFn::locate_head, [&](QsaVaneUni& c) { return c.locate_head(head, pose); });
}
int qsa_locate_source(int source, const float* pose) {
    return forward(QsaFn::locate_source,
                   [&](QsaVaneUni& c) { return c.locate_source(source, pose); });
}
int qsa_locate_head_ex(int head, const QsaPoseEx* pose) {
    return forward(QsaFn::locate_head_ex,
                   [&](QsaVaneUni& c) { return c.locate_head_ex(head, pose); });
}
int qsa_locate_source_ex(int source, const QsaPoseEx* pose) {
    return forward(QsaFn::locate_source_ex,
                   [&](QsaVaneUni& c) { return c.locate_source_ex(source, pose); });
}
int qsa_define_head(int head, int type, int count, void* values) {
    return forward(QsaFn::define_head,
                   [&](QsaVaneUni& c) { return c.define_head(head, type, count, values); });
}
int qsa_define_source(int source, int type, int count, void* values) {
    return forward(QsaFn::define_source,
                   [&](QsaVaneUni& c) { return c.define_source(source, type, count, values); });
}
int qsa_define_medium(int medium, int type, int count, void* values) {
    return forward(QsaFn::define_medium,
                   [&](QsaVaneUni& c) { return c.define_medium(medium, type, count, values); });
}
int qsa_define_router(int router, int type, int count, void* values) {
    return forward(QsaFn::define_router,
                   [&](QsaVaneUni& c) { return c.define_router(router, type, count, values); });
}
int qsa_amplfy_source(int source, float gain) {
    return forward(QsaFn::amplfy_source,
                   [&](QsaVaneUni& c) { return c.amplfy_source(source, gain); });
}
int qsa_select_source(int source, int channel) {
    return forward(QsaFn::select_source,
                   [&](QsaVaneUni& c) { return c.select_source(source, channel); });
}
int qsa_direct_source(int source, float a, float b) {
    return forward(QsaFn::direct_source,
                   [&](QsaVaneUni& c) { return c.direct_source(source, a, b); });
}
int qsa_pmeter_source(int source, float* level) {
    return forward(QsaFn::pmeter_source,
                   [&](QsaVaneUni& c) { return c.pmeter_source(source, level); });
}
int qsa_set_rel_pos(int a, int b, float x, float y, float z) {
    return forward(QsaFn::set_rel_pos, [&](QsaVaneUni& c) { return c.set_rel_pos(a, b, x, y, z); });
}
int qsa_get_polar(int a, int b, int cc) {
    return forward(QsaFn::get_polar, [&](QsaVaneUni& c) { return c.get_polar(a, b, cc); });
}
int qsa_query_head(int head, int type, int count, void* out) {
    return forward(QsaFn::query_head,
                   [&](QsaVaneUni& c) { return c.query_head(head, type, count, out); });
}
int qsa_query_source(int source, int type, int count, void* out) {
    return forward(QsaFn::query_source,
                   [&](QsaVaneUni& c) { return c.query_source(source, type, count, out); });
}
int qsa_query_medium(int medium, int type, int count, void* out) {
    return forward(QsaFn::query_medium,
                   [&](QsaVaneUni& c) { return c.query_medium(medium, type, count, out); });
}
int qsa_query_system(int system, int type, int count, void* out) {
    return forward(QsaFn::query_system,
                   [&](QsaVaneUni& c) { return c.query_system(system, type, count, out); });
}
int qsa_query_router(int router, int type, int count, void* out) {
    return forward(QsaFn::query_router,
                   [&](QsaVaneUni& c) { return c.query_router(router, type, count, out); });
}
int qsa_define_dplr(int a, int b, float value) {
    return forward(QsaFn::define_dplr, [&](QsaVaneUni& c) { return c.define_dplr(a, b, value); });
}
int qsa_set_dplr(int a, float value) {
    return forward(QsaFn::set_dplr, [&](QsaVaneUni& c) { return c.set_dplr(a, value); });
}

QsaWaveHandle* qsa_open_wave(const char* name, int mode) {
    // The result type is spelled out because a bare nullptr would be deduced as nullptr_t, which
    // cannot hold the handle. A null return therefore also covers a missing connection and a
    // throwing transport.
    return onConnection<QsaWaveHandle*>(nullptr,
                                        [&](QsaVaneUni& c) { return c.open_wave(name, mode); });
}
int qsa_ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) {
    return forward(QsaFn::ctrl_wave,
                   [&](QsaVaneUni& c) { return c.ctrl_wave(source, wave, command, value); });
}
int qsa_close_wave(QsaWaveHandle* wave) {
    return forward(QsaFn::close_wave, [&](QsaVaneUni& c) { return c.close_wave(wave); });
}

int qsa_set_clock(int a, double time) {
    return forward(QsaFn::set_clock, [&](QsaVaneUni& c) { return c.set_clock(a, time); });
}
int qsa_get_clock(int a, double* out) {
    return forward(QsaFn::get_clock, [&](QsaVaneUni& c) { return c.get_clock(a, out); });
}
int qsa_sync_clock(int a, int b, double time) {
    return forward(QsaFn::sync_clock, [&](QsaVaneUni& c) { return c.sync_clock(a, b, time); });
}
int qsa_queue_events(int a, double time, int b) {
    return forward(QsaFn::queue_events, [&](QsaVaneUni& c) { return c.queue_events(a, time, b); });
}
int qsa_set_events(void) {
    return forward(QsaFn::set_events, [](QsaVaneUni& c) { return c.set_events(); });
}
int qsa_clear_events(int a, double from, double to) {
    return forward(QsaFn::clear_events, [&](QsaVaneUni& c) { return c.clear_events(a, from, to); });
}
int qsa_load_events(int a, const char* file) {
    return forward(QsaFn::load_events, [&](QsaVaneUni& c) { return c.load_events(a, file); });
}
int qsa_save_events(int a, const char* file) {
    return forward(QsaFn::save_events, [&](QsaVaneUni& c) { return c.save_events(a, file); });
}

int qsa_send_midi(int source, const unsigned char* bytes) {
    return forward(QsaFn::send_midi, [&](QsaVaneUni& c) { return c.send_midi(source, bytes); });
}
int qsa_set_midi(int source, int mode, const char* file) {
    return forward(QsaFn::set_midi, [&](QsaVaneUni& c) { return c.set_midi(source, mode, file); });
}
int qsa_msg_midi(int source, int type, int channel, int data1, int data2) {
    return forward(QsaFn::msg_midi,
                   [&](QsaVaneUni& c) { return c.msg_midi(source, type, channel, data1, data2); });
}

// The four recorder calls share the Execute number, so they all give the same fallback code when
// there is no connection or the call throws.
int qsa_create_recorder(const int* configuration, int* id) {
    return forward(QsaFn::Execute,
                   [&](QsaVaneUni& c) { return c.create_recorder(configuration, id); });
}
int qsa_ctrl_recorder(int id, int command) {
    return forward(QsaFn::Execute, [&](QsaVaneUni& c) { return c.ctrl_recorder(id, command); });
}
int qsa_save_recording(int id, const char* name) {
    return forward(QsaFn::Execute, [&](QsaVaneUni& c) { return c.save_recording(id, name); });
}
int qsa_destroy_recorder(int id) {
    return forward(QsaFn::Execute, [&](QsaVaneUni& c) { return c.destroy_recorder(id); });
}

int qsa_fetch_version(int id, char* buffer, int length) {
    // The null check comes first, so a null buffer gives -1 even when the length is also below 1.
    if (!buffer) return -1;
    if (length < 1) return -2;
    // Ids from 1 up are answered by the connection; 0 and negative ids give this client's own
    // version and need no connection.
    if (id >= 1) {
        return forward(QsaFn::fetch_version,
                       [&](QsaVaneUni& c) { return c.fetch_version(id, buffer, length); });
    }
    buffer[0] = 0;
    const double value = double(kVkClientVersion);
    // The prefix takes 10 characters, so a five-character number such as 1.234 needs 16 bytes with
    // its terminator, the smallest length that passes this test. Shorter buffers get the bare
    // number, which snprintf cuts to fit and still terminates.
    if (length > 15)
        std::snprintf(buffer, size_t(length), "VkClient v%.3f", value);
    else
        std::snprintf(buffer, size_t(length), "%.3f", value);
    // With length 1 only the terminator fits, so the text is empty and the result is 0.
    return buffer[0] ? 1 : 0;
}

int qsa_fetch_message(int index, char* buffer, int length) {
    return fetchLog(legacylog::Log::Message, index, buffer, length, true);
}

int qsa_fetch_error(int index, char* buffer, int length) {
    return fetchLog(legacylog::Log::Error, index, buffer, length, false);
}

int qsa_fetch_value(int what) {
    // This value stands if the lock cannot be taken, giving the same answer as an unknown
    // selector.
    int r = -2;
    withCounters([&](Counters& c) {
        switch (what) {
        case 0:
            r = c.listeners;
            break;
        case 1:
            r = c.sources;
            break;
        case 3:
            r = c.flags;
            break;
        // These selectors are accepted but have no counter behind them, so they give 0 where an
        // unknown one gives -2.
        case 2:
        case 4:
        case 63:
            r = 0;
            break;
        default:
            r = -2;
            break;
        }
    });
    return r;
}

} // extern "C"
