// The wrapper library loaded with dlopen: its export list, and every export driven against an
// in-process engine whose connection writes down each call it receives.
#include "VELKORLIB.h"
#include "EngineConnection.h"
#include "ProcessRunner.h"
#include "QsaVaneSelectInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The exports by ordinal.
struct Export {
    // Used only in the failure message of the symbol check, since lookups go by name. The numbers
    // jump from 29 to 41 and from 48 to 51, so a position in the table is not an ordinal.
    int ordinal;
    const char* name;
};
// This has to match the library's dynamic symbols exactly: ExportsExactlyTheTable compares both as
// sets. A new export needs a row here and a higher count in that test.
constexpr Export kExports[] = {
    {1, "dll_qsa_init"},
    {2, "dll_qsa_update_audio"},
    {3, "dll_qsa_hold_audio"},
    {4, "dll_qsa_close"},
    {5, "dll_qsa_end"},
    {6, "dll_qsa_define_head"},
    {7, "dll_qsa_define_head_string"},
    {8, "dll_qsa_locate_head"},
    {9, "dll_qsa_select_source"},
    {10, "dll_qsa_direct_source"},
    {11, "dll_qsa_define_source"},
    {12, "dll_qsa_locate_source"},
    {13, "dll_qsa_amplfy_source"},
    {14, "dll_qsa_pmeter_source"},
    {15, "dll_qsa_define_medium"},
    {16, "dll_qsa_define_router"},
    {17, "dll_qsa_set_rel_pos"},
    {18, "dll_qsa_open_wave"},
    {19, "dll_qsa_ctrl_wave"},
    {20, "dll_qsa_close_wave"},
    {21, "dll_test_wavFt"},
    {22, "dll_qsa_locate_head_ex"},
    {23, "dll_qsa_locate_source_ex"},
    {24, "dll_qsa_query_system"},
    {25, "dll_qsa_query_head"},
    {26, "dll_qsa_query_source"},
    {27, "dll_qsa_query_medium"},
    {28, "dll_qsa_query_router"},
    {29, "dll_qsa_fetch_version"},
    {41, "dll_qsa_set_clock"},
    {42, "dll_qsa_get_clock"},
    {43, "dll_qsa_sync_clock"},
    {44, "dll_qsa_queue_events"},
    {45, "dll_qsa_set_events"},
    {46, "dll_qsa_clear_events"},
    {47, "dll_qsa_load_events"},
    {48, "dll_qsa_save_events"},
    {51, "dll_qsa_create_recorder"},
    {52, "dll_qsa_ctrl_recorder"},
    {53, "dll_qsa_save_recording"},
    {54, "dll_qsa_destroy_recorder"},
};

// Shared by dlopen, nm and readelf, so the file whose exports are called is the same one whose
// symbols and dependencies are listed.
std::string libraryPath() {
    return vktest::LibDir() + "/libVELKORLIB.so";
}

// The text that %p yields depends on the C library, so the log and the expected lines both have to
// go through this function to compare equal.
std::string str(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

// The engine, writing one line for every call that reaches it.
class RecordingEngine : public EngineConnection {
public:
    // Grows with each call until reached() clears it, so a test that reads it directly also sees
    // what came before.
    std::vector<std::string> calls;

    // Joins the operation and its arguments with single spaces: note("close", 16, 3) stores "close
    // 16 3". Numbers use the stream's default format of six significant digits, so a test argument
    // needing more digits would appear rounded in the log.
    template <class... A> void note(const char* op, const A&... args) {
        std::ostringstream s;
        s << op;
        ((s << ' ' << args), ...);
        calls.push_back(s.str());
    }
    // Reads exactly six floats, so a non-null pointer must have that many behind it. The commas
    // keep a pose together as one field of the line, as in "1.25,-2.5,3.75,91,-12,7".
    static std::string pose(const float* p) {
        if (!p) return "null";
        std::ostringstream s;
        for (int i = 0; i < 6; ++i) s << (i ? "," : "") << p[i];
        return s.str();
    }

    // The line is written before the base engine is asked, so a call it refuses is still logged.
    // The base then does the real work, which lets later queries find what was set; most overrides
    // here follow this pattern.
    int init(int d, int h, int s, int f) override {
        note("init", d, h, s, f);
        return EngineConnection::init(d, h, s, f);
    }
    int update_audio() override {
        note("update_audio");
        return EngineConnection::update_audio();
    }
    int hold_audio(int f) override {
        note("hold_audio", f);
        return EngineConnection::hold_audio(f);
    }
    // dll_qsa_end arrives here as well, as close(-1, -1), so only the arguments tell the two
    // exports apart in the log.
    int close(int d, int h) override {
        note("close", d, h);
        return EngineConnection::close(d, h);
    }
    // Logs the address and not the data: an equal address shows that the wrapper handed on the
    // caller's own buffer and not a copy.
    int define_head(int h, int t, int c, void* v) override {
        note("define_head", h, t, c, str(v));
        return EngineConnection::define_head(h, t, c, v);
    }
    // Here the six numbers are logged instead of the address, so the test checks the contents of
    // the pose that arrived.
    int locate_head(int h, const float* p) override {
        note("locate_head", h, pose(p));
        return EngineConnection::locate_head(h, p);
    }
    int select_source(int s, int c) override {
        note("select_source", s, c);
        return EngineConnection::select_source(s, c);
    }
    int direct_source(int s, float a, float b) override {
        note("direct_source", s, a, b);
        return EngineConnection::direct_source(s, a, b);
    }
    int define_source(int s, int t, int c, void* v) override {
        note("define_source", s, t, c, str(v));
        return EngineConnection::define_source(s, t, c, v);
    }
    int locate_source(int s, const float* p) override {
        note("locate_source", s, pose(p));
        return EngineConnection::locate_source(s, p);
    }
    int amplfy_source(int s, float g) override {
        note("amplfy_source", s, g);
        return EngineConnection::amplfy_source(s, g);
    }
    int pmeter_source(int s, float* l) override {
        note("pmeter_source", s, str(l));
        return EngineConnection::pmeter_source(s, l);
    }
    int define_medium(int m, int t, int c, void* v) override {
        note("define_medium", m, t, c, str(v));
        return EngineConnection::define_medium(m, t, c, v);
    }
    int define_router(int r, int t, int c, void* v) override {
        note("define_router", r, t, c, str(v));
        return EngineConnection::define_router(r, t, c, v);
    }
    // The base engine is not asked. The fixed 7 only has to come back out of the export, which
    // shows that the wrapper returns the engine's result.
    int set_rel_pos(int a, int b, float x, float y, float z) override {
        note("set_rel_pos", a, b, x, y, z);
        return 7;
    }
    int query_head(int h, int t, int c, void* o) override {
        note("query_head", h, t, c, str(o));
        return EngineConnection::query_head(h, t, c, o);
    }
    int query_source(int s, int t, int c, void* o) override {
        note("query_source", s, t, c, str(o));
        return EngineConnection::query_source(s, t, c, o);
    }
    int query_medium(int m, int t, int c, void* o) override {
        note("query_medium", m, t, c, str(o));
        return EngineConnection::query_medium(m, t, c, o);
    }
    int query_router(int r, int t, int c, void* o) override {
        note("query_router", r, t, c, str(o));
        return EngineConnection::query_router(r, t, c, o);
    }
    int query_system(int s, int t, int c, void* o) override {
        note("query_system", s, t, c, str(o));
        return EngineConnection::query_system(s, t, c, o);
    }
    int fetch_version(int id, char* b, int l) override {
        note("fetch_version", id, str(b), l);
        return EngineConnection::fetch_version(id, b, l);
    }
    // Streaming a null char pointer is undefined behaviour, so a null name is replaced by a word
    // before it is logged.
    QsaWaveHandle* open_wave(const char* n, int m) override {
        note("open_wave", n ? n : "null", m);
        return EngineConnection::open_wave(n, m);
    }
    // Logs the number behind v, or "null" without one. The Waves test relies on this to see
    // whether the wrapper passed the value pointer on or dropped it.
    int ctrl_wave(int s, QsaWaveHandle* w, int c, const int* v) override {
        note("ctrl_wave", s, str(w), c, v ? std::to_string(*v) : "null");
        return EngineConnection::ctrl_wave(s, w, c, v);
    }
    int close_wave(QsaWaveHandle* w) override {
        note("close_wave", str(w));
        return EngineConnection::close_wave(w);
    }
    int set_clock(int a, double t) override {
        note("set_clock", a, t);
        return EngineConnection::set_clock(a, t);
    }
    int get_clock(int a, double* o) override {
        note("get_clock", a, str(o));
        return EngineConnection::get_clock(a, o);
    }
    // This and the next five overrides answer 11 to 16 without calling the base. Since the six
    // values differ, an export wired to the wrong one of them is also caught by its return value.
    int sync_clock(int a, int b, double t) override {
        note("sync_clock", a, b, t);
        return 11;
    }
    int queue_events(int a, double t, int b) override {
        note("queue_events", a, t, b);
        return 12;
    }
    int set_events() override {
        note("set_events");
        return 13;
    }
    int clear_events(int a, double f, double t) override {
        note("clear_events", a, f, t);
        return 14;
    }
    int load_events(int a, const char* f) override {
        note("load_events", a, f ? f : "null");
        return 15;
    }
    int save_events(int a, const char* f) override {
        note("save_events", a, f ? f : "null");
        return 16;
    }
    // Only the address is logged, so the fields of the extended pose are not compared, unlike the
    // six floats of locate_head.
    int locate_head_ex(int h, const QsaPoseEx* p) override {
        note("locate_head_ex", h, str(p));
        return EngineConnection::locate_head_ex(h, p);
    }
    int locate_source_ex(int s, const QsaPoseEx* p) override {
        note("locate_source_ex", s, str(p));
        return EngineConnection::locate_source_ex(s, p);
    }
    int create_recorder(const int* c, int* id) override {
        note("create_recorder", str(c), str(id));
        return EngineConnection::create_recorder(c, id);
    }
    int ctrl_recorder(int id, int c) override {
        note("ctrl_recorder", id, c);
        return EngineConnection::ctrl_recorder(id, c);
    }
    int save_recording(int id, const char* n) override {
        note("save_recording", id, n ? n : "null");
        return EngineConnection::save_recording(id, n);
    }
    int destroy_recorder(int id) override {
        note("destroy_recorder", id);
        return EngineConnection::destroy_recorder(id);
    }
};

class VelkorLib : public ::testing::Test {
protected:
    // RTLD_NOW resolves the library's function references here, so a missing one fails the load
    // and not some later call. RTLD_LOCAL keeps its symbols out of global lookup, and the tests
    // reach them through dlsym. If the load fails, the assertion leaves SetUp before the engine is
    // installed and the test body is skipped.
    void SetUp() override {
        lib = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        // The tests count on the exports going through this same global object, which is how their
        // calls end up in the recording engine.
        globalQsaVaneSelectInterface.UseExternalQVU(&engine);
    }
    // The global interface outlives the fixture, while the engine is a member of it. The selection
    // is therefore changed here, before the engine is destroyed, and before the library is
    // unloaded. TearDown also runs after a failed SetUp, hence the check on lib.
    void TearDown() override {
        globalQsaVaneSelectInterface.SelectNewInteface(QsaVaneSelectInterface::Undefined, nullptr,
                                                       0);
        if (lib) dlclose(lib);
    }
    // F is a plain function type such as int(int, float). The cast is unchecked, so it must match
    // the export's real signature. The expectation is not fatal: an unknown name fails the test
    // but still returns null.
    template <class F> F* fn(const char* name) {
        void* p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F*>(p);
    }
    // Calls one export and returns the one line the engine wrote for it.
    std::string reached(const std::function<void()>& call) {
        // Drops the lines of earlier calls, so the count below covers this call alone.
        engine.calls.clear();
        call();
        // None or several lines come back as a count, such as "calls: 0". That text equals no
        // expected row, so the mismatch shows in the failure message, and a test can also ask for
        // it on purpose.
        if (engine.calls.size() != 1) return "calls: " + std::to_string(engine.calls.size());
        return engine.calls[0];
    }

    void* lib = nullptr;
    // Each test gets a fresh fixture and so a fresh engine; nothing set by one test is seen by
    // another.
    RecordingEngine engine;
};

// Compares in both directions: a symbol that leaks out of the library fails the test just as a
// missing one does.
TEST_F(VelkorLib, ExportsExactlyTheTable) {
    auto r = vktest::RunProcess({"nm", "-D", "--defined-only", libraryPath()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> exported;
    for (const std::string& line : vktest::Lines(r.out)) {
        std::istringstream s(line);
        std::string address, kind, name;
        // A line of nm reads "address kind name", and the third word is kept. The --defined-only
        // option matters here, because an undefined symbol has no address and its columns would
        // shift.
        s >> address >> kind >> name;
        exported.insert(name);
    }
    std::set<std::string> table;
    for (const Export& e : kExports) table.insert(e.name);
    // A set swallows duplicates, so a name entered twice would go unnoticed without this count.
    EXPECT_EQ(table.size(), 41u);
    EXPECT_EQ(exported, table);
    for (const Export& e : kExports) EXPECT_NE(dlsym(lib, e.name), nullptr) << e.ordinal;
    // ordinals 6 and 7: one routine
    EXPECT_EQ(dlsym(lib, "dll_qsa_define_head"), dlsym(lib, "dll_qsa_define_head_string"));
}

// Holds the library to two dependencies: the client library must be there, and apart from it only
// the C library may be. A C++ runtime entry, for example, would fail the test.
TEST_F(VelkorLib, NeedsOnlyTheClientLibrary) {
    auto r = vktest::RunProcess({"readelf", "-d", libraryPath()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> needed;
    for (const std::string& line : vktest::Lines(r.out)) {
        auto open = line.find("(NEEDED)");
        if (open == std::string::npos) continue;
        // Takes the text between the brackets: "Shared library: [libc.so.6]" gives "libc.so.6".
        auto a = line.find('['), b = line.find(']');
        std::string name = line.substr(a + 1, b - a - 1);
        // sanitizer builds add their runtimes
        if (name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0 ||
            name.rfind("libtsan", 0) == 0)
            continue;
        needed.push_back(name);
    }
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libVkClient.so"), needed.end());
    for (const std::string& n : needed) EXPECT_TRUE(n == "libVkClient.so" || n == "libc.so.6") << n;
}

// Each row pairs the line the engine should log with a lambda that makes the call and often checks
// its result. Row order matters: properties and the clock are set before they are queried, and the
// values read back are checked after the last row.
TEST_F(VelkorLib, EachExportReachesTheServerUnchanged) {
    // Both poses use numbers that binary floats hold exactly and that print in few digits, so
    // their logged text is predictable.
    float head[6] = {1.25f, -2.5f, 3.75f, 91, -12, 7};
    float src[6] = {-4.5f, 5.25f, 6, 33, 2, -1};
    // The head, source and medium rows pass values, values + 1 and values + 2. Each thus has its
    // own address in the log and its own number to find again in out.
    float values[3] = {0.0875f, 2, 3};
    int routerValues[2] = {17, 19};
    float level = 0;
    float out[4] = {};
    char text[64];
    double clock = 0;
    QsaPoseEx ex{};
    ex.size = kQsaPoseExSize;
    ex.value = 4242;
    int recorderConfig[12] = {48, 5, 6};
    int recorderId = 0;

    auto S = [](const void* ptr) { return str(ptr); };
    // The expected strings are built here, before the first call, from addresses of locals that
    // stay in place until the test ends. Numbers are logged in decimal, which is why the init row
    // passes 0x18004 but expects 98308.
    std::vector<std::pair<std::string, std::function<void()>>> rows = {
        {"init 16 3 7 98308",
         [&] { EXPECT_EQ(fn<int(int, int, int, int)>("dll_qsa_init")(16, 3, 7, 0x18004), 7); }},
        {"update_audio", [&] { EXPECT_EQ(fn<int()>("dll_qsa_update_audio")(), 1); }},
        {"hold_audio 1", [&] { EXPECT_EQ(fn<int(int)>("dll_qsa_hold_audio")(1), 1); }},
        {"define_head 3 4 1 " + S(values),
         [&] {
             EXPECT_EQ(fn<int(int, int, int, void*)>("dll_qsa_define_head")(3, 4, 1, values), 1);
         }},
        {"define_head 3 5 9 " + S("kemar.ahm"),
         [&] {
             // The log holds the address, so this literal and the one in the expected line have to
             // share storage. The const_cast is needed because the export takes a void pointer.
             fn<int(int, int, int, void*)>("dll_qsa_define_head_string")(
                 3, 5, 9, const_cast<char*>("kemar.ahm"));
         }},
        {"locate_head 3 1.25,-2.5,3.75,91,-12,7",
         [&] { EXPECT_EQ(fn<int(int, const float*)>("dll_qsa_locate_head")(3, head), 1); }},
        {"select_source 5 9",
         [&] { EXPECT_EQ(fn<int(int, int)>("dll_qsa_select_source")(5, 9), 1); }},
        {"direct_source 5 0.25 -0.75",
         [&] {
             EXPECT_EQ(fn<int(int, float, float)>("dll_qsa_direct_source")(5, 0.25f, -0.75f), 1);
         }},
        {"define_source 5 11 1 " + S(values + 1),
         [&] {
             // Stores 2.0 in property 11 of source 5; the query_source row later reads it into
             // out[2].
             EXPECT_EQ(fn<int(int, int, int, void*)>("dll_qsa_define_source")(5, 11, 1, values + 1),
                       1);
         }},
        {"locate_source 5 -4.5,5.25,6,33,2,-1",
         [&] { EXPECT_EQ(fn<int(int, const float*)>("dll_qsa_locate_source")(5, src), 1); }},
        {"amplfy_source 5 -17.5",
         [&] { EXPECT_EQ(fn<int(int, float)>("dll_qsa_amplfy_source")(5, -17.5f), 1); }},
        {"pmeter_source 5 " + S(&level),
         [&] { EXPECT_EQ(fn<int(int, float*)>("dll_qsa_pmeter_source")(5, &level), 1); }},
        {"define_medium 0 1 1 " + S(values + 2),
         [&] { fn<int(int, int, int, void*)>("dll_qsa_define_medium")(0, 1, 1, values + 2); }},
        {"define_router 2 6 2 " + S(routerValues),
         [&] { fn<int(int, int, int, void*)>("dll_qsa_define_router")(2, 6, 2, routerValues); }},
        {"set_rel_pos 4 6 1.5 -2.5 3.5",
         [&] {
             EXPECT_EQ(fn<int(int, int, float, float, float)>("dll_qsa_set_rel_pos")(4, 6, 1.5f,
                                                                                     -2.5f, 3.5f),
                       7);
         }},
        {"query_system 0 0 1 " + S(out),
         [&] {
             EXPECT_EQ(fn<int(int, int, int, void*)>("dll_qsa_query_system")(0, 0, 1, out), 1);
         }},
        {"query_head 3 4 1 " + S(out + 1),
         [&] {
             EXPECT_EQ(fn<int(int, int, int, void*)>("dll_qsa_query_head")(3, 4, 1, out + 1), 1);
         }},
        {"query_source 5 11 1 " + S(out + 2),
         [&] {
             EXPECT_EQ(fn<int(int, int, int, void*)>("dll_qsa_query_source")(5, 11, 1, out + 2), 1);
         }},
        {"query_medium 0 1 1 " + S(out + 3),
         [&] {
             EXPECT_EQ(fn<int(int, int, int, void*)>("dll_qsa_query_medium")(0, 1, 1, out + 3), 1);
         }},
        {"query_router 2 6 2 " + S(routerValues),
         [&] { fn<int(int, int, int, void*)>("dll_qsa_query_router")(2, 6, 2, routerValues); }},
        {"fetch_version 1 " + S(text) + " 17",
         [&] {
             // The length 17 has to reach the engine unchanged. The text is 15 characters and
             // needs 16 bytes with its terminator, so it fits.
             EXPECT_EQ(fn<int(int, char*, int)>("dll_qsa_fetch_version")(1, text, 17), 1);
             EXPECT_STREQ(text, "VkClient v2.800");
         }},
        {"set_clock 1 12.625",
         [&] { EXPECT_EQ(fn<int(int, double)>("dll_qsa_set_clock")(1, 12.625), 1); }},
        {"get_clock 1 " + S(&clock),
         [&] { EXPECT_EQ(fn<int(int, double*)>("dll_qsa_get_clock")(1, &clock), 1); }},
        {"sync_clock 2 3 4.125",
         [&] { EXPECT_EQ(fn<int(int, int, double)>("dll_qsa_sync_clock")(2, 3, 4.125), 11); }},
        {"queue_events 5 6.375 7",
         [&] { EXPECT_EQ(fn<int(int, double, int)>("dll_qsa_queue_events")(5, 6.375, 7), 12); }},
        {"set_events", [&] { EXPECT_EQ(fn<int()>("dll_qsa_set_events")(), 13); }},
        {"clear_events 8 1.5 9.75",
         [&] {
             EXPECT_EQ(fn<int(int, double, double)>("dll_qsa_clear_events")(8, 1.5, 9.75), 14);
         }},
        {"load_events 9 scene.evl",
         [&] { EXPECT_EQ(fn<int(int, const char*)>("dll_qsa_load_events")(9, "scene.evl"), 15); }},
        {"save_events 10 out.evl",
         [&] { EXPECT_EQ(fn<int(int, const char*)>("dll_qsa_save_events")(10, "out.evl"), 16); }},
        {"locate_head_ex 3 " + S(&ex),
         [&] { EXPECT_EQ(fn<int(int, const QsaPoseEx*)>("dll_qsa_locate_head_ex")(3, &ex), 1); }},
        {"locate_source_ex 5 " + S(&ex),
         [&] { EXPECT_EQ(fn<int(int, const QsaPoseEx*)>("dll_qsa_locate_source_ex")(5, &ex), 1); }},
        {"create_recorder " + S(recorderConfig) + " " + S(&recorderId),
         [&] {
             EXPECT_EQ(
                 fn<int(const int*, int*)>("dll_qsa_create_recorder")(recorderConfig, &recorderId),
                 -2); // the engine keeps no recorders
         }},
        {"ctrl_recorder 21 2",
         [&] { EXPECT_EQ(fn<int(int, int)>("dll_qsa_ctrl_recorder")(21, 2), 0); }},
        {"save_recording 22 take1.wav",
         [&] {
             // No recorder exists, so the answer is 0, yet the id and the name still have to
             // arrive.
             EXPECT_EQ(fn<int(int, const char*)>("dll_qsa_save_recording")(22, "take1.wav"), 0);
         }},
        {"destroy_recorder 23",
         [&] { EXPECT_EQ(fn<int(int)>("dll_qsa_destroy_recorder")(23), 0); }},
        {"close 16 3", [&] { EXPECT_EQ(fn<int(int, int)>("dll_qsa_close")(16, 3), 1); }},
        {"close -1 -1", [&] { EXPECT_EQ(fn<int()>("dll_qsa_end")(), 0); }},
    };
    // Runs the rows in order. The expectations do not stop the loop, so one bad export does not
    // hide the results of the others.
    for (const auto& [expected, call] : rows) EXPECT_EQ(reached(call), expected);

    // what the calls left in the engine
    vkstandin::Listener l;
    // Listener 3 is still found although both close rows have already run. Its driver and flags
    // come from the first and fourth arguments of the init row.
    ASSERT_TRUE(engine.Scene().GetListener(3, &l));
    EXPECT_EQ(l.driver, 16);
    EXPECT_EQ(l.flags, 0x18004);
    vkstandin::PropertyValue hm;
    // The engine holds the name as text, so this checks the characters, where the row itself could
    // only compare addresses.
    ASSERT_TRUE(engine.Scene().HeadProperty(3, 5, &hm));
    EXPECT_EQ(hm.text, "kemar.ahm");
    // Each query wrote into its own slot: system to 0, head to 1, source to 2, medium to 3. A
    // wrapper that mixed up two of them would leave a wrong number here.
    EXPECT_EQ(out[0], 48000.0f);
    EXPECT_EQ(out[1], 0.0875f);
    EXPECT_EQ(out[2], 2.0f);
    EXPECT_EQ(out[3], 3.0f);
    // Only a lower bound is checked, as the clock may have moved on since it was set to 12.625.
    EXPECT_GE(clock, 12.625);
}

// One handle goes through open, control and close in that order, and each logged line must show
// the same address.
TEST_F(VelkorLib, Waves) {
    using Ctrl = int(int, QsaWaveHandle*, int, const int*);
    QsaWaveHandle* w = nullptr;
    EXPECT_EQ(reached([&] {
                  w = fn<QsaWaveHandle*(const char*, int)>("dll_qsa_open_wave")("loop.wav", 2);
              }),
              "open_wave loop.wav 2");
    // Fatal, because the next line dereferences the handle.
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->name, "loop.wav"); // a 64-bit pointer, whole
    // Taken while the wave is open, so the text is ready for the close check as well.
    const std::string W = str(w);
    const int value = 4800;
    Ctrl* ctrl = fn<Ctrl>("dll_qsa_ctrl_wave");
    // Every case passes the same non-null pointer. An expected "null" therefore means that the
    // wrapper itself drops the value for commands 4, 8 and 3, while 1 and 10 receive 4800.
    struct {
        int command;
        const char* value;
    } cases[] = {
        {1, "4800"},  // position: needs the value
        {10, "4800"}, // needs the value too: passed on
        {4, "null"},  {8, "null"}, {3, "null"},
    };
    for (auto c : cases) {
        EXPECT_EQ(reached([&] { ctrl(6, w, c.command, &value); }),
                  "ctrl_wave 6 " + W + " " + std::to_string(c.command) + " " + c.value)
            << c.command;
    }
    EXPECT_EQ(reached([&] { EXPECT_EQ(fn<int(QsaWaveHandle*)>("dll_qsa_close_wave")(w), 1); }),
              "close_wave " + W);
}

// The result is 1 for a non-zero argument, negative ones included, and 0 for zero.
TEST_F(VelkorLib, TestWavFtCallsNothing) {
    auto f = fn<int(int)>("dll_test_wavFt");
    // "calls: 0" is what reached() returns when the engine logged nothing. The two calls after it
    // check only the result.
    EXPECT_EQ(reached([&] { EXPECT_EQ(f(-5), 1); }), "calls: 0");
    EXPECT_EQ(f(0), 0);
    EXPECT_EQ(f(7), 1);
}

} // namespace
