// QsaVaneRPC and its adapter against the interface served by the rpc runtime (a recording
// handler): the operations, the adapter's checks and conversions, queries and waves.
#include "RpcRecorder.h"

#include <cstring>
#include <functional>

using rpcfixture::CallCase;
using rpcfixture::RpcTransport;

// The first two tests are tables of cases that ExpectCalls runs one by one: it clears the
// recorder, makes the call, then compares the result and the one recorded line, or the lack of
// one. The later tests plant an answer in the recorder and check what the transport copies into
// the caller's memory. Between them they cover both directions of the adapter: how arguments are
// checked and rewritten on the way out, and which parts of a reply reach the caller.
TEST_F(RpcTransport, OperationsReachTheirProcedures) {
    ASSERT_TRUE(served.ok);
    const float pose[6] = {1, 2, 3, 4, 5, 6};
    float level = 0;
    double clock = 0;
    const unsigned char bytes[3] = {1, 2, 255};
    // The calls are lambdas that run later and hold references, so the locals above must outlive
    // the table. Calls without a result are wrapped in a comma expression that yields 0. A null
    // record means nothing may reach the server.
    CallCase cases[] = {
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
    // 7 differs from the usual 1, so the table shows which operations hand the server's result
    // through and which, such as locate_head and update_audio, answer 1 whatever the server said.
    rec().result = 7;
    ExpectCalls(cases);
    // Both values were written through the pointers passed in the pmeter_source and get_clock
    // cases, so this can only be checked after the table has run.
    EXPECT_EQ(level, -6.5f);
    EXPECT_EQ(clock, 12.25);
}

TEST_F(RpcTransport, AdapterChecksAndConversions) {
    ASSERT_TRUE(served.ok);
    // 300 is 0x12c, which appears as 2c010000 in the records, low byte first.
    int seven = 7, three = 300;
    float f[4] = {1, 2, 3, 4};
    // Some definitions are rewritten before they are sent. Head property 10 carries its value in
    // the count, so a pointer to 7 becomes count 7 without data. Router property 0 with a count of
    // 300 becomes property 2 with one int, 300, while a count of 30 goes unchanged. Source
    // property 3 with -1 becomes property 4 with count 0. A negative result with a null record is
    // a refusal by the adapter itself.
    CallCase cases[] = {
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
    // The recorder answers 1 throughout, so a 1 beside a null record, as for head property 5 with
    // count -1, comes from the adapter.
    ExpectCalls(cases);

    // the limit of source property 3 is read from head property 22 first
    rec().Clear();
    // These four bytes are the int 3, low byte first. It allows exactly the three floats defined
    // next.
    rec().queryAnswer = {3, 0, 0, 0};
    EXPECT_EQ(rpc.define_source(1, 3, 3, f), 1);
    // The order matters: the query has to come back before the adapter can decide whether to send
    // the definition.
    EXPECT_EQ(rec().Calls(),
              (std::vector<std::string>{"query head 0 22 1 4",
                                        "define source 1 3 3 0000803f0000004000004040"}));
    rec().queryAnswer.clear();
    // Three values against a limit of 2 are refused, although the query itself was answered with
    // 1.
    EXPECT_EQ(rpc.define_source(1, 3, 3, f), -2); // the limit stays 2 when nothing comes back
}

TEST_F(RpcTransport, QueriesCopyBackWhatTheServerFilled) {
    ASSERT_TRUE(served.ok);
    // 400 bytes are enough for all 100 floats, so whatever is missing afterwards was held back by
    // the transport and not by the server.
    rec().queryAnswer.assign(400, 0xAB);
    float out[100];
    // The buffer is zeroed so that bytes the transport did not touch can be told from the 0xAB it
    // copied.
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(rpc.query_head(0, 0, 100, out), 1);
    // The count still says 100; only the byte size is limited, from 400 to 256.
    EXPECT_EQ(rec().Last(), "query head 0 0 100 256"); // cut to 256 bytes
    uint8_t* b = reinterpret_cast<uint8_t*>(out);
    // Index 255 is the last byte inside the cut and 256 the first outside it.
    EXPECT_EQ(b[255], 0xAB);
    EXPECT_EQ(b[256], 0); // nothing past the cut

    std::memset(out, 0, sizeof out);
    rec().result = 0; // nothing is copied unless the result is above 0
    EXPECT_EQ(rpc.query_medium(0, 1, 2, out), 0);
    EXPECT_EQ(b[0], 0);

    int ints[100] = {};
    // The result is still 0 from the medium query. The router query copies its buffer back all the
    // same, which the last of its 400 bytes shows.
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
    // The server's answer to a wave call is the 56-byte image of a handle, taken here from a real
    // one.
    std::memcpy(rec().image, &reply, 56);
    QsaWaveHandle* h = rpc.open_wave("drums.wav", 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(rec().Last(), "open_wave drums.wav 2 -");
    // The name comes from the caller's argument, because the planted reply has none; the wave
    // number and real20 come from the reply.
    EXPECT_STREQ(h->name, "drums.wav");
    EXPECT_EQ(h->waveNumber(), 42);
    EXPECT_EQ(h->real20, 48000.0f);
    h->user = 5;
    // The pointer itself is kept, to show later that the name was neither replaced nor copied
    // anew.
    char* name = h->name;
    int value = 3;
    // A different number in the next reply shows that the handle is refreshed by a control call.
    reply.setWaveNumber(43);
    std::memcpy(rec().image, &reply, 56);
    EXPECT_EQ(rpc.ctrl_wave(1, h, 1, &value), 1);
    // The request carries the old number, 42, since 43 only arrives in the answer. The 3 is the
    // int the caller's pointer leads to.
    EXPECT_EQ(rec().Last(), "ctrl_wave 1 42 1 3");
    EXPECT_EQ(h->user, 5);
    EXPECT_EQ(h->name, name);
    EXPECT_EQ(h->waveNumber(), 43);
    EXPECT_EQ(rpc.close_wave(h), 1);
    // Closing uses the refreshed number.
    EXPECT_EQ(rec().Last(), "close_wave 43");

    QsaWaveOpenDesc desc{};
    desc.channel = 1;
    rec().Clear();
    // A description of 40 bytes is too short and is refused before any call is made.
    EXPECT_EQ(rpc.open_wave_ex("a.wav", &desc, 40), nullptr);
    EXPECT_TRUE(rec().Calls().empty());
    h = rpc.open_wave_ex("a.wav", &desc, 60); // sizes above 52 go as 52
    ASSERT_NE(h, nullptr);
    // Only the first three bytes of the description are compared: the channel, 1, low byte first.
    EXPECT_EQ(rec().Last().substr(0, 24), "open_wave a.wav 0 010000");
    rpc.close_wave(h);
    rec().result = 0;
    // A result of 0 from the server means no handle, even though a reply image is still planted.
    EXPECT_EQ(rpc.open_wave("missing.wav", 0), nullptr);
}
