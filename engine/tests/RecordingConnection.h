// A connection for engine tests and benchmarks: answers every operation in-process, counts the
// calls and, unless told not to, records the scene calls with their arguments.
#pragma once

#include <QsaVaneUni.h>
#include <ZSDBList.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Calls take one of two paths. Note counts a call and, while record is on, stores it with its
// arguments; Count only raises the total. The answers come from the public fields below. The
// atomic ones may be changed while other threads are calling, but the plain ones must be set
// before such calls begin. The mutex guards the stored calls and the wave handles, while the total
// is an atomic of its own.
class RecordingConnection : public QsaVaneUni {
public:
    // The numbers mean what the recorded function puts there. For init they are head, driver and
    // flags; for SetInt they are the address kind, the parameter and the value. A test has to read
    // them per function.
    struct Call {
        std::string op;
        int object = 0, type = 0, count = 0;
        std::vector<float> values;
        std::string text;
    };

    // What the fake server answers.
    int maxSources = 64;   // init grants at most this many sources
    // A positive value is copied to the caller and the query returns 1. With 0 the query returns 0
    // and leaves the output alone.
    int blockFrames = 0;   // query_head 17; 0: not answered
    // Read at each GetCHLList call, so a change shows only in lists fetched afterwards.
    double sampleRate = 0; // the channel list's rate; 0: no channel
    std::atomic<bool> connected{true};
    // Consulted by init, the three define calls that go through Define, and open_wave_ex, which
    // then returns null. A failed call is still counted and recorded.
    std::atomic<int> failOp{0}; // answer 0 to every call of this function number
    // When this is off, calls still raise the total but nothing is stored, so the list does not
    // grow in tests whose timer runs for a long time.
    std::atomic<bool> record{true};

    // Frees the handles that were never closed. close_wave takes a handle out of the list when it
    // deletes it, so none is freed twice.
    ~RecordingConnection() override {
        for (auto* w : waves_) delete w;
    }

    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // recording.
    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Keeps the order of the calls. The filter works on a copy, so the lock is not held while the
    // names are compared.
    std::vector<Call> CallsOf(const std::string& op) const {
        std::vector<Call> out;
        for (const Call& c : Calls())
            if (c.op == op) out.push_back(c);
        return out;
    }
    // Covers recorded and merely counted calls alike, and Clear does not reset it. To count the
    // calls of one stretch, take the difference of two readings.
    uint64_t Total() const { return total_.load(); }
    // Drops only the stored calls; the total and the open wave handles stay.
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    // Grants the request up to the cap: with maxSources 64, a request for 100 gets 64 and one for
    // 8 gets 8. The requested number is not among the recorded values.
    int init(int driver, int head, int sources, int flags) override {
        Note("init", head, driver, flags);
        if (Failing(QsaFn::init)) return 0;
        return sources > maxSources ? maxSources : sources;
    }
    int update_audio() override { return Note("update_audio"); }
    int hold_audio(int flag) override { return Note("hold_audio", flag); }
    int close(int driver, int head) override { return Note("close", head, driver); }
    // The define calls pass their function number along as well as their name, because Define
    // needs it to match failOp and to tell how to read the values.
    int define_head(int head, int type, int count, void* values) override {
        return Define("define_head", QsaFn::define_head, head, type, count, values);
    }
    int define_source(int source, int type, int count, void* values) override {
        return Define("define_source", QsaFn::define_source, source, type, count, values);
    }
    int define_medium(int medium, int type, int count, void* values) override {
        return Define("define_medium", QsaFn::define_medium, medium, type, count, values);
    }
    // The pose must hold six floats, which are copied before the return. A null pose is recorded
    // without values.
    int locate_head(int head, const float* pose) override {
        return Note("locate_head", head, 0, 0, pose, 6);
    }
    int locate_source(int source, const float* pose) override {
        return Note("locate_source", source, 0, 0, pose, 6);
    }
    // The address of the parameter is enough, because Note copies the value before this call ends.
    int amplfy_source(int source, float gain) override {
        return Note("amplfy_source", source, 0, 0, &gain, 1);
    }
    int select_source(int source, int channel) override {
        return Note("select_source", source, channel);
    }
    // The query is recorded whether or not it is answered. An answer writes 4 bytes, so the output
    // must have room for an int.
    int query_head(int head, int type, int count, void* out) override {
        Note("query_head", head, type, count);
        if (type == 17 && blockFrames > 0 && out) {
            std::memcpy(out, &blockFrames, 4);
            return 1;
        }
        return 0;
    }
    // Neither counted nor recorded, so polling the connection does not disturb the totals. The
    // same holds for client_nap.
    int test_avane(int) override { return connected ? 1 : 0; }
    int client_nap(int) override { return 1; }
    QsaWaveHandle* open_wave_ex(const char* name, const QsaWaveOpenDesc*, int) override {
        Note("open_wave_ex", 0, 0, 0, nullptr, 0, name);
        if (Failing(QsaFn::open_wave_ex)) return nullptr;
        // Taken only after Note has returned: Note locks the same mutex while recording, and a
        // std::mutex must not be locked twice by one thread.
        std::lock_guard lock(mutex_);
        // The connection owns the handle until close_wave or the destructor deletes it. The caller
        // only borrows the pointer.
        waves_.push_back(new QsaWaveHandle{});
        return waves_.back();
    }
    // The recorded count tells a given value from a null pointer: 1 with one value, or 0 with
    // none. A command sent with the value 0 thus differs from one sent without a value.
    int ctrl_wave(int source, QsaWaveHandle*, int command, const int* value) override {
        float v = value ? float(*value) : 0;
        return Note("ctrl_wave", source, command, value ? 1 : 0, &v, value ? 1 : 0);
    }
    int close_wave(QsaWaveHandle* wave) override {
        Note("close_wave");
        std::lock_guard lock(mutex_);
        // The search compares pointers and never reads through the handle, so a handle that was
        // already deleted can be looked up and simply is not found.
        for (auto it = waves_.begin(); it != waves_.end(); ++it)
            if (*it == wave) {
                delete *it;
                waves_.erase(it);
                // Returns at once because the erase has made the iterator invalid.
                return 1;
            }
        return -1; // a handle closed twice
    }
    // The list is allocated for the caller, who gives it back through ReleaseCHLList. Without a
    // positive rate there is no list, only null.
    CHLList* GetCHLList() override {
        Note("GetCHLList");
        return sampleRate > 0 ? new Channels(sampleRate) : nullptr;
    }
    // Casts back to the class that GetCHLList creates, so only lists from there may come in here.
    // A null list is harmless to delete.
    void ReleaseCHLList(CHLList* list) override { delete static_cast<Channels*>(list); }
    // The parameter is stored as the type and the flag as a count of 1 or 0. Note returns 1, so
    // the setters that use it report success.
    bool SetFlag(const ServerAddress& a, int param, bool flag) override {
        return Note("SetFlag", a.kind, param, flag) > 0;
    }
    bool SetDouble(const ServerAddress& a, int param, double value) override {
        // Recorded values are floats, so a double such as 0.1 loses digits. A test should compare
        // with the float value or with a tolerance.
        float v = float(value);
        return Note("SetDouble", a.kind, param, 1, &v, 1) > 0;
    }
    // A null text is recorded as an empty string, so the two look the same in the record.
    bool SetText(const ServerAddress& a, int param, const char* text) override {
        return Note("SetText", a.kind, param, 0, nullptr, 0, text) > 0;
    }
    bool SetDoubleArray(const ServerAddress& a, int param, const double* values,
                        int count) override {
        // A negative count gives an empty array and no read, while the count itself is recorded as
        // it was passed.
        std::vector<float> v(values, values + (count > 0 ? count : 0));
        return Note("SetDoubleArray", a.kind, param, count, v.data(), int(v.size())) > 0;
    }
    // The value travels in the count field, so a test finds it there and not among the values.
    bool SetInt(const ServerAddress& a, int param, int value) override {
        return Note("SetInt", a.kind, param, value) > 0;
    }
    // The single-value getters hand out 0 or false and report success. They are only counted,
    // which keeps reads out of the recorded calls.
    bool GetInt(const ServerAddress&, int, int* out) override {
        if (out) *out = 0;
        return Count("GetInt") > 0;
    }
    bool GetDouble(const ServerAddress&, int, double* out) override {
        if (out) *out = 0;
        return Count("GetDouble") > 0;
    }
    bool GetFlag(const ServerAddress&, int, bool* out) override {
        if (out) *out = false;
        return Count("GetFlag") > 0;
    }
    // Success with a length of 0: the array itself is not written, so a caller must go by the
    // returned count.
    bool GetDoubleArray(const ServerAddress&, int, double*, int, int* countOut) override {
        if (countOut) *countOut = 0;
        return Count("GetDoubleArray") > 0;
    }
    int locate_head_ex(int, const QsaPoseEx*) override { return Count("locate_head_ex"); }
    int locate_source_ex(int, const QsaPoseEx*) override { return Count("locate_source_ex"); }
    // There is no text for any code, so callers have to cope with null.
    const char* ErrorText(int) override { return nullptr; }
    // These makers keep the kind and the first number, and are not counted. The setters record
    // only the kind, so a test can tell apart the kinds of address but not two addresses of the
    // same kind.
    ServerAddress MakeAddress2(int a) override { return Address(2, a); }
    ServerAddress MakeAddress3(int a) override { return Address(3, a); }
    ServerAddress MakeAddress4(int a) override { return Address(4, a); }
    ServerAddress MakeAddress8(int a) override { return Address(8, a); }
    ServerAddress MakeAddress12() override { return Address(12, 0); }
    ServerAddress MakeAddress13(int a) override { return Address(13, a); }
    ServerAddress MakeAddress14(int a) override { return Address(14, a); }

    // Everything else answers 1 (or nothing) and is only counted.
    void close_all() override { Count("close_all"); }
    int direct_source(int, float, float) override { return Count("direct_source"); }
    int pmeter_source(int, float*) override { return Count("pmeter_source"); }
    int define_router(int, int, int, void*) override { return Count("define_router"); }
    int set_rel_pos(int, int, float, float, float) override { return Count("set_rel_pos"); }
    int get_polar(int, int, int) override { return Count("get_polar"); }
    int query_source(int, int, int, void*) override { return Count("query_source"); }
    int query_medium(int, int, int, void*) override { return Count("query_medium"); }
    int query_router(int, int, int, void*) override { return Count("query_router"); }
    int query_system(int, int, int, void*) override { return Count("query_system"); }
    int reset_avane(int) override { return Count("reset_avane"); }
    int fetch_message(int, char*, int) override { return Count("fetch_message"); }
    int fetch_error(int, char*, int) override { return Count("fetch_error"); }
    int fetch_version(int, char*, int) override { return Count("fetch_version"); }
    int fetch_value(int) override { return Count("fetch_value"); }
    // Always null, unlike open_wave_ex: no handle is created and there is nothing to close.
    QsaWaveHandle* open_wave(const char*, int) override {
        Count("open_wave");
        return nullptr;
    }
    int set_clock(int, double) override { return Count("set_clock"); }
    int get_clock(int, double*) override { return Count("get_clock"); }
    int sync_clock(int, int, double) override { return Count("sync_clock"); }
    int queue_events(int, double, int) override { return Count("queue_events"); }
    int set_events() override { return Count("set_events"); }
    int clear_events(int, double, double) override { return Count("clear_events"); }
    int load_events(int, const char*) override { return Count("load_events"); }
    int save_events(int, const char*) override { return Count("save_events"); }
    int send_midi(int, const unsigned char*) override { return Count("send_midi"); }
    int set_midi(int, int, const char*) override { return Count("set_midi"); }
    int msg_midi(int, int, int, int, int) override { return Count("msg_midi"); }
    int define_dplr(int, int, float) override { return Count("define_dplr"); }
    int set_dplr(int, float) override { return Count("set_dplr"); }
    int WriteFileChunk(const char*, int, int, int, const unsigned char*) override {
        return Count("WriteFileChunk");
    }
    int QueryFile(const char*, int, int, unsigned*, unsigned char*) override {
        return Count("QueryFile");
    }
    int RenameFile(const char*, int, const char*, int) override { return Count("RenameFile"); }
    int RemoveFile(const char*, int) override { return Count("RemoveFile"); }
    void UpdateDatabaseEntry(const char*, int) override { Count("UpdateDatabaseEntry"); }
    bool GetServerText(int, char*, int) override { return Count("GetServerText") > 0; }
    // This and the list getters below answer null, so the engine sees no database lists apart from
    // the channel list.
    ZSDBList* GetList(int) override {
        Count("GetList");
        return nullptr;
    }
    // Frees nothing, because the matching getter never hands out a list.
    void ReleaseList(ZSDBList*) override { Count("ReleaseList"); }
    AHMList* GetAHMList() override {
        Count("GetAHMList");
        return nullptr;
    }
    void ReleaseAHMList(AHMList*) override { Count("ReleaseAHMList"); }
    WAVList* GetWAVList() override {
        Count("GetWAVList");
        return nullptr;
    }
    void ReleaseWAVList(WAVList*) override { Count("ReleaseWAVList"); }
    EQFList* GetEQFList() override {
        Count("GetEQFList");
        return nullptr;
    }
    void ReleaseEQFList(EQFList*) override { Count("ReleaseEQFList"); }
    SYSList* GetSYSList() override {
        Count("GetSYSList");
        return nullptr;
    }
    void ReleaseSYSList(SYSList*) override { Count("ReleaseSYSList"); }
    AFMList* GetAFMList() override {
        Count("GetAFMList");
        return nullptr;
    }
    void ReleaseAFMList(AFMList*) override { Count("ReleaseAFMList"); }
    EVLList* GetEVLList() override {
        Count("GetEVLList");
        return nullptr;
    }
    void ReleaseEVLList(EVLList*) override { Count("ReleaseEVLList"); }
    OKMList* GetOKMList() override {
        Count("GetOKMList");
        return nullptr;
    }
    void ReleaseOKMList(OKMList*) override { Count("ReleaseOKMList"); }
    // The address makers from here on drop their arguments and return a value-initialised address.
    // Unlike the makers above, they are counted.
    ServerAddress MakeAddress1() override {
        Count("MakeAddress1");
        return ServerAddress{};
    }
    ServerAddress MakeAddress5(int, int, const int*, int) override {
        Count("MakeAddress5");
        return ServerAddress{};
    }
    ServerAddress MakeAddress6(int, int, int) override {
        Count("MakeAddress6");
        return ServerAddress{};
    }
    ServerAddress MakeAddress7(int) override {
        Count("MakeAddress7");
        return ServerAddress{};
    }
    ServerAddress MakeAddress9(int, int) override {
        Count("MakeAddress9");
        return ServerAddress{};
    }
    ServerAddress MakeAddress10() override {
        Count("MakeAddress10");
        return ServerAddress{};
    }
    ServerAddress MakeAddress15(int) override {
        Count("MakeAddress15");
        return ServerAddress{};
    }
    ServerAddress MakeAddress16(int, int, const int*, int) override {
        Count("MakeAddress16");
        return ServerAddress{};
    }
    // Reports success but leaves the buffer and the length as they were. The same goes for the
    // other getters below, so their outputs hold only what the caller put there beforehand.
    bool GetText(const ServerAddress&, int, char*, int, int*) override {
        return Count("GetText") > 0;
    }
    bool GetIntArray(const ServerAddress&, int, int*, int, int*) override {
        return Count("GetIntArray") > 0;
    }
    bool SetIntArray(const ServerAddress&, int, const int*, int) override {
        return Count("SetIntArray") > 0;
    }
    bool SendCommandText(const ServerAddress&, const char*, int) override {
        return Count("SendCommandText") > 0;
    }
    bool GetCommandText(const ServerAddress&, char*, int, int*) override {
        return Count("GetCommandText") > 0;
    }
    bool GetTextAndInt(const ServerAddress&, int, char*, int, int*, int*) override {
        return Count("GetTextAndInt") > 0;
    }
    bool GetStatus(const ServerAddress&, int, int*) override { return Count("GetStatus") > 0; }
    // The id is not written although the answer is true.
    bool CreateByName(const ServerAddress&, const char*, int*) override {
        return Count("CreateByName") > 0;
    }
    bool ListIds(const ServerAddress&, int*, int, int*) override { return Count("ListIds") > 0; }
    int create_recorder(const int*, int*) override { return Count("create_recorder"); }
    int ctrl_recorder(int, int) override { return Count("ctrl_recorder"); }
    int save_recording(int, const char*) override { return Count("save_recording"); }
    int destroy_recorder(int) override { return Count("destroy_recorder"); }
    bool ServerDescription(int, QsaServerDescription*) override {
        return Count("ServerDescription") > 0;
    }
    bool ConnectionDescription(QsaConnectionDescription*) override {
        return Count("ConnectionDescription") > 0;
    }
    // Every output buffer and length is left untouched, and the command text is not recorded.
    bool Execute(const ServerAddress*, int, int, bool, const char*, const double*, int, const int*,
                 int, char*, int, int*, double*, int, int*, int*, int, int*) override {
        return Count("Execute") > 0;
    }

private:
    // A list of exactly one channel in which only the sample rate can be chosen. The rate is
    // copied at construction, so the list does not depend on the connection afterwards.
    class Channels : public CHLList {
    public:
        explicit Channels(double rate) : rate_(rate) {}
        ~Channels() override = default;
        // The other methods ignore the index they are given and answer for this one channel.
        unsigned Count() override { return 1; }
        // Identifies the object as a channel list to code that holds it by a more general type.
        unsigned WhatAmI() const override { return ZSDB_CHL; }
        const char* ChannelName(unsigned) override { return "test"; }
        const char* Device(unsigned) override { return "test"; }
        double SampleRate(unsigned) override { return rate_; }
        int32_t BitDepth(unsigned) override { return 16; }
        int32_t Latency(unsigned) override { return 0; }
        int32_t BufferSize(unsigned) override { return 0; }
        int32_t ChannelId(unsigned) override { return 0; }
        const char* Description(unsigned) override { return ""; }

    private:
        double rate_;
    };

    // Builds an address with a single number. The braces clear the remaining fields first, and the
    // count is 1 even for kind 12, whose number is simply 0.
    static ServerAddress Address(int kind, int a) {
        ServerAddress s{};
        s.kind = kind;
        s.count = 1;
        s.values[0] = a;
        return s;
    }
    bool Failing(int fn) const { return failOp.load() == fn; }
    // The name is not used; it only labels the call where it is written. No lock is needed because
    // the total is atomic, and the constant 1 serves as the success answer of the callers.
    int Count(const char*) {
        total_.fetch_add(1);
        return 1;
    }
    // Counts first, then stores a copy of the arguments, so the caller may reuse its buffers
    // straight away. It locks the mutex itself, so no caller may hold it. The result is always 1;
    // functions that can fail decide that on their own.
    int Note(const char* op, int object = 0, int type = 0, int count = 0,
             const float* values = nullptr, int n = 0, const char* text = nullptr) {
        total_.fetch_add(1);
        if (record) {
            // The entry is built before the lock is taken, so copying texts and values does not
            // hold up other threads.
            Call c{op, object, type, count, {}, text ? text : ""};
            if (values && n > 0) c.values.assign(values, values + n);
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(c));
        }
        return 1;
    }
    int Define(const char* op, int fn, int object, int type, int count, void* values) {
        const bool head = fn == QsaFn::define_head, medium = fn == QsaFn::define_medium;
        // These head types carry a string, which must end in a zero because it is copied up to
        // there. They are handled before the float copy, which would otherwise take the characters
        // for numbers.
        if (head && (type == 5 || type == 6 || type == 22) && values) { // texts
            Note(op, object, type, count, nullptr, 0, static_cast<const char*>(values));
            return Failing(fn) ? 0 : 1;
        }
        // the float values of the kinds the engine sends: up to 8 floats; medium kind 11
        // counts bytes (a flag and a gain)
        float v[8] = {};
        // The number of floats to copy, never more than the 8 that v holds. A count of 6 copies 6,
        // while 9 copies none and leaves the record without values. For medium kind 11 it is 2
        // whatever the count says, as a byte count of 8 would otherwise read 8 floats.
        int n = medium && type == 11 ? 2 : (count > 0 && count <= 8 ? count : 0);
        if (values && n > 0)
            std::memcpy(v, values, size_t(n) * 4);
        else
            n = 0;
        // Stored with the count as the caller passed it, and before the failure is decided, so a
        // refused call can be seen in the record too.
        Note(op, object, type, count, v, n);
        return Failing(fn) ? 0 : 1;
    }

    // Mutable so that the const method Calls can lock it.
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    // Holds the handles that are open at the moment; leaving this list and being deleted go
    // together.
    std::vector<QsaWaveHandle*> waves_;
    std::atomic<uint64_t> total_{0};
};
