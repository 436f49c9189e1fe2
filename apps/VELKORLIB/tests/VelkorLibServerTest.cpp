// Every export of the wrapper library, loaded with dlopen, against the stand-in server over TCP:
// the server's journal shows each call's distinctive arguments as they were given. The test runs
// in a network namespace of its own, so the server's fixed port never collides.
#include "BackgroundProcess.h"
#include "ProcessRunner.h"
#include "QsaVaneSelectInterface.h"
#include "VELKORLIB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The server's --tcp argument and the client's interface selection both use this number, so the
// two sides must change together.
constexpr int kServer = 2;

// Gives a test a running server that writes a journal, a client interface pointed at it, and the
// wrapper library loaded by hand. A test makes calls through fn and then reads back with Lines
// what the server received.
class VelkorLibServer : public ::testing::Test {
protected:
    // The order matters: the directory must exist before the server gets a journal path inside it,
    // and the server must be listening before the client selects it. A failed ASSERT leaves the
    // later members unset, and TearDown still runs.
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char d[] = "/tmp/vkvelkorlib-XXXXXX";
        ASSERT_NE(mkdtemp(d), nullptr);
        dir = d;
        journal = dir + "/journal.jsonl";
        server = std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/vkrenderd", "--tcp",
                                     std::to_string(kServer), "--journal", journal});
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
        // The test selects the interface itself, since the wrapper exports no function for that.
        ASSERT_TRUE(globalQsaVaneSelectInterface.SelectNewInteface(QsaVaneSelectInterface::TCP,
                                                                   "127.0.0.1", kServer));
        // RTLD_NOW resolves the library's undefined functions at load, so a missing qsa_ function
        // fails here and not in the middle of the test. RTLD_LOCAL keeps the exports out of the
        // global symbol scope, so they are reached through dlsym.
        lib = dlopen((vktest::LibDir() + "/libVELKORLIB.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
    }
    // Undoes SetUp from the client side inwards: the interface is deselected while the server and
    // the library are still there, and the directory goes last because it holds the server's
    // journal.
    void TearDown() override {
        globalQsaVaneSelectInterface.SelectNewInteface(QsaVaneSelectInterface::Undefined, nullptr,
                                                       0);
        if (lib) dlclose(lib);
        server.reset();
        vktest::RunProcess({"rm", "-rf", dir});
    }
    // F is a plain function type such as int(int, float). dlsym yields only an address, so nothing
    // compares the type written at a call with the header; when a signature changes, the calls
    // below must be changed by hand.
    template <class F> F* fn(const char* name) {
        void* p = dlsym(lib, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F*>(p);
    }
    // Reads the journal from the start on each call, one entry per line. The stamps are taken out
    // so that the rest can be compared with fixed text.
    std::vector<std::string> Lines() {
        std::ifstream in(journal);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(vktest::WithoutJournalStamps(l));
        return lines;
    }

    std::string dir, journal;
    std::unique_ptr<vktest::BackgroundProcess> server;
    // Stays null until dlopen succeeds, which is how TearDown knows whether there is a library to
    // close.
    void* lib = nullptr;
};

// The arguments differ from one another within most calls, so a swapped, dropped or converted one
// shows up in the journal line. Most return values are ignored because the journal is the
// evidence.
TEST_F(VelkorLibServer, EachExportReachesTheServerUnchanged) {
    float head[6] = {1.25f, -2.5f, 3.75f, 91, -12, 7};
    float src[6] = {-4.5f, 5.25f, 6, 33, 2, -1};
    // 0.0875 has no exact float form, so the journal shows the nearest float as 0.0874999985.
    // Fractions such as 0.625 are exact and print as written.
    float headSize = 0.0875f;
    float gainValue = 1.5f;
    float absorption = 0.625f;
    int routerValues[2] = {17, 19};
    int routerOut = 0;
    float level = 0;
    float out[4] = {};
    char text[64];
    double clock = 0;
    QsaPoseEx ex{};
    // The size comes back as the first of the journal's two words, 168: two 4-byte words plus five
    // groups of one id and seven floats, 8 + 5 * 32. Only the middle group's id and last value are
    // set, so a shifted layout would put them in the wrong place.
    ex.size = kQsaPoseExSize;
    ex.value = 4242;
    ex.groups[2].id = 31;
    ex.groups[2].values[6] = 2.5f;
    // No count goes with this array, yet all twelve values are expected in the journal, so it must
    // not be shorter.
    int recorderConfig[12] = {48, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    int recorderId = 0;
    char hrtf[] = "kemar.ahm";

    // The flags appear in the journal in decimal: 0x18004 is 98308. The result expected is the
    // number of sources asked for, 7.
    EXPECT_EQ(fn<int(int, int, int, int)>("dll_qsa_init")(16, 3, 7, 0x18004), 7);
    fn<int()>("dll_qsa_update_audio")();
    fn<int(int)>("dll_qsa_hold_audio")(1);
    // The type tells what the untyped pointer leads to. Here type 4 sends one float, the next
    // call's type 5 sends text whose count 9 is the length of "kemar.ahm" without its terminator,
    // and the router's type 4 sends two ints.
    fn<int(int, int, int, void*)>("dll_qsa_define_head")(3, 4, 1, &headSize);
    fn<int(int, int, int, void*)>("dll_qsa_define_head_string")(3, 5, 9, hrtf);
    fn<int(int, const float*)>("dll_qsa_locate_head")(3, head);
    fn<int(int, int)>("dll_qsa_select_source")(5, 9);
    fn<int(int, float, float)>("dll_qsa_direct_source")(5, 0.25f, -0.75f);
    fn<int(int, int, int, void*)>("dll_qsa_define_source")(5, 11, 1, &gainValue);
    fn<int(int, const float*)>("dll_qsa_locate_source")(5, src);
    fn<int(int, float)>("dll_qsa_amplfy_source")(5, -17.5f);
    fn<int(int, float*)>("dll_qsa_pmeter_source")(5, &level);
    fn<int(int, int, int, void*)>("dll_qsa_define_medium")(0, 1, 1, &absorption);
    fn<int(int, int, int, void*)>("dll_qsa_define_router")(2, 4, 2, routerValues);
    fn<int(int, int, float, float, float)>("dll_qsa_set_rel_pos")(4, 6, 1.5f, -2.5f, 3.5f);
    // Each query asks for one value and gets a slot of its own in out. The router query is
    // answered with an int, hence its separate variable and the int_capacity of 1 in its journal
    // line.
    fn<int(int, int, int, void*)>("dll_qsa_query_system")(0, 0, 1, out);
    fn<int(int, int, int, void*)>("dll_qsa_query_head")(3, 4, 1, out + 1);
    fn<int(int, int, int, void*)>("dll_qsa_query_source")(5, 4, 1, out + 2);
    fn<int(int, int, int, void*)>("dll_qsa_query_medium")(0, 1, 1, out + 3);
    fn<int(int, int, int, void*)>("dll_qsa_query_router")(2, 6, 1, &routerOut);
    fn<int(int, char*, int)>("dll_qsa_fetch_version")(2, text, 40);
    fn<int(int, double)>("dll_qsa_set_clock")(1, 12.625);
    fn<int(int, double*)>("dll_qsa_get_clock")(1, &clock);
    fn<int(int, int, double)>("dll_qsa_sync_clock")(2, 3, 4.125);
    fn<int(int, double, int)>("dll_qsa_queue_events")(5, 6.375, 7);
    fn<int()>("dll_qsa_set_events")();
    fn<int(int, double, double)>("dll_qsa_clear_events")(8, 1.5, 9.75);
    fn<int(int, const char*)>("dll_qsa_load_events")(9, "scene.evl");
    fn<int(int, const char*)>("dll_qsa_save_events")(10, "out.evl");
    fn<int(int, const QsaPoseEx*)>("dll_qsa_locate_head_ex")(3, &ex);
    fn<int(int, const QsaPoseEx*)>("dll_qsa_locate_source_ex")(5, &ex);
    fn<int(const int*, int*)>("dll_qsa_create_recorder")(recorderConfig, &recorderId);
    // The ids 21, 22 and 23 are made up rather than taken from recorderId, so each journal address
    // shows which call it came from.
    fn<int(int, int)>("dll_qsa_ctrl_recorder")(21, 2);
    fn<int(int, const char*)>("dll_qsa_save_recording")(22, "take1.wav");
    fn<int(int)>("dll_qsa_destroy_recorder")(23);
    QsaWaveHandle* w = fn<QsaWaveHandle*(const char*, int)>("dll_qsa_open_wave")("velkor.wav", 2);
    ASSERT_NE(w, nullptr);
    // The wave number is known only at run time, so it is built into the expected lines. It is
    // read here while the handle is still open.
    const std::string wave = std::to_string(w->waveNumber());
    const int value = 4800;
    auto ctrl = fn<int(int, QsaWaveHandle*, int, const int*)>("dll_qsa_ctrl_wave");
    // stop takes no value: it reaches the server only because the value is left behind
    ctrl(6, w, 7, &value);
    ctrl(6, w, 1, &value); // the play position travels with command 1
    fn<int(QsaWaveHandle*)>("dll_qsa_close_wave")(w);
    fn<int(int, int)>("dll_qsa_close")(16, 3);
    // This call has no journal operation of its own: it appears as a close with driver and head
    // both -1, the last expected line.
    EXPECT_EQ(fn<int()>("dll_qsa_end")(), 0);

    const std::string noPose = "[0,0,0,0,0,0,0]";
    const std::string groups = R"("words":[168,4242],"id0":0,"values0":)" + noPose +
                               R"(,"id1":0,"values1":)" + noPose +
                               R"(,"id2":31,"values2":[0,0,0,0,0,0,2.5],"id3":0,"values3":)" +
                               noPose + R"(,"id4":0,"values4":)" + noPose;
    // The entries stand in the order of the calls above, so a call added or moved there needs the
    // same change here. The id belongs to the operation and not to the call: both define_head
    // lines carry 41, and the four recorder calls all travel as Execute with 50, told apart by
    // their command.
    const std::vector<std::string> expected = {
        R"({"op":"init","id":1,"driver":16,"head":3,"sources":7,"flags":98308})",
        R"({"op":"update_audio","id":2})",
        R"({"op":"hold_audio","id":3,"flag":1})",
        R"({"op":"define_head","id":41,"object":3,"type":4,"count":1,"text":null,"ints":[],)"
        R"("floats":[0.0874999985]})",
        R"({"op":"define_head","id":41,"object":3,"type":5,"count":9,"text":"kemar.ahm",)"
        R"("ints":[],"floats":[]})",
        R"({"op":"locate_head","id":6,"head":3,"pose":[1.25,-2.5,3.75,91,-12,7]})",
        R"({"op":"select_source","id":7,"source":5,"channel":9})",
        R"({"op":"direct_source","id":8,"source":5,"a":0.25,"b":-0.75})",
        R"({"op":"define_source","id":42,"object":5,"type":11,"count":1,"text":null,"ints":[],)"
        R"("floats":[1.5]})",
        R"({"op":"locate_source","id":9,"source":5,"pose":[-4.5,5.25,6,33,2,-1]})",
        R"({"op":"amplfy_source","id":10,"source":5,"gain":-17.5})",
        R"({"op":"pmeter_source","id":11,"source":5})",
        R"({"op":"define_medium","id":43,"object":0,"type":1,"count":1,"text":null,"ints":[],)"
        R"("floats":[0.625]})",
        R"({"op":"define_router","id":44,"object":2,"type":4,"count":2,"text":null,)"
        R"("ints":[17,19],"floats":[]})",
        R"({"op":"set_rel_pos","id":12,"a":4,"b":6,"x":1.5,"y":-2.5,"z":3.5})",
        R"({"op":"query_system","id":57,"object":0,"type":0,"count":1,"text_capacity":0,)"
        R"("int_capacity":0,"float_capacity":1})",
        R"({"op":"query_head","id":51,"object":3,"type":4,"count":1,"text_capacity":0,)"
        R"("int_capacity":0,"float_capacity":1})",
        R"({"op":"query_source","id":52,"object":5,"type":4,"count":1,"text_capacity":0,)"
        R"("int_capacity":0,"float_capacity":1})",
        R"({"op":"query_medium","id":56,"object":0,"type":1,"count":1,"text_capacity":0,)"
        R"("int_capacity":0,"float_capacity":1})",
        R"({"op":"query_router","id":53,"object":2,"type":6,"count":1,"text_capacity":0,)"
        R"("int_capacity":1,"float_capacity":0})",
        R"({"op":"fetch_version","id":16,"index":2,"length":40})",
        R"({"op":"set_clock","id":24,"a":1,"time":12.625})",
        R"({"op":"get_clock","id":25,"a":1})",
        R"({"op":"sync_clock","id":26,"a":2,"b":3,"time":4.125})",
        R"({"op":"queue_events","id":27,"a":5,"b":7,"time":6.375})",
        R"({"op":"set_events","id":28})",
        R"({"op":"clear_events","id":29,"a":8,"from":1.5,"to":9.75})",
        R"({"op":"load_events","id":47,"a":9,"file":"scene.evl"})",
        R"({"op":"save_events","id":48,"a":10,"file":"out.evl"})",
        R"({"op":"locate_head_ex","id":54,"object":3,)" + groups + "}",
        R"({"op":"locate_source_ex","id":55,"object":5,)" + groups + "}",
        R"({"op":"Execute","id":50,"kind":0,"class":8,"command":1,"flag":1,"text_capacity":0,)"
        R"("real_capacity":0,"int_capacity":1,"address":[],)"
        R"("ints":[48,5,6,7,8,9,10,11,12,13,14,15],"text":null,"reals":[]})",
        R"({"op":"Execute","id":50,"kind":11,"class":8,"command":2,"flag":1,"text_capacity":0,)"
        R"("real_capacity":0,"int_capacity":0,"address":[21],"ints":[2],"text":null,)"
        R"("reals":[]})",
        R"({"op":"Execute","id":50,"kind":11,"class":8,"command":3,"flag":1,"text_capacity":0,)"
        R"("real_capacity":0,"int_capacity":0,"address":[22],"ints":[],"text":"take1.wav",)"
        R"("reals":[]})",
        R"({"op":"Execute","id":50,"kind":11,"class":8,"command":4,"flag":1,"text_capacity":0,)"
        R"("real_capacity":0,"int_capacity":0,"address":[23],"ints":[],"text":null,)"
        R"("reals":[]})",
        R"({"op":"open_wave","id":38,"mode":2,"name":"velkor.wav"})",
        R"({"op":"ctrl_wave","id":39,"source":6,"wave":)" + wave +
            R"(,"command":7,"text":null,"value":[],"floats":[]})",
        R"({"op":"ctrl_wave","id":39,"source":6,"wave":)" + wave +
            R"(,"command":1,"text":null,"value":[4800],"floats":[]})",
        R"({"op":"close_wave","id":40,"wave":)" + wave + "}",
        R"({"op":"close","id":4,"driver":16,"head":3})",
        R"({"op":"close","id":4,"driver":-1,"head":-1})",
    };
    // the last call waits for its answer, so every line is written by now
    const std::vector<std::string> lines = Lines();
    // A different number of lines stops the test here, which keeps the index below within both
    // lists.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
}

} // namespace

int main(int argc, char** argv) {
    // This comes before any test starts the server, because a child process inherits the network
    // namespace and must share the loopback address with the client. If it fails, the program
    // returns 1 without running a test.
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
