// The null transport: no connection; every operation answers its fixed code.
#pragma once

#include "QsaVaneUniInternal.h"

// Lets callers hold a usable transport object when there is no connection. The overrides here
// return at once and send nothing, and apart from ConnectionDescription they leave their output
// arguments untouched, so a caller must look at the result before reading an output. The
// operations that have a QsaFn number pass it to code, which combines it with the family None; the
// rest answer null, false or 8, or do nothing. Naming, sleeping, version text and error text come
// from the base class.
class VKCLIENT_API QsaVaneNone : public QsaVaneUniInternal {
public:
    QsaVaneNone();

    int init(int, int, int, int) override { return code(QsaFn::init); }
    int update_audio() override { return code(QsaFn::update_audio); }
    int hold_audio(int) override { return code(QsaFn::hold_audio); }
    int close(int, int) override { return code(QsaFn::close); }
    // There is no listener or port to give back, so the empty body is complete.
    void close_all() override {}
    int define_head(int, int, int, void*) override { return code(QsaFn::define_head); }
    int locate_head(int, const float*) override { return code(QsaFn::locate_head); }
    int select_source(int, int) override { return code(QsaFn::select_source); }
    int direct_source(int, float, float) override { return code(QsaFn::direct_source); }
    int define_source(int, int, int, void*) override { return code(QsaFn::define_source); }
    int locate_source(int, const float*) override { return code(QsaFn::locate_source); }
    int amplfy_source(int, float) override { return code(QsaFn::amplfy_source); }
    // The level is not written, so a caller that ignores the result reads whatever its variable
    // held before.
    int pmeter_source(int, float*) override { return code(QsaFn::pmeter_source); }
    int define_medium(int, int, int, void*) override { return code(QsaFn::define_medium); }
    int define_router(int, int, int, void*) override { return code(QsaFn::define_router); }
    int set_rel_pos(int, int, float, float, float) override { return code(QsaFn::set_rel_pos); }
    int get_polar(int, int, int) override { return code(QsaFn::get_polar); }
    int query_head(int, int, int, void*) override { return code(QsaFn::query_head); }
    int query_source(int, int, int, void*) override { return code(QsaFn::query_source); }
    int query_medium(int, int, int, void*) override { return code(QsaFn::query_medium); }
    int query_router(int, int, int, void*) override { return code(QsaFn::query_router); }
    // The base class's fetch_version calls this for ids from 2 up; since nothing is written, the
    // client version it put in beforehand is what gets printed.
    int query_system(int, int, int, void*) override { return code(QsaFn::query_system); }
    int test_avane(int) override { return code(QsaFn::test_avane); }
    int reset_avane(int) override { return code(QsaFn::reset_avane); }
    int fetch_message(int, char*, int) override { return code(QsaFn::fetch_message); }
    int fetch_error(int, char*, int) override { return code(QsaFn::fetch_error); }
    int fetch_value(int) override { return code(QsaFn::fetch_value); }
    // Null is the answer to each open, so code that opens waves must test the handle before using
    // its fields.
    QsaWaveHandle* open_wave(const char*, int) override { return nullptr; }
    QsaWaveHandle* open_wave_ex(const char*, const QsaWaveOpenDesc*, int) override {
        return nullptr;
    }
    int ctrl_wave(int, QsaWaveHandle*, int, const int*) override { return code(QsaFn::ctrl_wave); }
    int close_wave(QsaWaveHandle*) override { return code(QsaFn::close_wave); }
    int set_clock(int, double) override { return code(QsaFn::set_clock); }
    int get_clock(int, double*) override { return code(QsaFn::get_clock); }
    int sync_clock(int, int, double) override { return code(QsaFn::sync_clock); }
    int queue_events(int, double, int) override { return code(QsaFn::queue_events); }
    int set_events() override { return code(QsaFn::set_events); }
    int clear_events(int, double, double) override { return code(QsaFn::clear_events); }
    int load_events(int, const char*) override { return code(QsaFn::load_events); }
    int save_events(int, const char*) override { return code(QsaFn::save_events); }
    int send_midi(int, const unsigned char*) override { return code(QsaFn::send_midi); }
    int set_midi(int, int, const char*) override { return code(QsaFn::set_midi); }
    int msg_midi(int, int, int, int, int) override { return code(QsaFn::msg_midi); }
    int define_dplr(int, int, float) override { return code(QsaFn::define_dplr); }
    int set_dplr(int, float) override { return code(QsaFn::set_dplr); }
    // The four file operations answer 8 instead of a QsaFn code. Do not pass that to ErrorText,
    // which reads a positive number as a count of sound sources.
    int WriteFileChunk(const char*, int, int, int, const unsigned char*) override { return 8; }
    int QueryFile(const char*, int, int, unsigned*, unsigned char*) override { return 8; }
    int RenameFile(const char*, int, const char*, int) override { return 8; }
    int RemoveFile(const char*, int) override { return 8; }
    void UpdateDatabaseEntry(const char*, int) override {}
    int locate_head_ex(int, const QsaPoseEx*) override { return code(QsaFn::locate_head_ex); }
    int locate_source_ex(int, const QsaPoseEx*) override { return code(QsaFn::locate_source_ex); }
    // The description stays as the caller prepared it; GetServerText passes a zeroed one and
    // therefore ends with an empty text and false.
    bool ServerDescription(int, QsaServerDescription*) override { return false; }
    bool ConnectionDescription(QsaConnectionDescription* desc) override;
    // None of the text, real or integer outputs, nor their counts, is set before the false result.
    bool Execute(const ServerAddress*, int, int, bool, const char*, const double*, int, const int*,
                 int, char*, int, int*, double*, int, int*, int*, int, int*) override {
        return false;
    }

private:
    // The code depends on nothing but the operation number, so no object state is needed and
    // repeated calls give the same answer.
    static constexpr int code(int f) { return QsaTransportCode(QsaFamily::None, f); }
};
