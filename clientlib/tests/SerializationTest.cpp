// The message codec and exchange, over a socket pair whose far end the test writes by hand.
#include "PairTransport.h"
#include "QsaVaneTCP.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Codec, InitPutsSevenWordsAndReadsSixteenBytes) {
    PairTransport t;
    // The whole exchange runs on one thread, so the answer has to be waiting in the socket before
    // the call that reads it. It is a 12-byte header and one integer, 16 bytes.
    t.Answer(Bytes().header(1).i(4));
    EXPECT_EQ(t.init(0, 1, 4, 0), 4);
    EXPECT_EQ(t.Sent(), std::string(Bytes().header(1).i(0).i(1).i(4).i(0)));
}

TEST(Codec, OneWayMessagesAreWrittenAndNeverRead) {
    PairTransport t;
    const float pose[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(t.locate_head(2, pose), 1);
    EXPECT_EQ(t.Sent(), std::string(Bytes().header(6).i(2).f(1).f(2).f(3).f(4).f(5).f(6)));
    EXPECT_EQ(t.locate_source(3, pose), 1);
    EXPECT_EQ(t.amplfy_source(3, -6.0f), 1);
    EXPECT_EQ(t.update_audio(), 1);
    // Sent() gives what has arrived since it was last called, so the message of locate_head is not
    // counted again. locate_source is 12 + 4 + 24 = 40 bytes, amplfy_source 12 + 4 + 4 = 20 and
    // update_audio a bare header.
    EXPECT_EQ(t.Sent().size(), 40u + 20u + 12u);
    // nothing was waited for: an answer the server might send later is still unread
    t.Answer(Bytes().header(3).i(7));
    EXPECT_EQ(t.hold_audio(1), 7);
}

TEST(Codec, FieldOrderAndTexts) {
    PairTransport t;
    t.Answer(Bytes().header(27).i(1));
    EXPECT_EQ(t.queue_events(5, 2.5, 7), 1);
    // Both integers go ahead of the double, though the call takes the 2.5 between them.
    EXPECT_EQ(t.Sent(), std::string(Bytes().header(27).i(5).i(7).d(2.5)));
    t.Answer(Bytes().header(47).i(1));
    EXPECT_EQ(t.load_events(1, "a.evl"), 1);
    EXPECT_EQ(t.Sent(), std::string(Bytes().header(47).i(1).text("a.evl")));
    // a null text goes out with count 0
    t.Answer(Bytes().header(48).i(1));
    EXPECT_EQ(t.save_events(1, nullptr), 1);
    EXPECT_EQ(t.Sent(), std::string(Bytes().header(48).i(1).i(0)));
}

// Every field kind, written by the client's encoder and read back through the same socket.
TEST(Codec, EveryFieldKindRoundTrips) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    QsaSocketStream a, b;
    // Stream a writes and b reads, so b plays the server; that is why the rows read below are
    // request rows.
    a.Attach(sv[0]);
    b.Attach(sv[1]);

    const int32_t ints[] = {7, -8, 9};
    const double reals[] = {1.5, -2.25};
    QsaMessage ex(50); // int32, int32 vector, text, float64 vector
    // Seven plain integers fill fields 0 to 6, so the two vectors are fields 7 and 8, the text 9
    // and the doubles 10.
    ex.Int(4).Int(1).Int(3).Int(1).Int(10).Int(2).Int(3).Ints(ints, 1).Ints(ints, 3);
    ex.Text("hello").Doubles(reals, 2);
    ASSERT_TRUE(QsaCodec::Write(a, ex));
    QsaMessage back;
    ASSERT_TRUE(QsaCodec::ReadRow(b, back, 50, QsaRequestRow(50)));
    EXPECT_EQ(back.Field(0).i32, 4);
    EXPECT_EQ(back.Field(7).ints, std::vector<int32_t>({7}));
    EXPECT_EQ(back.Field(8).ints, std::vector<int32_t>({7, -8, 9}));
    EXPECT_EQ(back.Field(9).text(), "hello");
    // Text travels with its closing zero: five letters and the zero make six bytes, of which
    // text() gives back five.
    EXPECT_EQ(back.Field(9).bytes.size(), 6u);
    EXPECT_EQ(back.Field(10).doubles, std::vector<double>({1.5, -2.25}));

    QsaMessage wave(49); // float32, text, int64
    wave.Int(0).Int(52);
    for (int k = 0; k < 6; ++k) wave.Int(k);
    wave.Float(44100.5f).Text("w.wav").Int64(-3).Int64(INT64_MAX).Int64(int64_t(1) << 40);
    ASSERT_TRUE(QsaCodec::Write(a, wave));
    ASSERT_TRUE(QsaCodec::ReadRow(b, back, 49, QsaRequestRow(49)));
    EXPECT_EQ(back.Field(8).f32, 44100.5f);
    EXPECT_EQ(back.Field(9).text(), "w.wav");
    EXPECT_EQ(back.Field(10).i64, -3);
    EXPECT_EQ(back.Field(11).i64, INT64_MAX);
    EXPECT_EQ(back.Field(12).i64, int64_t(1) << 40);

    const float fl[] = {0.5f};
    QsaMessage ctrl(39); // float32 vector
    // A null text and a null vector with count 0 are valid fields and still take their places,
    // which keeps the floats at index 5.
    ctrl.Int(1).Int(2).Int(3).Text(nullptr).Ints(nullptr, 0).Floats(fl, 1);
    QsaMessage file(33); // bytes, float64
    const unsigned char data[] = {0, 1, 2, 255};
    file.Int(1).Int(0).Text("f").Bytes(data, 4);
    QsaMessage clock(24);
    clock.Int(1).Double(-0.125);
    // All three are written before the first is read back. Each read must take exactly its own
    // bytes, or the next header would be looked for in the wrong place.
    ASSERT_TRUE(QsaCodec::Write(a, ctrl) && QsaCodec::Write(a, file) && QsaCodec::Write(a, clock));
    ASSERT_TRUE(QsaCodec::ReadRow(b, back, 39, QsaRequestRow(39)));
    EXPECT_TRUE(back.Field(3).bytes.empty());
    EXPECT_EQ(back.Field(5).floats, std::vector<float>({0.5f}));
    ASSERT_TRUE(QsaCodec::ReadRow(b, back, 33, QsaRequestRow(33)));
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(back.Field(3).bytes, std::string("\0\1\2\xff", 4));
    ASSERT_TRUE(QsaCodec::ReadRow(b, back, 24, QsaRequestRow(24)));
    EXPECT_EQ(back.Field(1).f64, -0.125);
}

TEST(Codec, RefusesWhatHasNoRowOrDoesNotMatchIt) {
    PairTransport t;
    QsaSocketStream& s = t.stream;
    EXPECT_FALSE(QsaCodec::Write(s, QsaMessage(58)));
    EXPECT_FALSE(QsaCodec::Write(s, QsaMessage(61)));
    EXPECT_FALSE(QsaCodec::Write(s, QsaMessage(-1)));
    QsaMessage wrongKind(3);
    wrongKind.Float(1);
    EXPECT_FALSE(QsaCodec::Write(s, wrongKind));
    QsaMessage missing(4);
    missing.Int(1);
    EXPECT_FALSE(QsaCodec::Write(s, missing));
    EXPECT_TRUE(QsaCodec::Write(s, QsaMessage(0))); // header alone
    // Only the last message shows up, so the refused ones left no bytes in the send buffer either.
    EXPECT_EQ(t.Sent(), std::string(Bytes().header(0)));
}

TEST(Codec, CountsLargerThanTheBuffers) {
    PairTransport t;
    // a text longer than the 4096-byte receive buffer still arrives whole; the caller's
    // buffer gets what fits
    std::string big(10000, 'x');
    t.Answer(Bytes().header(14).i(1).text(big));
    char small[8];
    EXPECT_EQ(t.fetch_message(3, small, sizeof small), 1);
    EXPECT_STREQ(small, "xxxxxxx");

    // five integers answered, room for three: three copied, nothing beyond
    t.Answer(Bytes().header(50).i(1).i(5).i(1).i(2).i(3).i(4).i(5).text("").i(0));
    ServerAddress addr{4, 1, {0}};
    // The last element is a guard: Execute is told there is room for 3, so -77 must survive.
    int out[4] = {0, 0, 0, -77};
    int n = -1;
    EXPECT_TRUE(t.Execute(&addr, 1, 3, true, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                          nullptr, 0, nullptr, out, 3, &n));
    // The count told is what was copied, 3, not the 5 the server announced.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], -77);

    // a count past any reasonable answer fails the read before it is allocated
    t.Sent();
    t.Answer(Bytes().header(14).i(1).i(0x7fffffff));
    EXPECT_EQ(t.fetch_message(3, small, sizeof small), -1314);
    EXPECT_EQ(t.reconnects, 1);
}

TEST(Codec, TruncatedAnswerFailsTheCall) {
    PairTransport t;
    t.reconnectWorks = false;
    // The count announces five integers but two follow. Shutting down the peer's sending side then
    // turns the missing rest into an end of stream; without it the read would wait.
    t.Answer(std::string(Bytes().header(50).i(1).i(5).i(1).i(2)));
    ::shutdown(t.peer, SHUT_WR);
    ServerAddress addr{4, 1, {0}};
    int out[5];
    int n = -1;
    EXPECT_FALSE(t.Execute(&addr, 1, 3, true, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                           nullptr, 0, nullptr, out, 5, &n));
    EXPECT_EQ(n, -1); // nothing written on failure
    // A failed read reconnects once and gives up, whereas failed writes are tried again, up to
    // five times for a call that expects an answer.
    EXPECT_EQ(t.reconnects, 1);
}

TEST(Exchange, WrongIdAndStatusFailAfterOneReconnect) {
    PairTransport t;
    t.Answer(Bytes().header(4).i(4));
    EXPECT_EQ(t.init(0, 1, 4, 0), -1301);
    EXPECT_EQ(t.reconnects, 1);
    // Here the id fits, but the second header value is 3, which fails the call just as a wrong id
    // does.
    t.Answer(Bytes().header(1, 3).i(4));
    EXPECT_EQ(t.init(0, 1, 4, 0), -1301);
    EXPECT_EQ(t.reconnects, 2);
    t.Answer(Bytes().header(1).i(4));
    EXPECT_EQ(t.init(0, 1, 4, 0), 4);
    EXPECT_EQ(t.reconnects, 2);
}

TEST(Exchange, FiveWritesWithGrowingSleepsThenGiveUp) {
    PairTransport t;
    t.reconnectWorks = false;
    t.CloseStream();
    EXPECT_EQ(t.init(0, 1, 4, 0), -1301);
    EXPECT_EQ(t.reconnects, 5);
    // The wait grows by 50 with each failed write, starting at 0, which adds up to 500 before the
    // call gives up.
    EXPECT_EQ(t.sleeps, std::vector<int>({0, 50, 100, 150, 200}));
    t.sleeps.clear();
    t.reconnects = 0;
    EXPECT_EQ(t.select_source(1, 2), -1307);
    EXPECT_EQ(t.reconnects, 5);
}

TEST(Exchange, OneWayWritesTwiceAtMost) {
    PairTransport t;
    const float pose[6] = {};
    t.CloseStream(); // first write fails, the reconnect brings a working stream
    EXPECT_EQ(t.locate_source(1, pose), 1);
    EXPECT_EQ(t.reconnects, 1);
    t.reconnectWorks = false;
    t.CloseStream();
    EXPECT_EQ(t.locate_source(1, pose), -1309);
    // One reconnect came from the first call and one from this: a failed write is repeated at most
    // once, and without a sleep.
    EXPECT_EQ(t.reconnects, 2);
    EXPECT_TRUE(t.sleeps.empty());
}

TEST(Operations, AnswersReachTheCaller) {
    PairTransport t;
    t.Answer(Bytes().header(11).i(1).f(-12.5f));
    float level = 0;
    EXPECT_EQ(t.pmeter_source(2, &level), 1);
    EXPECT_EQ(level, -12.5f);
    t.Answer(Bytes().header(25).i(1).d(12.25));
    double clock = 0;
    EXPECT_EQ(t.get_clock(0, &clock), 1);
    EXPECT_EQ(clock, 12.25);
    t.Answer(Bytes().header(46).text("lists").text("server").text("r7"));
    QsaServerDescription d{};
    EXPECT_TRUE(t.ServerDescription(2, &d));
    EXPECT_STREQ(d.server, "server");
    EXPECT_STREQ(d.list, "lists");
    EXPECT_STREQ(d.revision, "r7");
    // QueryFile: copied only when it fits, the size told in every case
    t.Answer(Bytes().header(34).i(0).text("abc"));
    unsigned char buf[8] = {};
    // size goes in as the room in buf and comes back as the full length. abc with its closing zero
    // needs 4, which exceeds 2, so nothing is copied although the call still returns 0.
    unsigned size = 2;
    EXPECT_EQ(t.QueryFile("f", 2, 0, &size, buf), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buf[0], 0);
    t.Answer(Bytes().header(34).i(0).text("abc"));
    size = 8;
    EXPECT_EQ(t.QueryFile("f", 2, 0, &size, buf), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "abc");
    t.reconnectWorks = false;
    t.CloseStream();
    // For this call 0 is success, so a lost connection shows as the positive 8, unlike the
    // negative codes of the calls above.
    EXPECT_EQ(t.QueryFile("f", 2, 0, &size, buf), 8);
}

TEST(Operations, FixedCodesAndLocalAnswers) {
    PairTransport t;
    EXPECT_EQ(t.get_polar(1, 2, 3), -1313);
    EXPECT_EQ(t.send_midi(0, nullptr), -1330);
    EXPECT_EQ(t.set_midi(0, 0, ""), -1331);
    EXPECT_EQ(t.msg_midi(0, 0, 0, 0, 0), -1332);
    EXPECT_EQ(t.define_dplr(0, 0, 0), -1358);
    EXPECT_EQ(t.set_dplr(0, 0), -1359);
    QsaPoseEx ex{};
    // The size field decides whether the struct is accepted: 164 gives 0 and sends nothing, 168
    // goes out.
    ex.size = 164;
    EXPECT_EQ(t.locate_head_ex(0, &ex), 0);
    EXPECT_EQ(t.locate_source_ex(0, nullptr), 0);
    EXPECT_EQ(t.Sent(), "");
    ex.size = 168;
    EXPECT_EQ(t.locate_head_ex(1, &ex), 1);
    EXPECT_EQ(t.Sent().size(), 12u + 4u + 12u + 5u * (4u + 4u + 28u));

    char v[32];
    EXPECT_EQ(t.fetch_version(1, v, 32), 1);
    EXPECT_STREQ(v, "VkClient PAIR v2.800");
    // PAIR v2.800 is 11 characters, so 12 bytes just hold it with the closing zero. With 10 the
    // call falls back to the bare number instead of cutting the text.
    EXPECT_EQ(t.fetch_version(0, v, 12), 1);
    EXPECT_STREQ(v, "PAIR v2.800");
    EXPECT_EQ(t.fetch_version(0, v, 10), 1);
    EXPECT_STREQ(v, "2.800");
    EXPECT_EQ(t.fetch_version(0, nullptr, 10), -1);
    EXPECT_EQ(t.fetch_version(0, v, 0), -2);
}

TEST(Tcp, PortsNamesAndDescription) {
    // Service 32 maps to 5470 + 32 = 5502, while 0, 33 and -1 lie outside the range and fall back
    // to 5471.
    EXPECT_EQ(QsaVaneTCP::PortFor(0), 5471);
    EXPECT_EQ(QsaVaneTCP::PortFor(33), 5471);
    EXPECT_EQ(QsaVaneTCP::PortFor(-1), 5471);
    EXPECT_EQ(QsaVaneTCP::PortFor(32), 5502);
    QsaVaneTCP a(nullptr, 2);
    EXPECT_STREQ(a.TransportName(), "TPC@127.0.0.1$2(5472)");
    QsaVaneTCP b(nullptr, 99);
    EXPECT_STREQ(b.TransportName(), "TPC@127.0.0.1$99(5471)");
    QsaVaneTCP c("", 3);
    EXPECT_STREQ(c.TransportName(), "TPC@$3(5473)");
    QsaConnectionDescription d{};
    EXPECT_TRUE(c.ConnectionDescription(&d));
    EXPECT_STREQ(d.address, "");
    EXPECT_STREQ(d.transport, "TCP5473");
    char v[32];
    EXPECT_EQ(c.fetch_version(1, v, sizeof v), 1);
    EXPECT_STREQ(v, "VkClient TCP v2.800");
}

TEST(SocketStream, SendsFullBlocksAndKeepsTheRestUntilFlush) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    QsaSocketStream s;
    s.Attach(sv[0]);
    std::vector<uint8_t> data(5000, 0x5a);
    // Without a flush only whole blocks leave: 5000 = 4096 + 904, and the 904 stay in the buffer.
    ASSERT_TRUE(s.SendBytes(data.data(), 5000, false));
    EXPECT_EQ(s.PendingSend(), 904);
    char buf[8192];
    // MSG_DONTWAIT makes the check fail instead of hanging if nothing was sent.
    EXPECT_EQ(::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), 4096);
    ASSERT_TRUE(s.SendBytes(nullptr, 0, true));
    EXPECT_EQ(::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), 904);
    ::close(sv[1]);
    // a peer that is gone fails the send, without SIGPIPE
    EXPECT_FALSE(s.SendBytes(data.data(), 10, true));
    uint8_t one;
    EXPECT_FALSE(s.ReceiveBytes(&one, 1));
}

} // namespace
