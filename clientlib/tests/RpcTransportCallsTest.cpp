// QsaVaneRPC against the recording server: texts, files, descriptions and Execute, extended
// poses, the back-off after a failed call, threads, and a transport without a binding.
#include "RpcRecorder.h"

#include <atomic>
#include <cstring>
#include <thread>

using rpcfixture::RpcTransport;

// Each test drives the real transport and then reads the recorder to see which procedure call, if
// any, reached the server. A call the transport answers by itself leaves no line, so clearing the
// recorder and finding it empty later is how local answers are told from sent ones. The recorder's
// result is 1 until a test changes it, and that is the 1 most forwarded calls expect. Data the
// server sends back is planted in the recorder before the call, and time comes from the fixture's
// counter, so no test has to sleep.
TEST_F(RpcTransport, TextsFilesDescriptionsAndExecute) {
    ASSERT_TRUE(served.ok);
    char buf[64];
    // A room of 12 holds 11 characters and the terminator, so the text ends inside the number
    // 1000.
    EXPECT_EQ(rpc.fetch_message(1000, buf, 12), 1);
    EXPECT_STREQ(buf, "text of 100"); // cut to the buffer
    // The first number tells the three texts apart on one shared procedure: 0 for a message, 1 for
    // an error, 2 for a version. The requested number and the caller's room follow.
    EXPECT_EQ(rec().Last(), "fetch_text 0 1000 12");
    EXPECT_EQ(rpc.fetch_error(3, buf, sizeof buf), 1);
    EXPECT_EQ(rec().Last(), "fetch_text 1 3 64");
    EXPECT_EQ(rpc.fetch_version(2, buf, 20), 1);
    EXPECT_EQ(rec().Last(), "fetch_text 2 2 20");
    rec().Clear();
    // The full text is 19 characters and fits a room of 20 exactly with its terminator. With 15
    // the transport picks a shorter whole text instead of cutting the long one.
    EXPECT_EQ(rpc.fetch_version(1, buf, 20), 1);
    EXPECT_STREQ(buf, "VkClient RPC v2.800");
    EXPECT_EQ(rpc.fetch_version(1, buf, 15), 1);
    EXPECT_STREQ(buf, "RPC v2.800");
    EXPECT_EQ(rpc.fetch_version(0, buf, 10), 1);
    EXPECT_STREQ(buf, "2.800");
    EXPECT_EQ(rpc.fetch_version(1, nullptr, 10), -1);
    EXPECT_EQ(rpc.fetch_version(3, buf, 0), -2);
    // Covers every call since the clear: versions 0 and 1 and the two refused requests are settled
    // without the server.
    EXPECT_TRUE(rec().Calls().empty());

    QsaServerDescription d{};
    EXPECT_TRUE(rpc.ServerDescription(4, &d));
    EXPECT_STREQ(d.list, "the list");
    EXPECT_STREQ(d.server, "the server");
    EXPECT_STREQ(d.revision, "rev 3");
    // The server text is the same string the description carries in its revision field.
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
    // The size is both input and output: it goes in as the room, 16, and comes back as the file's
    // size, 5.
    unsigned size = sizeof file;
    EXPECT_EQ(rpc.QueryFile("list.txt", 2, 10, &size, file), 1);
    EXPECT_EQ(rec().Last(), "query_file list.txt 2 10 16");
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file)), "hello");
    rec().fileSize = 40; // larger than the room: the size comes back, the bytes do not
    rec().fileData.clear();
    size = 4;
    std::memset(file, 0, sizeof file);
    // The result is still 1 when the file does not fit, so a caller has to compare the returned
    // size with its room to know whether the bytes are there.
    EXPECT_EQ(rpc.QueryFile("list.txt", 2, 0, &size, file), 1);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(file[0], 0);
    EXPECT_EQ(rpc.QueryFile("list.txt", 2, 0, &size, nullptr), 4);

    // the parameter calls of the shared bodies travel as Execute
    rec().executeOut.ints = {17};
    int v = 0;
    EXPECT_TRUE(rpc.GetInt(rpc.MakeAddress2(3), 9, &v));
    EXPECT_EQ(v, 17);
    // The address made from 3 arrives as kind 2 with 3 as its first value, and the single int
    // asked for becomes a capacity of 1.
    EXPECT_EQ(rec().executeIn.kind, 2);
    EXPECT_EQ(rec().executeIn.values[0], 3);
    EXPECT_EQ(rec().executeIn.command, 9);
    EXPECT_EQ(rec().executeIn.intCapacity, 1);
    rec().executeOut = {};
    rec().executeOut.textLength = 6;
    // The explicit length of 7 keeps the terminator in the string, while the claimed text length
    // of 6 leaves it out.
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
    // The count is what the server returned, 2, not the room of 4.
    EXPECT_EQ(realCount, 2);
    EXPECT_EQ(reals[1], 1.5);
    // a text length beyond the caller's room, or below zero, never reaches the caller
    for (int claimed : {1000, -5}) {
        // Only the claimed length changes; the seven bytes of text from above are still what is
        // sent.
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
    // The absent input text is recorded as an empty one, hence the two spaces after the 5.
    EXPECT_EQ(rec().Last(), "execute 4 5  0 0");
}

TEST_F(RpcTransport, ExtendedPosesSendExactlyTheRecord) {
    ASSERT_TRUE(served.ok);
    QsaPoseEx pose{};
    // The record states its own size, and the transport checks that field before it sends
    // anything.
    pose.size = kQsaPoseExSize;
    EXPECT_EQ(rpc.locate_head_ex(1, &pose), 1);
    EXPECT_EQ(rec().Last(), "locate_ex head 1 168 168");
    EXPECT_EQ(rpc.locate_source_ex(2, &pose), 1);
    EXPECT_EQ(rec().Last(), "locate_ex source 2 168 168");
    rec().Clear();
    // Sizes both above and below the record's 168 bytes are refused with 0, and so is a null pose.
    for (int32_t size : {20000, 10000, 100, 0}) {
        pose.size = size;
        EXPECT_EQ(rpc.locate_head_ex(1, &pose), 0) << size;
    }
    EXPECT_EQ(rpc.locate_source_ex(1, nullptr), 0);
    EXPECT_TRUE(rec().Calls().empty());
}

TEST_F(RpcTransport, AnAbsentServerBacksOffForTwoSeconds) {
    ASSERT_TRUE(served.ok);
    // The port has to be read before the server is destroyed, so that the new one can listen where
    // the transport will look.
    uint16_t port = served.server->Port();
    served.server.reset(); // nobody listens now
    // This call really tries to connect and fails with -1499, which starts the back-off at time
    // 1000.
    EXPECT_EQ(rpc.init(12, 0, 4, 0), -1499);
    served.start(port); // back, but the transport does not try within two seconds
    ASSERT_TRUE(served.ok);
    now += 2;
    // At 1002 exactly two seconds have passed, which still counts as backing off. The code is now
    // init's own -1401 and not the -1499 of a failed attempt.
    EXPECT_EQ(rpc.init(12, 0, 4, 0), -1401);
    EXPECT_EQ(rpc.open_wave("a.wav", 0), nullptr);
    char buf[32];
    EXPECT_EQ(rpc.fetch_message(1, buf, sizeof buf), 0);
    unsigned size = sizeof buf;
    EXPECT_EQ(rpc.QueryFile("x", 2, 0, &size, reinterpret_cast<unsigned char*>(buf)), 8);
    EXPECT_EQ(rpc.WriteFileChunk("x", 2, 0, 1, reinterpret_cast<unsigned char*>(buf)), 8);
    EXPECT_FALSE(rpc.ServerDescription(0, nullptr));
    // The null pose does not matter here: the back-off answers before arguments are looked at.
    // With a live server the same null gives -1499.
    EXPECT_EQ(rpc.locate_head(0, nullptr), -1406);
    EXPECT_EQ(rpc.define_head(0, 10, 1, nullptr), -1441);
    EXPECT_EQ(rpc.query_system(0, 2, 0, nullptr), -1457);
    EXPECT_EQ(rpc.fetch_version(2, buf, sizeof buf), 0);
    EXPECT_EQ(rpc.fetch_version(1, buf, sizeof buf), 1); // answered here
    rpc.close_all();
    // The server has been listening all along, so an empty record proves the calls were held back
    // and did not merely fail.
    EXPECT_TRUE(served.recorder.Calls().empty());
    now += 1; // more than two seconds after the failure
    EXPECT_EQ(rpc.init(12, 0, 4, 0), 1);
    // A single line shows that the calls refused during the back-off were dropped, not kept for
    // later.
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
                // Each thread asks for its own number, so an answer delivered to the wrong thread
                // shows up as a wrong text. The message is fetched only if init succeeded.
                ok += rpc.init(1, t, 4, 0) == 1 && rpc.fetch_message(t, text, sizeof text) == 1 &&
                      std::string(text) ==
                          "text of " + std::to_string(t) + " in a server of a long name";
            }
            good += ok == 50;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 4);
    // 4 threads times 50 rounds times 2 calls.
    EXPECT_EQ(rec().Calls().size(), 400u);
}

TEST(RpcTransportBinding, NoBindingFailsEveryCallWithoutBackingOff) {
    QsaVaneRPC rpc(nullptr, 70000); // endpoint 75440 is no TCP port
    EXPECT_FALSE(rpc.bound());
    EXPECT_STREQ(rpc.TransportName(), "RPC@127.0.0.1$75440");
    EXPECT_EQ(rpc.init(1, 0, 4, 0), -1499);
    // A transport that was backing off would answer -1401 here; the repeated -1499 shows that no
    // waiting period began.
    EXPECT_EQ(rpc.init(1, 0, 4, 0), -1499);
    EXPECT_EQ(rpc.open_wave("a", 0), nullptr);
    QsaConnectionDescription c{};
    // Describing the connection needs no server, so it succeeds even without a binding.
    EXPECT_TRUE(rpc.ConnectionDescription(&c));
    EXPECT_STREQ(c.transport, "RPC70000");
    const char* text = rpc.ErrorText(-1499);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Connection error via Remote Procedure Call and function ID = 99.");
}
