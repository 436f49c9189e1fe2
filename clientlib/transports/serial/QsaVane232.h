// The legacy serial transport: every operation is a frame on the process-wide legacy link.
// The object holds nothing of its own; destroying it leaves the link as it is.
#pragma once

#include "QsaVaneUniInternal.h"

#include <cstdint>
#include <vector>

class LegacyLink;

// Several overrides are answered right here without locking or using the link: they return a fixed
// code, 8, null or false whatever the arguments. A caller must read those results as "not done by
// this transport", since no frame goes out for them.
class VKCLIENT_API QsaVane232 : public QsaVaneUniInternal {
public:
    QsaVane232();
    // A transport on a link of its own (tests).
    explicit QsaVane232(LegacyLink& link);
    ~QsaVane232() override;

    int init(int driver, int head, int sources, int flags) override;
    int update_audio() override;
    int hold_audio(int flag) override;
    int close(int driver, int head) override;
    void close_all() override;
    int define_head(int head, int type, int count, void* values) override;
    int locate_head(int head, const float* pose) override;
    int select_source(int source, int channel) override;
    int direct_source(int source, float a, float b) override;
    int define_source(int source, int type, int count, void* values) override;
    int locate_source(int source, const float* pose) override;
    int amplfy_source(int source, float gain) override;
    int pmeter_source(int source, float* level) override;
    int define_medium(int medium, int type, int count, void* values) override;
    int define_router(int router, int type, int count, void* values) override;
    int set_rel_pos(int a, int b, float x, float y, float z) override;
    int get_polar(int a, int b, int c) override;
    int query_head(int head, int type, int count, void* out) override;
    int query_source(int source, int type, int count, void* out) override;
    int query_medium(int medium, int type, int count, void* out) override;
    int query_router(int router, int type, int count, void* out) override;
    int query_system(int system, int type, int count, void* out) override;
    int test_avane(int verbose) override;
    int reset_avane(int verbose) override;
    int fetch_message(int index, char* buffer, int length) override;
    int fetch_error(int index, char* buffer, int length) override;
    int fetch_value(int what) override;
    // Returns null on failure. A handle that comes back belongs to this transport's allocator, so
    // it must end in close_wave() and not in a plain delete.
    QsaWaveHandle* open_wave(const char* name, int mode) override;
    // No handle is ever made from a descriptor; callers have to fall back to open_wave() when they
    // get null.
    QsaWaveHandle* open_wave_ex(const char*, const QsaWaveOpenDesc*, int) override {
        return nullptr;
    }
    int ctrl_wave(int source, QsaWaveHandle* wave, int command, const int* value) override;
    // On -1 (null handle, or a link that cannot be opened) nothing is freed. Once the close frame
    // has been sent the handle and its name are gone, and the pointer must not be used again.
    int close_wave(QsaWaveHandle* wave) override;
    int set_clock(int clock, double time) override;
    int get_clock(int clock, double* out) override;
    int sync_clock(int a, int b, double time) override;
    int queue_events(int a, double time, int b) override;
    int set_events() override;
    int clear_events(int a, double from, double to) override;
    int load_events(int a, const char* file) override;
    int save_events(int a, const char* file) override;
    int send_midi(int head, const unsigned char* bytes) override;
    int set_midi(int head, int kind, const char* text) override;
    int msg_midi(int head, int kind, int channel, int data1, int data2) override;
    int define_dplr(int, int, float) override { return code(QsaFn::define_dplr); }
    int set_dplr(int a, float value) override;
    // The four file calls report 8 without looking at the path or the data, so the result does not
    // depend on whether the file exists.
    int WriteFileChunk(const char*, int, int, int, const unsigned char*) override { return 8; }
    int QueryFile(const char*, int, int, unsigned*, unsigned char*) override { return 8; }
    int RenameFile(const char*, int, const char*, int) override { return 8; }
    int RemoveFile(const char*, int) override { return 8; }
    void UpdateDatabaseEntry(const char*, int) override {}
    int locate_head_ex(int, const QsaPoseEx*) override { return code(QsaFn::locate_head_ex); }
    int locate_source_ex(int, const QsaPoseEx*) override { return code(QsaFn::locate_source_ex); }
    bool ServerDescription(int, QsaServerDescription*) override { return false; }
    bool ConnectionDescription(QsaConnectionDescription* desc) override;
    bool Execute(const ServerAddress*, int, int, bool, const char*, const double*, int, const int*,
                 int, char*, int, int*, double*, int, int*, int*, int, int*) override {
        return false;
    }

private:
    // Builds the result an operation gives when the link is closed: the RS232 family combined with
    // the function's own index, so the caller can tell which call failed on which transport.
    static constexpr int code(int f) { return QsaTransportCode(QsaFamily::RS232, f); }
    // Exclusive upper bound for head and source indices: with 4 granted, index 3 passes and index
    // 4 makes send_midi() return 0.
    int granted() const;
    void trailer(std::vector<uint8_t>& f) const;
    void trailerZ(std::vector<uint8_t>& f) const;
    // Takes no lock and checks nothing. The caller holds the link lock, has checked that the link
    // is open, and passes 1 + dataBytes readable bytes.
    void midiShort(int head, const unsigned char* message, int dataBytes);

    // A reference, so the link has to outlive the transport. Open state, wave count and queued
    // event count live there and are shared by each transport on the same link.
    LegacyLink& link_;
};
