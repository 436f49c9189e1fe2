/*
 * Records remote calls as lines of text, so that a test can compare what reached the server.
 * `Served` runs an RPC server whose requests go through `vanerpc::Dispatch` to the handler; the
 * handler formats each call and passes it to `Recorder`, which stores the line and returns the
 * preset result. Output values come from constants or from the recorder's fields. The handler
 * reads most of those fields without the lock, so a test must set them before it makes the call.
 */
#include "RpcRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace rpcfixture {

namespace {

using vanerpc::Object;

// Two lower-case digits per byte, so 0A FF becomes "0aff"; the third character of `t` is for the
// terminator.
std::string hex(const std::vector<uint8_t>& b) {
    std::string s;
    char t[3];
    for (uint8_t x : b) {
        std::snprintf(t, sizeof t, "%02x", x);
        s += t;
    }
    return s;
}

// The enum value is the index, so the names must keep the order of `Object`, and a new kind needs
// an entry here.
const char* kindName(Object k) {
    static const char* names[] = {"head", "source", "medium", "router", "system"};
    return names[int(k)];
}

// Each procedure as a line of text in the record, answered with the record's result.
class RecordingHandler : public vanerpc::Handler {
public:
    explicit RecordingHandler(Recorder& r) : r_(r) {}

    int Init(int d, int h, int s, int f) override { return rec("init", d, h, s, f); }
    void Locate(Object k, int o, const float p[6]) override {
        rec(std::string("locate ") + kindName(k), o, p[0], p[1], p[2], p[3], p[4], p[5]);
    }
    // Only the record's size and first integer are logged. `memcpy` avoids relying on the span's
    // alignment, and a record shorter than four bytes logs 0.
    void LocateEx(Object k, int o, std::span<const uint8_t> r) override {
        int32_t first = 0;
        if (r.size() >= 4) std::memcpy(&first, r.data(), 4);
        rec(std::string("locate_ex ") + kindName(k), o, r.size(), first);
    }
    void UpdateAudio() override { rec("update_audio"); }
    int Close(int d, int h) override { return rec("close", d, h); }
    void CloseAll() override { rec("close_all"); }
    int HoldAudio(int f) override { return rec("hold_audio", f); }
    int TestAvane(int h) override { return rec("test_avane", h); }
    int ResetAvane(int h) override { return rec("reset_avane", h); }
    // A dash marks a missing value, which keeps it distinct from an empty one, logged as nothing
    // after the last space.
    int Define(Object k, int o, int t, int c, const std::vector<uint8_t>* v) override {
        return rec(std::string("define ") + kindName(k), o, t, c, v ? hex(*v) : "-");
    }
    // `out` arrives already sized, and that size is part of the line. The copy stops at the
    // shorter of the two lengths, so a short answer leaves the remaining bytes as they were.
    int Query(Object k, int o, int t, int c, std::vector<uint8_t>* out) override {
        int r = rec(std::string("query ") + kindName(k), o, t, c,
                    out ? std::to_string(out->size()) : "-");
        if (out)
            std::copy_n(r_.queryAnswer.begin(), std::min(r_.queryAnswer.size(), out->size()),
                        out->begin());
        return r;
    }
    void AmplfySource(int s, float g) override { rec("amplfy_source", s, g); }
    int SelectSource(int s, int c) override { return rec("select_source", s, c); }
    int PmeterSource(int s, float* level) override {
        *level = -6.5f;
        return rec("pmeter_source", s);
    }
    int SetRelPos(int a, int b, float x, float y, float z) override {
        return rec("set_rel_pos", a, b, x, y, z);
    }
    int FetchValue(int w) override { return rec("fetch_value", w); }
    // The text ignores `len`, which is only logged, so the full string goes back even when the
    // caller asked for less.
    int FetchText(vanerpc::TextKind k, int i, size_t len, std::string& text) override {
        text = "text of " + std::to_string(i) + " in a server of a long name";
        return rec("fetch_text", int(k), i, len);
    }
    // When given, `d` must point at 52 readable bytes, because that many are logged without a
    // length to check against.
    int OpenWave(const std::string& n, int mode, const uint8_t* d,
                 vanerpc::HandleImage& h) override {
        std::memcpy(h, r_.image, sizeof r_.image);
        return rec("open_wave", n, mode, d ? hex({d, d + 52}) : "-");
    }
    int CloseWave(int w) override { return rec("close_wave", w); }
    int CtrlWave(int s, int w, int c, const int32_t* v, vanerpc::HandleImage& h) override {
        std::memcpy(h, r_.image, sizeof r_.image);
        return rec("ctrl_wave", s, w, c, v ? std::to_string(*v) : "-");
    }
    int WriteFileChunk(const std::string& n, int t, int o, const std::vector<uint8_t>& d) override {
        return rec("write", n, t, o, hex(d));
    }
    // `cap` is logged but does not limit the data, and the size is preset apart from it, so a test
    // can make the two disagree.
    int QueryFile(const std::string& n, int mode, int o, uint32_t cap, uint32_t* size,
                  std::vector<uint8_t>& data) override {
        *size = r_.fileSize;
        data = r_.fileData;
        return rec("query_file", n, mode, o, cap);
    }
    int RenameFile(const std::string& a, int at, const std::string& b, int bt) override {
        return rec("rename", a, at, b, bt);
    }
    int RemoveFile(const std::string& n, int t) override { return rec("remove", n, t); }
    void UpdateDatabaseEntry(const std::string& n, int k) override { rec("update_entry", n, k); }
    int ServerDescription(int k, std::string& list, std::string& server,
                          std::string& revision) override {
        list = "the list";
        server = "the server";
        revision = "rev 3";
        return rec("describe", k);
    }
    int SetClock(int a, double t) override { return rec("set_clock", a, t); }
    int GetClock(int a, double* t) override {
        *t = 12.25;
        return rec("get_clock", a);
    }
    int SyncClock(int a, int b, double t) override { return rec("sync_clock", a, b, t); }
    int QueueEvents(int a, double t, int b) override { return rec("queue_events", a, t, b); }
    int SetEvents() override { return rec("set_events"); }
    int ClearEvents(int a, double f, double t) override { return rec("clear_events", a, f, t); }
    int LoadEvents(int a, const std::string& f) override { return rec("load_events", a, f); }
    int SaveEvents(int a, const std::string& f) override { return rec("save_events", a, f); }
    // The input is stored before the line is recorded, so whoever sees the line in the record
    // finds the matching input already there.
    int Execute(const vanerpc::ExecuteIn& in, vanerpc::ExecuteOut& out) override {
        r_.SetExecuteIn(in);
        out = r_.executeOut;
        return rec("execute", in.cls, in.command, in.text, in.reals.size(), in.ints.size());
    }

private:
    // Joins the name and arguments with single spaces: `rec("close", 12, 1)` stores "close 12 1".
    // Reals use the stream's default six significant digits, so 1234567.0 would read 1.23457e+06.
    template <class... A> int rec(const std::string& what, A... args) {
        std::ostringstream s;
        s << what;
        ((s << ' ' << args), ...);
        return r_.Record(s.str());
    }
    Recorder& r_;
};

} // namespace

// Returns a copy made under the lock, so the caller can walk it while server threads add more
// calls.
std::vector<std::string> Recorder::Calls() {
    std::lock_guard<std::mutex> l(m_);
    return calls_;
}

std::string Recorder::Last() {
    std::lock_guard<std::mutex> l(m_);
    return calls_.empty() ? "" : calls_.back();
}

// Forgets the calls only; the preset result and answers stay in force.
void Recorder::Clear() {
    std::lock_guard<std::mutex> l(m_);
    calls_.clear();
}

int Recorder::Record(const std::string& call) {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back(call);
    return result;
}

void Recorder::SetExecuteIn(const vanerpc::ExecuteIn& in) {
    std::lock_guard<std::mutex> l(m_);
    executeIn = in;
}

// The handler keeps a reference to the recorder, so the recorder must be constructed first and
// outlive it. Port 0 leaves the choice of a free port to the system.
Served::Served() : handler(std::make_unique<RecordingHandler>(recorder)) {
    start(0);
}

Served::~Served() = default;

// Assigning the new server destroys the previous one before `Listen` runs, so the same port can be
// taken again. The recorder and handler are kept, so the record carries on across a restart. The
// callback holds `this`, so the object must stay where it is.
void Served::start(uint16_t port) {
    server = std::make_unique<rpc::Server>();
    server->Register(vanerpc::Interface(), vanerpc::OpCount,
                     [this](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                         return vanerpc::Dispatch(*handler, op, in, out);
                     });
    // The procedures are registered before this point so that no request can arrive without a
    // handler. If `Listen` fails, `Start` is not tried.
    ok = server->Listen(port) && server->Start();
    // The number is the offset from port 5440, so port 5443 gives 3; it is negative for a port
    // below the base.
    number = int(server->Port()) - 5440;
}

} // namespace rpcfixture
