// QsaVaneRPC and its adapter against the interface served by the rpc runtime (a recording
// handler), against vkrenderd's procedure face, and against a server built on impacket.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "QsaVaneRPC.h"
#include "RecordingRelay.h"
#include "VaneRpcServer.h"
#include "rpc/Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

using vanerpc::Object;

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

// Records every call as a line of text and answers `result` (or what a hook says).
class Recorder : public vanerpc::Handler {
public:
    int result = 1;
    std::vector<uint8_t> queryAnswer; // bytes put into a query's buffer
    vanerpc::HandleImage image = {};
    vanerpc::ExecuteOut executeOut;
    vanerpc::ExecuteIn executeIn;
    uint32_t fileSize = 0;
    std::vector<uint8_t> fileData;

    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> l(m_);
        return calls_;
    }
    std::string Last() {
        std::lock_guard<std::mutex> l(m_);
        return calls_.empty() ? "" : calls_.back();
    }
    void Clear() {
        std::lock_guard<std::mutex> l(m_);
        calls_.clear();
    }

    int Init(int d, int h, int s, int f) override { return rec("init", d, h, s, f); }
    void Locate(Object k, int o, const float p[6]) override {
        rec(std::string("locate ") + kindName(k), o, p[0], p[1], p[2], p[3], p[4], p[5]);
    }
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
    int Define(Object k, int o, int t, int c, const std::vector<uint8_t>* v) override {
        return rec(std::string("define ") + kindName(k), o, t, c, v ? hex(*v) : "-");
    }
    int Query(Object k, int o, int t, int c, std::vector<uint8_t>* out) override {
        int r = rec(std::string("query ") + kindName(k), o, t, c,
                    out ? std::to_string(out->size()) : "-");
        if (out)
            std::copy_n(queryAnswer.begin(), std::min(queryAnswer.size(), out->size()),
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
    int FetchText(vanerpc::TextKind k, int i, size_t len, std::string& text) override {
        text = "text of " + std::to_string(i) + " in a server of a long name";
        return rec("fetch_text", int(k), i, len);
    }
    int OpenWave(const std::string& n, int mode, const uint8_t* d,
                 vanerpc::HandleImage& h) override {
        std::memcpy(h, image, sizeof image);
        return rec("open_wave", n, mode, d ? hex({d, d + 52}) : "-");
    }
    int CloseWave(int w) override { return rec("close_wave", w); }
    int CtrlWave(int s, int w, int c, const int32_t* v, vanerpc::HandleImage& h) override {
        std::memcpy(h, image, sizeof image);
        return rec("ctrl_wave", s, w, c, v ? std::to_string(*v) : "-");
    }
    int WriteFileChunk(const std::string& n, int t, int o, const std::vector<uint8_t>& d) override {
        return rec("write", n, t, o, hex(d));
    }
    int QueryFile(const std::string& n, int mode, int o, uint32_t cap, uint32_t* size,
                  std::vector<uint8_t>& data) override {
        *size = fileSize;
        data = fileData;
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
    int Execute(const vanerpc::ExecuteIn& in, vanerpc::ExecuteOut& out) override {
        {
            std::lock_guard<std::mutex> l(m_);
            executeIn = in;
        }
        out = executeOut;
        return rec("execute", in.cls, in.command, in.text, in.reals.size(), in.ints.size());
    }

private:
    template <class... A> int rec(const std::string& what, A... args) {
        std::ostringstream s;
        s << what;
        ((s << ' ' << args), ...);
        std::lock_guard<std::mutex> l(m_);
        calls_.push_back(s.str());
        return result;
    }
    std::mutex m_;
    std::vector<std::string> calls_;
};

// A recording server on a free port, and the number n that reaches it (5440 + n).
struct Served {
    Served() { start(0); }
    void start(uint16_t port) {
        server = std::make_unique<rpc::Server>();
        server->Register(
            vanerpc::Interface(), vanerpc::OpCount,
            [this](uint16_t op, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
                return vanerpc::Dispatch(recorder, op, in, out);
            });
        ok = server->Listen(port) && server->Start();
        number = int(server->Port()) - 5440;
    }
    Recorder recorder;
    std::unique_ptr<rpc::Server> server;
    bool ok = false;
    int number = 0;
};

class RpcTransport : public ::testing::Test {
protected:
    RpcTransport() : rpc("127.0.0.1", served.number, [this] { return now; }) {}
    Served served;
    int64_t now = 1000;
    QsaVaneRPC rpc;
    Recorder& rec() { return served.recorder; }
};

} // namespace

TEST_F(RpcTransport, OperationsReachTheirProcedures) {
    ASSERT_TRUE(served.ok);
    const float pose[6] = {1, 2, 3, 4, 5, 6};
    float level = 0;
    double clock = 0;
    const unsigned char bytes[3] = {1, 2, 255};
    struct Case {
        std::function<int()> call;
        int result;
        const char* record; // null: no procedure call
    } cases[] = {
        {[&] { return rpc.init(12, 0, 4, 0); }, 7, "init 12 0 4 0"},
        {[&] { return rpc.locate_head(1, pose); }, 1, "locate head 1 1 2 3 4 5 6"},
        {[&] { return rpc.locate_source(2, pose); }, 1, "locate source 2 1 2 3 4 5 6"},
        {[&] { return rpc.update_audio(); }, 1, "update_audio"},
        {[&] { return rpc.close(-1, -1); }, 7, "close -1 -1"},
        {[&] { return rpc.hold_audio(3); }, 7, "hold_audio 3"},
        {[&] { return rpc.amplfy_source(4, -3.5f); }, 1, "amplfy_source 4 -3.5"},
        {[&] { return rpc.select_source(4, 9); }, 7, "select_source 4 9"},
        {[&] { return (rpc.close_all(), 0); }, 0, "close_all"},
        {[&] { return rpc.fetch_value(5); }, 7, "fetch_value 5"},
        {[&] { return rpc.test_avane(2); }, 7, "test_avane 2"},
        {[&] { return rpc.reset_avane(2); }, 7, "reset_avane 2"},
        {[&] { return rpc.set_rel_pos(1, 2, 0.5f, 1.5f, 2.5f); }, 7, "set_rel_pos 1 2 0.5 1.5 2.5"},
        {[&] { return rpc.pmeter_source(3, &level); }, 7, "pmeter_source 3"},
        {[&] { return rpc.set_clock(1, 2.5); }, 7, "set_clock 1 2.5"},
        {[&] { return rpc.get_clock(1, &clock); }, 7, "get_clock 1"},
        {[&] { return rpc.sync_clock(1, 2, 3.5); }, 7, "sync_clock 1 2 3.5"},
        {[&] { return rpc.queue_events(1, 4.5, 2); }, 7, "queue_events 1 4.5 2"},
        {[&] { return rpc.set_events(); }, 7, "set_events"},
        {[&] { return rpc.clear_events(1, 0.5, 9.5); }, 7, "clear_events 1 0.5 9.5"},
        {[&] { return rpc.load_events(1, "seq.evl"); }, 7, "load_events 1 seq.evl"},
        {[&] { return rpc.save_events(1, "out.evl"); }, 7, "save_events 1 out.evl"},
        {[&] { return rpc.WriteFileChunk("a.wav", 2, 100, 3, bytes); }, 7,
         "write a.wav 2 100 0102ff"},
        {[&] { return rpc.RenameFile("a", 1, "b", 2); }, 7, "rename a 1 b 2"},
        {[&] { return rpc.RemoveFile("a", 1); }, 7, "remove a 1"},
        {[&] { return (rpc.UpdateDatabaseEntry("x", 3), 0); }, 0, "update_entry x 3"},
        // answered here, never sent
        {[&] { return rpc.direct_source(1, 0, 0); }, -1408, nullptr},
        {[&] { return rpc.get_polar(1, 2, 3); }, -1413, nullptr},
        {[&] { return rpc.send_midi(1, bytes); }, -1430, nullptr},
        {[&] { return rpc.set_midi(1, 2, "x"); }, -1431, nullptr},
        {[&] { return rpc.msg_midi(1, 2, 3, 4, 5); }, -1432, nullptr},
        {[&] { return rpc.define_dplr(1, 2, 0); }, -1459, nullptr},
        {[&] { return rpc.set_dplr(1, 0); }, -1460, nullptr},
        {[&] { return rpc.WriteFileChunk("a", 1, 0, 3, nullptr); }, 5, nullptr},
        // a null reference cannot be marshalled: the call fails before it is made
        {[&] { return rpc.locate_head(1, nullptr); }, -1499, nullptr},
        {[&] { return rpc.load_events(1, nullptr); }, -1499, nullptr},
        {[&] { return rpc.RemoveFile(nullptr, 1); }, 8, nullptr},
    };
    rec().result = 7;
    for (auto& c : cases) {
        rec().Clear();
        EXPECT_EQ(c.call(), c.result) << (c.record ? c.record : "");
        auto calls = rec().Calls();
        if (c.record) {
            ASSERT_EQ(calls.size(), 1u) << c.record;
            EXPECT_EQ(calls[0], c.record);
        } else {
            EXPECT_TRUE(calls.empty()) << calls[0];
        }
    }
    EXPECT_EQ(level, -6.5f);
    EXPECT_EQ(clock, 12.25);
}

TEST_F(RpcTransport, AdapterChecksAndConversions) {
    ASSERT_TRUE(served.ok);
    int seven = 7, three = 300;
    float f[4] = {1, 2, 3, 4};
    struct Case {
        std::function<int()> call;
        int result;
        const char* record;
    } cases[] = {
        {[&] { return rpc.define_head(0, 10, 1, &seven); }, 1, "define head 0 10 7 -"},
        {[&] { return rpc.define_head(0, 10, 1, nullptr); }, 1, "define head 0 10 1 -"},
        {[&] { return rpc.define_head(0, 3, 5, f); }, -3, nullptr},
        {[&] { return rpc.define_head(0, 3, 4, f); }, 1,
         "define head 0 3 4 0000803f000000400000404000008040"},
        {[&] { return rpc.define_head(0, 5, -1, nullptr); }, 1, nullptr},
        {[&] { return rpc.define_head(0, 5, 1, nullptr); }, 1, "define head 0 5 1 -"},
        {[&] { return rpc.define_head(0, 19, 1, (void*)"ab"); }, 1, "define head 0 19 1 616200"},
        {[&] { return rpc.define_head(0, 0, 2, f); }, -3, nullptr},
        {[&] { return rpc.define_head(0, 31, 1, f); }, -1, nullptr},
        {[&] { return rpc.define_source(2, 1, 12, nullptr); }, 1, "define source 2 2 12 -"},
        {[&] { return rpc.define_source(2, 3, -1, nullptr); }, 1, "define source 2 4 0 -"},
        {[&] { return rpc.define_source(2, 23, 1, f); }, 0, nullptr},
        {[&] { return rpc.define_source(2, 7, 0, nullptr); }, 1, "define source 2 7 0 -"},
        {[&] { return rpc.define_source(2, 7, 1, nullptr); }, -3, nullptr},
        {[&] { return rpc.define_source(2, 9, 1, &seven); }, 1, "define source 2 9 7 -"},
        {[&] { return rpc.define_router(1, 0, 300, nullptr); }, 1, "define router 1 2 1 2c010000"},
        {[&] { return rpc.define_router(1, 0, 30, &three); }, 1, "define router 1 0 30 -"},
        {[&] { return rpc.define_router(1, 4, 1, &three); }, 1, "define router 1 4 1 2c010000"},
        {[&] { return rpc.define_medium(1, 0, 1, f); }, -3, nullptr},
        {[&] { return rpc.define_medium(0, 0, 0, nullptr); }, 1, "define medium 0 0 0 -"},
        {[&] { return rpc.define_medium(0, 0, 1, f); }, 1, "define medium 0 0 1 0000803f"},
        {[&] { return rpc.query_system(0, 9, 1, f); }, -9, nullptr},
        {[&] { return rpc.query_system(0, 7, 1, f); }, -3, nullptr},
        {[&] { return rpc.query_system(0, 2, 0, nullptr); }, 1, "query system 0 2 0 -"},
        {[&] { return rpc.query_head(0, 25, 1, f); }, -9, nullptr},
        {[&] { return rpc.query_head(0, 26, 1, f); }, -2, nullptr},
        {[&] { return rpc.query_head(0, 7, 3, nullptr); }, 1, "query head 0 7 3 -"},
        {[&] { return rpc.query_source(0, 0, 1, f); }, -3, nullptr},
        {[&] { return rpc.ctrl_wave(0, nullptr, 7, nullptr); }, 1, "ctrl_wave 0 -1 7 -"},
        {[&] { return rpc.ctrl_wave(0, nullptr, 4, nullptr); }, -1, nullptr},
        {[&] { return rpc.ctrl_wave(0, nullptr, 1, nullptr); }, -2, nullptr},
    };
    for (auto& c : cases) {
        rec().Clear();
        EXPECT_EQ(c.call(), c.result) << (c.record ? c.record : "");
        auto calls = rec().Calls();
        if (c.record) {
            ASSERT_EQ(calls.size(), 1u) << c.record;
            EXPECT_EQ(calls[0], c.record);
        } else {
            EXPECT_TRUE(calls.empty()) << calls[0];
        }
    }

    // the limit of source property 3 is read from head property 22 first
    rec().Clear();
    rec().queryAnswer = {3, 0, 0, 0};
    EXPECT_EQ(rpc.define_source(1, 3, 3, f), 1);
    EXPECT_EQ(rec().Calls(),
              (std::vector<std::string>{"query head 0 22 1 4",
                                        "define source 1 3 3 0000803f0000004000004040"}));
    rec().queryAnswer.clear();
    EXPECT_EQ(rpc.define_source(1, 3, 3, f), -2); // the limit stays 2 when nothing comes back
}

TEST_F(RpcTransport, QueriesCopyBackWhatTheServerFilled) {
    ASSERT_TRUE(served.ok);
    rec().queryAnswer.assign(400, 0xAB);
    float out[100];
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(rpc.query_head(0, 0, 100, out), 1);
    EXPECT_EQ(rec().Last(), "query head 0 0 100 256"); // cut to 256 bytes
    uint8_t* b = reinterpret_cast<uint8_t*>(out);
    EXPECT_EQ(b[255], 0xAB);
    EXPECT_EQ(b[256], 0); // nothing past the cut

    std::memset(out, 0, sizeof out);
    rec().result = 0; // nothing is copied unless the result is above 0
    EXPECT_EQ(rpc.query_medium(0, 1, 2, out), 0);
    EXPECT_EQ(b[0], 0);

    int ints[100] = {};
    EXPECT_EQ(rpc.query_router(0, 1, 100, ints), 0);
    EXPECT_EQ(rec().Last(), "query router 0 1 100 400"); // the router's buffer is not cut
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ints)[399], 0xAB);
}

TEST_F(RpcTransport, WavesKeepTheirNameAndTheCallersWord) {
    ASSERT_TRUE(served.ok);
    QsaWaveHandle reply{};
    reply.real20 = 48000.0f;
    reply.user = 99; // never reaches the caller
    reply.setWaveNumber(42);
    std::memcpy(rec().image, &reply, 56);
    QsaWaveHandle* h = rpc.open_wave("drums.wav", 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(rec().Last(), "open_wave drums.wav 2 -");
    EXPECT_STREQ(h->name, "drums.wav");
    EXPECT_EQ(h->waveNumber(), 42);
    EXPECT_EQ(h->real20, 48000.0f);
    h->user = 5;
    char* name = h->name;
    int value = 3;
    reply.setWaveNumber(43);
    std::memcpy(rec().image, &reply, 56);
    EXPECT_EQ(rpc.ctrl_wave(1, h, 1, &value), 1);
    EXPECT_EQ(rec().Last(), "ctrl_wave 1 42 1 3");
    EXPECT_EQ(h->user, 5);
    EXPECT_EQ(h->name, name);
    EXPECT_EQ(h->waveNumber(), 43);
    EXPECT_EQ(rpc.close_wave(h), 1);
    EXPECT_EQ(rec().Last(), "close_wave 43");

    QsaWaveOpenDesc desc{};
    desc.channel = 1;
    rec().Clear();
    EXPECT_EQ(rpc.open_wave_ex("a.wav", &desc, 40), nullptr);
    EXPECT_TRUE(rec().Calls().empty());
    h = rpc.open_wave_ex("a.wav", &desc, 60); // sizes above 52 go as 52
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(rec().Last().substr(0, 24), "open_wave a.wav 0 010000");
    rpc.close_wave(h);
    rec().result = 0;
    EXPECT_EQ(rpc.open_wave("missing.wav", 0), nullptr);
}

TEST_F(RpcTransport, TextsFilesDescriptionsAndExecute) {
    ASSERT_TRUE(served.ok);
    char buf[64];
    EXPECT_EQ(rpc.fetch_message(1000, buf, 12), 1);
    EXPECT_STREQ(buf, "text of 100"); // cut to the buffer
    EXPECT_EQ(rec().Last(), "fetch_text 0 1000 12");
    EXPECT_EQ(rpc.fetch_error(3, buf, sizeof buf), 1);
    EXPECT_EQ(rec().Last(), "fetch_text 1 3 64");
    EXPECT_EQ(rpc.fetch_version(2, buf, 20), 1);
    EXPECT_EQ(rec().Last(), "fetch_text 2 2 20");
    rec().Clear();
    EXPECT_EQ(rpc.fetch_version(1, buf, 20), 1);
    EXPECT_STREQ(buf, "VkClient RPC v2.800");
    EXPECT_EQ(rpc.fetch_version(1, buf, 15), 1);
    EXPECT_STREQ(buf, "RPC v2.800");
    EXPECT_EQ(rpc.fetch_version(0, buf, 10), 1);
    EXPECT_STREQ(buf, "2.800");
    EXPECT_EQ(rpc.fetch_version(1, nullptr, 10), -1);
    EXPECT_EQ(rpc.fetch_version(3, buf, 0), -2);
    EXPECT_TRUE(rec().Calls().empty());

    QsaServerDescription d{};
    EXPECT_TRUE(rpc.ServerDescription(4, &d));
    EXPECT_STREQ(d.list, "the list");
    EXPECT_STREQ(d.server, "the server");
    EXPECT_STREQ(d.revision, "rev 3");
    EXPECT_TRUE(rpc.GetServerText(4, buf, sizeof buf));
    EXPECT_STREQ(buf, "rev 3");
    QsaConnectionDescription c{};
    EXPECT_TRUE(rpc.ConnectionDescription(&c));
    EXPECT_STREQ(c.address, "127.0.0.1");
    EXPECT_EQ(std::string(c.transport), "RPC" + std::to_string(served.number));
    EXPECT_EQ(std::string(rpc.TransportName()),
              "RPC@127.0.0.1$" + std::to_string(served.number + 5440));

    rec().fileSize = 5;
    rec().fileData = {'h', 'e', 'l', 'l', 'o'};
    unsigned char file[16] = {};
    unsigned size = sizeof file;
    EXPECT_EQ(rpc.QueryFile("list.txt", 2, 10, &size, file), 1);
    EXPECT_EQ(rec().Last(), "query_file list.txt 2 10 16");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file)), "hello");
    rec().fileSize = 40; // larger than the room: the size comes back, the bytes do not
    rec().fileData.clear();
    size = 4;
    std::memset(file, 0, sizeof file);
    EXPECT_EQ(rpc.QueryFile("list.txt", 2, 0, &size, file), 1);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(file[0], 0);
    EXPECT_EQ(rpc.QueryFile("list.txt", 2, 0, &size, nullptr), 4);

    // the parameter calls of the shared bodies travel as Execute
    rec().executeOut.ints = {17};
    int v = 0;
    EXPECT_TRUE(rpc.GetInt(rpc.MakeAddress2(3), 9, &v));
    EXPECT_EQ(v, 17);
    EXPECT_EQ(rec().executeIn.kind, 2);
    EXPECT_EQ(rec().executeIn.values[0], 3);
    EXPECT_EQ(rec().executeIn.command, 9);
    EXPECT_EQ(rec().executeIn.intCapacity, 1);
    rec().executeOut = {};
    rec().executeOut.textLength = 6;
    rec().executeOut.text = std::string("abcdef\0", 7);
    rec().executeOut.reals = {0.5, 1.5};
    char text[16] = {};
    double reals[4] = {};
    int textLength = 0, realCount = 0;
    const double realsIn[3] = {1, 2, 3};
    ServerAddress a1 = rpc.MakeAddress1();
    EXPECT_TRUE(rpc.Execute(&a1, 4, 5, true, "in text", realsIn, 3, nullptr, 0, text, sizeof text,
                            &textLength, reals, 4, &realCount, nullptr, 8, nullptr));
    EXPECT_EQ(rec().Last(), "execute 4 5 in text 3 0");
    EXPECT_STREQ(text, "abcdef");
    EXPECT_EQ(textLength, 6);
    EXPECT_EQ(realCount, 2);
    EXPECT_EQ(reals[1], 1.5);
    // a text length beyond the caller's room, or below zero, never reaches the caller
    for (int claimed : {1000, -5}) {
        rec().executeOut.textLength = claimed;
        textLength = 0;
        EXPECT_TRUE(rpc.Execute(&a1, 4, 5, true, nullptr, nullptr, 0, nullptr, 0, text, sizeof text,
                                &textLength, nullptr, 0, nullptr, nullptr, 0, nullptr));
        EXPECT_GE(textLength, 0) << claimed;
        EXPECT_LE(textLength, int(sizeof text)) << claimed;
    }
    rec().result = 0;
    EXPECT_FALSE(rpc.Execute(&a1, 4, 5, true, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                             nullptr, 0, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(rec().Last(), "execute 4 5  0 0");
}

TEST_F(RpcTransport, ExtendedPosesSendExactlyTheRecord) {
    ASSERT_TRUE(served.ok);
    QsaPoseEx pose{};
    pose.size = kQsaPoseExSize;
    EXPECT_EQ(rpc.locate_head_ex(1, &pose), 1);
    EXPECT_EQ(rec().Last(), "locate_ex head 1 168 168");
    EXPECT_EQ(rpc.locate_source_ex(2, &pose), 1);
    EXPECT_EQ(rec().Last(), "locate_ex source 2 168 168");
    rec().Clear();
    for (int32_t size : {20000, 10000, 100, 0}) {
        pose.size = size;
        EXPECT_EQ(rpc.locate_head_ex(1, &pose), 0) << size;
    }
    EXPECT_EQ(rpc.locate_source_ex(1, nullptr), 0);
    EXPECT_TRUE(rec().Calls().empty());
}

TEST_F(RpcTransport, AnAbsentServerBacksOffForTwoSeconds) {
    ASSERT_TRUE(served.ok);
    uint16_t port = served.server->Port();
    served.server.reset(); // nobody listens now
    EXPECT_EQ(rpc.init(12, 0, 4, 0), -1499);
    served.start(port); // back, but the transport does not try within two seconds
    ASSERT_TRUE(served.ok);
    now += 2;
    EXPECT_EQ(rpc.init(12, 0, 4, 0), -1401);
    EXPECT_EQ(rpc.open_wave("a.wav", 0), nullptr);
    char buf[32];
    EXPECT_EQ(rpc.fetch_message(1, buf, sizeof buf), 0);
    unsigned size = sizeof buf;
    EXPECT_EQ(rpc.QueryFile("x", 2, 0, &size, reinterpret_cast<unsigned char*>(buf)), 8);
    EXPECT_EQ(rpc.WriteFileChunk("x", 2, 0, 1, reinterpret_cast<unsigned char*>(buf)), 8);
    EXPECT_FALSE(rpc.ServerDescription(0, nullptr));
    EXPECT_EQ(rpc.locate_head(0, nullptr), -1406);
    EXPECT_EQ(rpc.define_head(0, 10, 1, nullptr), -1441);
    EXPECT_EQ(rpc.query_system(0, 2, 0, nullptr), -1457);
    EXPECT_EQ(rpc.fetch_version(2, buf, sizeof buf), 0);
    EXPECT_EQ(rpc.fetch_version(1, buf, sizeof buf), 1); // answered here
    rpc.close_all();
    EXPECT_TRUE(served.recorder.Calls().empty());
    now += 1; // more than two seconds after the failure
    EXPECT_EQ(rpc.init(12, 0, 4, 0), 1);
    EXPECT_EQ(served.recorder.Calls(), std::vector<std::string>{"init 12 0 4 0"});
}

TEST_F(RpcTransport, ThreadsShareOneTransport) {
    ASSERT_TRUE(served.ok);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            int ok = 0;
            for (int i = 0; i < 50; ++i) {
                char text[64];
                ok += rpc.init(1, t, 4, 0) == 1 && rpc.fetch_message(t, text, sizeof text) == 1 &&
                      std::string(text) ==
                          "text of " + std::to_string(t) + " in a server of a long name";
            }
            good += ok == 50;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 4);
    EXPECT_EQ(rec().Calls().size(), 400u);
}

TEST_F(RpcTransport, TsharkDecodesTheInterfacesTraffic) {
    ASSERT_TRUE(served.ok);
    rpctest::RecordingRelay relay(served.server->Port());
    {
        QsaVaneRPC through("127.0.0.1", int(relay.Port()) - 5440);
        EXPECT_EQ(through.init(12, 0, 4, 0), 1);
        std::vector<unsigned char> chunk(9000, 7); // a request of several fragments
        EXPECT_EQ(through.WriteFileChunk("big.wav", 0, 0, int(chunk.size()), chunk.data()), 1);
        char text[64];
        EXPECT_EQ(through.fetch_message(1000, text, sizeof text), 1);
    }
    auto chunks = relay.Stop();
    std::string path =
        ::testing::TempDir() + "vane_capture_" + std::to_string(::getpid()) + ".pcap";
    ASSERT_TRUE(rpctest::RecordingRelay::WritePcap(path, chunks, 5441));
    auto bad = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5441,dcerpc", "-Y",
                                   "_ws.malformed || _ws.expert.severity >= \"error\""});
    ASSERT_EQ(bad.exitCode, 0) << bad.err;
    EXPECT_EQ(bad.out, "");
    auto ops = vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5441,dcerpc", "-Y",
                                   "dcerpc.pkt_type == 0", "-T", "fields", "-e", "dcerpc.opnum",
                                   "-e", "dcerpc.cn_flags.last_frag"});
    ASSERT_EQ(ops.exitCode, 0) << ops.err;
    // opnum and last-fragment flag of every request PDU, in order (a frame may hold several)
    std::string opnums, lasts;
    for (const std::string& line : vktest::Lines(ops.out)) {
        size_t tab = line.find('\t');
        opnums += line.substr(0, tab) + ",";
        lasts += line.substr(tab + 1) + ",";
    }
    EXPECT_EQ(opnums, "0,28,28,18,") << ops.out; // init, the chunk in two fragments, a message
    EXPECT_EQ(lasts, "1,0,1,1,") << ops.out;
    auto bind =
        vktest::RunProcess({"tshark", "-n", "-r", path, "-d", "tcp.port==5441,dcerpc", "-Y",
                            "dcerpc.pkt_type == 11", "-T", "fields", "-e", "dcerpc.cn_bind_to_uuid",
                            "-e", "dcerpc.cn_bind_if_ver", "-e", "dcerpc.cn_bind_if_ver_minor"});
    EXPECT_EQ(bind.out, "572facd8-f245-4a09-bad6-9ebd8e3fb57f\t1\t1\n") << bind.err;
    ::unlink(path.c_str());
}

TEST(RpcTransportBinding, NoBindingFailsEveryCallWithoutBackingOff) {
    QsaVaneRPC rpc(nullptr, 70000); // endpoint 75440 is no TCP port
    EXPECT_FALSE(rpc.bound());
    EXPECT_STREQ(rpc.TransportName(), "RPC@127.0.0.1$75440");
    EXPECT_EQ(rpc.init(1, 0, 4, 0), -1499);
    EXPECT_EQ(rpc.init(1, 0, 4, 0), -1499);
    EXPECT_EQ(rpc.open_wave("a", 0), nullptr);
    QsaConnectionDescription c{};
    EXPECT_TRUE(rpc.ConnectionDescription(&c));
    EXPECT_STREQ(c.transport, "RPC70000");
    const char* text = rpc.ErrorText(-1499);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Connection error via Remote Procedure Call and function ID = 99.");
}

// vkrenderd's procedure face, on its fixed port inside this test's network namespace.
namespace {
struct Vkrenderd {
    Vkrenderd()
        : dir([] {
              char d[] = "/tmp/vkrpc-XXXXXX";
              return std::string(mkdtemp(d) ? d : "/tmp");
          }()),
          journal(dir + "/journal.jsonl"),
          process({vktest::BinDir() + "/vkrenderd", "--rpc", "1", "--journal", journal}) {
        ready = process.WaitForOutput("listening");
    }
    ~Vkrenderd() {
        process.Stop();
        vktest::RunProcess({"rm", "-rf", dir});
    }
    std::string dir, journal;
    vktest::BackgroundProcess process;
    bool ready = false;
};
} // namespace

TEST(RpcVkrenderd, InitThroughVkcall) {
    Vkrenderd s;
    ASSERT_TRUE(s.ready) << s.process.Err();
    auto r = vktest::RunProcess({vktest::BinDir() + "/vkcall", "init", "12", "0", "4", "0"},
                                {{"VANECOM", "RPC@127.0.0.1$1"}});
    EXPECT_EQ(r.out, "4\n") << r.err;
    EXPECT_EQ(vktest::WaitForFileLine(s.journal, "init"),
              R"({"face":"rpc","op":"init","opnum":0})");
    r = vktest::RunProcess({vktest::BinDir() + "/vkcall", "init", "12", "0", "4", "0"},
                           {{"VANECOM", "RPC@127.0.0.1$2"}});
    EXPECT_EQ(r.out, "-1499\n") << r.err; // nobody on 5442
}

TEST(RpcVkrenderd, SharesTheSceneWithTheMessageFace) {
    Vkrenderd s;
    ASSERT_TRUE(s.ready) << s.process.Err();
    QsaVaneRPC rpc("127.0.0.1", 1);
    EXPECT_EQ(rpc.init(12, 0, 4, 0), 4);
    float gain[1] = {0.25f};
    EXPECT_EQ(rpc.define_head(0, 0, 1, gain), 1);
    float back[1] = {0};
    EXPECT_EQ(rpc.query_head(0, 0, 1, back), 1);
    EXPECT_EQ(back[0], 0.25f);
    EXPECT_EQ(rpc.define_head(0, 19, 1, (void*)"kemar"), 1);
    char name[32] = {};
    EXPECT_EQ(rpc.query_head(0, 14, sizeof name, name), 0); // never defined
    EXPECT_EQ(rpc.query_head(0, 5, sizeof name, name), 0);
    float version = 0;
    EXPECT_EQ(rpc.query_system(0, 1, 1, &version), 1);
    EXPECT_EQ(version, 2.0f);
    char text[64];
    EXPECT_EQ(rpc.fetch_message(1000, text, sizeof text), 1);
    EXPECT_STREQ(text, "vkrenderd");
    EXPECT_EQ(rpc.fetch_version(2, text, sizeof text), 1);
    EXPECT_STREQ(text, "Velkor3D Server v2.000");
    QsaServerDescription d{};
    EXPECT_TRUE(rpc.ServerDescription(0, &d));
    EXPECT_STREQ(d.server, "vkrenderd");
    // parameters and waves go through the server's shared calls
    ServerAddress a4 = rpc.MakeAddress4(0);
    EXPECT_TRUE(rpc.SetInt(a4, 3, 9));
    int got = 0;
    EXPECT_TRUE(rpc.GetInt(a4, 3, &got));
    EXPECT_EQ(got, 9);
    EXPECT_EQ(rpc.open_wave("drums.wav", 1), nullptr); // not in the store
    QsaWaveHandle* h = rpc.open_wave("test\\sine440.wav", 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->real20, 48000.0f);
    int32_t wave = h->waveNumber();
    EXPECT_GT(wave, 0);
    EXPECT_EQ(rpc.ctrl_wave(0, h, 7, nullptr), 1);
    EXPECT_EQ(h->waveNumber(), wave);
    EXPECT_EQ(rpc.close_wave(h), 1);
    // the message face sees what the procedure face defined
    auto r = vktest::RunProcess({vktest::BinDir() + "/vkcall", "query_head", "0", "0", "1", "f"},
                                {{"VANECOM", "TCP@127.0.0.1$1"}});
    EXPECT_EQ(r.out, "1\n0.25\n") << r.err;
    r = vktest::RunProcess({vktest::BinDir() + "/vkcall", "GetInt", "4:0", "3"},
                           {{"VANECOM", "TCP@127.0.0.1$1"}});
    EXPECT_EQ(r.out, "1\n9\n") << r.err;
}

TEST(RpcImpacket, TransportCallsAServerBuiltOnImpacket) {
    vktest::BackgroundProcess py(
        {"/usr/bin/python3", std::string(RPC_INTEROP_DIR) + "/impacket_vane_server.py"});
    ASSERT_TRUE(py.WaitForOutput("port ")) << py.Err();
    int port = std::atoi(py.Out().substr(py.Out().find("port ") + 5).c_str());
    ASSERT_GT(port, 0);
    QsaVaneRPC rpc("127.0.0.1", port - 5440);
    EXPECT_EQ(rpc.init(12, 0, 4, 0), 4);
    ASSERT_TRUE(py.WaitForOutput("init 12 0 4 0"));
    char text[40];
    EXPECT_EQ(rpc.fetch_version(2, text, sizeof text), 1);
    EXPECT_STREQ(text, "impacket server");
    float f[2] = {0.5f, -1};
    EXPECT_EQ(rpc.define_head(3, 3, 2, f), 1);
    ASSERT_TRUE(py.WaitForOutput("define_head 3 3 2 8 0000003f000080bf"));
    QsaWaveHandle* h = rpc.open_wave("voice.wav", 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->waveNumber(), 7);
    EXPECT_EQ(h->real20, 44100.0f);
    EXPECT_STREQ(h->name, "voice.wav");
    ASSERT_TRUE(py.WaitForOutput("open_wave voice.wav 1"));
    delete[] h->name; // close_wave is not served there
    delete h;
    float values[3] = {};
    EXPECT_EQ(rpc.query_head(0, 0, 3, values), 1);
    EXPECT_EQ(values[2], 3.5f);
    ASSERT_TRUE(py.WaitForOutput("query_head 0 0 3 12"));
    QsaPoseEx pose{};
    pose.size = kQsaPoseExSize;
    EXPECT_EQ(rpc.locate_head_ex(2, &pose), 1);
    ASSERT_TRUE(py.WaitForOutput("locate_head_ex 2 168 168 168"));
    QsaServerDescription d{};
    EXPECT_TRUE(rpc.ServerDescription(5, &d));
    EXPECT_STREQ(d.list, "waves");
    EXPECT_STREQ(d.server, "impacket");
    EXPECT_STREQ(d.revision, "r7");
    EXPECT_EQ(rpc.test_avane(0), -1499); // impacket faults procedures it does not have
}

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
