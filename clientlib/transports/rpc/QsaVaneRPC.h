// The remote procedure call transport: every operation is one procedure of the rendering
// server's interface over DCE/RPC (ncacn_ip_tcp, endpoint 5440 + n). A call that fails in the
// procedure-call machinery gives a result code; an unreachable server makes the transport fail at
// once for two seconds.
#pragma once

#include "QsaVaneSub.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rpc {
// Only declared here. Since binding_ is a unique_ptr to this incomplete type, the destructor and
// constructors have to be defined where ClientBinding is complete; defaulting the destructor in
// this header would not compile.
class ClientBinding;
class NdrWriter;
class NdrReader;
} // namespace rpc

// The base class QsaVaneSub takes the untyped define, query and wave calls, checks them and works
// out byte lengths, then calls the _typed overrides below. The other overrides are reached
// directly, without those checks. The private helpers give the operations one shared path for the
// back-off check, marshalling and result codes.
class VKCLIENT_API QsaVaneRPC : public QsaVaneSub {
public:
    // Wall-clock time in seconds; tests replace it.
    using WallClock = std::function<int64_t()>;

    QsaVaneRPC(const char* host, int number);
    // Passing the clock in lets a test step past the back-off period without waiting for it.
    QsaVaneRPC(const char* host, int number, WallClock clock);
    ~QsaVaneRPC() override;

    int init(int driver, int head, int sources, int flags) override;
    int update_audio() override;
    int hold_audio(int flag) override;
    int close(int driver, int head) override;
    void close_all() override;
    int locate_head(int head, const float* pose) override;
    int select_source(int source, int channel) override;
    // Answered locally with a fixed code and the arguments ignored, so the result is the same
    // whether or not the server can be reached. get_polar, the MIDI calls and the dplr calls work
    // the same way.
    int direct_source(int, float, float) override { return -1408; }
    int locate_source(int source, const float* pose) override;
    int amplfy_source(int source, float gain) override;
    int pmeter_source(int source, float* level) override;
    int set_rel_pos(int a, int b, float x, float y, float z) override;
    int get_polar(int, int, int) override { return -1413; }
    int test_avane(int head) override;
    int reset_avane(int head) override;
    int fetch_message(int index, char* buffer, int length) override;
    int fetch_error(int index, char* buffer, int length) override;
    int fetch_version(int id, char* buffer, int length) override;
    int fetch_value(int what) override;
    int set_clock(int a, double time) override;
    int get_clock(int a, double* out) override;
    int sync_clock(int a, int b, double time) override;
    int queue_events(int a, double time, int b) override;
    int set_events() override;
    int clear_events(int a, double from, double to) override;
    int load_events(int a, const char* file) override;
    int save_events(int a, const char* file) override;
    int send_midi(int, const unsigned char*) override { return -1430; }
    int set_midi(int, int, const char*) override { return -1431; }
    int msg_midi(int, int, int, int, int) override { return -1432; }
    int define_dplr(int, int, float) override { return -1459; }
    int set_dplr(int, float) override { return -1460; }
    int WriteFileChunk(const char* name, int type, int offset, int length,
                       const unsigned char* data) override;
    int QueryFile(const char* name, int mode, int offset, unsigned* size,
                  unsigned char* out) override;
    int RenameFile(const char* oldName, int oldType, const char* newName, int newType) override;
    int RemoveFile(const char* name, int type) override;
    void UpdateDatabaseEntry(const char* name, int kind) override;
    int locate_head_ex(int head, const QsaPoseEx* pose) override;
    int locate_source_ex(int source, const QsaPoseEx* pose) override;
    bool ServerDescription(int kind, QsaServerDescription* desc) override;
    bool ConnectionDescription(QsaConnectionDescription* desc) override;
    bool Execute(const ServerAddress* addr, int cls, int command, bool flag, const char* textIn,
                 const double* realsIn, int realsInCount, const int* intsIn, int intsInCount,
                 char* textOut, int textCapacity, int* textLengthOut, double* realsOut,
                 int realsCapacity, int* realsCountOut, int* intsOut, int intsCapacity,
                 int* intsCountOut) override;

    // In the _typed group, length counts bytes and count is a separate number that need not agree
    // with it. For example, three values for head type 3 arrive as count 3 and length 12, but a
    // text arrives with its own byte length beside whatever count the caller gave.
    int open_wave_typed(const char* name, int mode, QsaWaveHandle* out) override;
    int open_wave_ex_typed(const char* name, const QsaWaveOpenDesc* desc, int size,
                           QsaWaveHandle* out) override;
    int close_wave_typed(int wave) override;
    // ctrl_wave passes valueLength 4 with a value and 0 with a null one.
    int ctrl_wave_typed(int source, int wave, QsaWaveHandle* out, int command, int valueLength,
                        const int* value) override;
    int define_head_typed(int object, int type, int count, int length, const void* bytes) override;
    int define_source_typed(int object, int type, int count, int length,
                            const void* bytes) override;
    int define_medium_typed(int object, int type, int count, int length,
                            const void* bytes) override;
    int define_router_typed(int object, int type, int count, int length,
                            const void* bytes) override;
    // A null buffer with length 0 is a legal query for some types, such as head type 6, so buffer
    // cannot be assumed to be set.
    int query_head_typed(int object, int type, int count, int length, void* buffer) override;
    int query_source_typed(int object, int type, int count, int length, void* buffer) override;
    int query_router_typed(int object, int type, int count, int length, void* buffer) override;
    int query_medium_typed(int object, int type, int count, int length, void* buffer) override;
    int query_system_typed(int object, int type, int count, int length, void* buffer) override;

    // Tells only that a binding object exists, not that the server has answered.
    bool bound() const { return binding_ != nullptr; }

private:
    // Steps 1 and 3 of every call: the back-off check, then the guarded procedure call. Encode
    // returns false for an argument that cannot be marshalled (a null reference).
    bool backingOff();
    // Declared without a body, so each use must be in the source file that defines the template.
    // The two answers are separate so that a caller can tell a call skipped during back-off from
    // one that was tried and failed.
    template <class Encode, class Decode>
    int run(int backoffAnswer, int failAnswer, uint16_t op, const Encode& encode,
            const Decode& decode);
    // `run` for operation f: its back-off code, and the transport's failure code.
    template <class Encode, class Decode>
    int call(int f, uint16_t op, const Encode& encode, const Decode& decode);
    // Takes both answers outright, as run does, instead of deriving them from an operation number
    // as call does.
    int fetchText(uint16_t op, int index, char* buffer, int length, int backoffAnswer,
                  int failAnswer);
    // A define with a value and one without are separate procedures, hence two numbers. The base
    // class sends the second kind with length 0 and null bytes, as for head type 21.
    int define(int f, uint16_t withValue, uint16_t without, bool hasValue, int object, int type,
               int count, int length, const void* bytes);
    int query(int f, uint16_t withBuffer, uint16_t without, bool cut, int object, int type,
              int count, int length, void* buffer);
    // Takes no decoder, unlike call, because the wave operations share one kind of result, the
    // handle in out.
    template <class Encode>
    int waveCall(int f, uint16_t op, const Encode& encode, QsaWaveHandle* out);
    int locateEx(int f, uint16_t op, int object, const QsaPoseEx* pose);

    std::string host_;
    int number_;
    // Text form of the endpoint; server number 2 gives 5442.
    std::string endpoint_;
    // Counts whole seconds, so a measured interval can be off by almost a second. Wall-clock time
    // can also be set back, so a difference between two readings may be negative.
    WallClock clock_;
    // Sole owner of the binding; null means unbound, which is what bound() tests.
    std::unique_ptr<rpc::ClientBinding> binding_;
    // This flag and backoffTime_ are each atomic, but the pair does not change as one step, so the
    // order of the two stores matters to a thread reading both.
    std::atomic<bool> backoff_{false};
    std::atomic<int64_t> backoffTime_{0};
};

// A new transport for the selection object, or null when it cannot be made.
QsaVaneUni* NewQsaVaneRPC(const char* host, int number);
