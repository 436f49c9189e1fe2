#include "RpcRecorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace rpcfixture {

namespace {
std::string hex(const std::vector<uint8_t>& b) {
    std::string s;
    char t[3];
    for (uint8_t x : b) {
        std::snprintf(t, sizeof t, "%02x", x);
        s += t;
    }
    return s;
}

const char* kindName(Object k) {
    static const char* names[] = {"head", "source", "medium", "router", "system"};
    return names[int(k)];
}

} // namespace

template <class... A> int Recorder::rec(const std::string& what, A... args) {
    std::ostringstream s;
    s << what;
    ((s << ' ' << args), ...);
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back(s.str());
    return result;
}

void Served::start(uint16_t port) {
    server = std::make_unique<rpc::Server>();
    server->Register(vanerpc::Interface(), vanerpc::OpCount,
                     [this](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                         return vanerpc::Dispatch(recorder, op, in, out);
                     });
    ok = server->Listen(port) && server->Start();
    number = int(server->Port()) - 5440;
}

int Recorder::Init(int d, int h, int s, int f) {
    return rec("init", d, h, s, f);
}

void Recorder::Locate(Object k, int o, const float p[6]) {
    rec(std::string("locate ") + kindName(k), o, p[0], p[1], p[2], p[3], p[4], p[5]);
}

void Recorder::LocateEx(Object k, int o, std::span<const uint8_t> r) {
    int32_t first = 0;
    if (r.size() >= 4) std::memcpy(&first, r.data(), 4);
    rec(std::string("locate_ex ") + kindName(k), o, r.size(), first);
}

void Recorder::UpdateAudio() {
    rec("update_audio");
}

int Recorder::Close(int d, int h) {
    return rec("close", d, h);
}

void Recorder::CloseAll() {
    rec("close_all");
}

int Recorder::HoldAudio(int f) {
    return rec("hold_audio", f);
}

int Recorder::TestAvane(int h) {
    return rec("test_avane", h);
}

int Recorder::ResetAvane(int h) {
    return rec("reset_avane", h);
}

int Recorder::Define(Object k, int o, int t, int c, const std::vector<uint8_t>* v) {
    return rec(std::string("define ") + kindName(k), o, t, c, v ? hex(*v) : "-");
}

int Recorder::Query(Object k, int o, int t, int c, std::vector<uint8_t>* out) {
    int r =
        rec(std::string("query ") + kindName(k), o, t, c, out ? std::to_string(out->size()) : "-");
    if (out)
        std::copy_n(queryAnswer.begin(), std::min(queryAnswer.size(), out->size()), out->begin());
    return r;
}

void Recorder::AmplfySource(int s, float g) {
    rec("amplfy_source", s, g);
}

int Recorder::SelectSource(int s, int c) {
    return rec("select_source", s, c);
}

int Recorder::PmeterSource(int s, float* level) {
    *level = -6.5f;
    return rec("pmeter_source", s);
}

int Recorder::SetRelPos(int a, int b, float x, float y, float z) {
    return rec("set_rel_pos", a, b, x, y, z);
}

int Recorder::FetchValue(int w) {
    return rec("fetch_value", w);
}

int Recorder::FetchText(vanerpc::TextKind k, int i, size_t len, std::string& text) {
    text = "text of " + std::to_string(i) + " in a server of a long name";
    return rec("fetch_text", int(k), i, len);
}

int Recorder::OpenWave(const std::string& n, int mode, const uint8_t* d, vanerpc::HandleImage& h) {
    std::memcpy(h, image, sizeof image);
    return rec("open_wave", n, mode, d ? hex({d, d + 52}) : "-");
}

int Recorder::CloseWave(int w) {
    return rec("close_wave", w);
}

int Recorder::CtrlWave(int s, int w, int c, const int32_t* v, vanerpc::HandleImage& h) {
    std::memcpy(h, image, sizeof image);
    return rec("ctrl_wave", s, w, c, v ? std::to_string(*v) : "-");
}

int Recorder::WriteFileChunk(const std::string& n, int t, int o, const std::vector<uint8_t>& d) {
    return rec("write", n, t, o, hex(d));
}

int Recorder::QueryFile(const std::string& n, int mode, int o, uint32_t cap, uint32_t* size,
                        std::vector<uint8_t>& data) {
    *size = fileSize;
    data = fileData;
    return rec("query_file", n, mode, o, cap);
}

int Recorder::RenameFile(const std::string& a, int at, const std::string& b, int bt) {
    return rec("rename", a, at, b, bt);
}

int Recorder::RemoveFile(const std::string& n, int t) {
    return rec("remove", n, t);
}

void Recorder::UpdateDatabaseEntry(const std::string& n, int k) {
    rec("update_entry", n, k);
}

int Recorder::ServerDescription(int k, std::string& list, std::string& server,
                                std::string& revision) {
    list = "the list";
    server = "the server";
    revision = "rev 3";
    return rec("describe", k);
}

int Recorder::SetClock(int a, double t) {
    return rec("set_clock", a, t);
}

int Recorder::GetClock(int a, double* t) {
    *t = 12.25;
    return rec("get_clock", a);
}

int Recorder::SyncClock(int a, int b, double t) {
    return rec("sync_clock", a, b, t);
}

int Recorder::QueueEvents(int a, double t, int b) {
    return rec("queue_events", a, t, b);
}

int Recorder::SetEvents() {
    return rec("set_events");
}

int Recorder::ClearEvents(int a, double f, double t) {
    return rec("clear_events", a, f, t);
}

int Recorder::LoadEvents(int a, const std::string& f) {
    return rec("load_events", a, f);
}

int Recorder::SaveEvents(int a, const std::string& f) {
    return rec("save_events", a, f);
}

int Recorder::Execute(const vanerpc::ExecuteIn& in, vanerpc::ExecuteOut& out) {
    {
        std::lock_guard<std::mutex> l(m_);
        executeIn = in;
    }
    out = executeOut;
    return rec("execute", in.cls, in.command, in.text, in.reals.size(), in.ints.size());
}

} // namespace rpcfixture
