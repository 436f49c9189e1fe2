// The server's own decoder, fed hand-written bytes through a socket pair.
#include "WireProtocol.h"
#include "MessageSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using vkserver::WireField;
using vkserver::WireReader;
using vkserver::WireRequest;

// A connected socket pair: the tests write requests into fd[1], and the code under test reads them
// from fd[0]. The destructor closes both ends, so the pair must outlive any reader built on it.
struct Pair {
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~Pair() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    // Each word goes out as four bytes in the host's own byte order.
    void put(std::initializer_list<int32_t> words) {
        for (int32_t w : words) ASSERT_EQ(write(fd[1], &w, 4), 4);
    }
    void putBytes(const void* p, size_t n) { ASSERT_EQ(write(fd[1], p, n), ssize_t(n)); }
    // Shuts down just the sending direction. The reader then meets the end of input, while answers
    // can still be read from fd[1].
    void endInput() { shutdown(fd[1], SHUT_WR); }
    int fd[2] = {-1, -1};
};

TEST(WireReader, DecodesRowsByName) {
    Pair p;
    // The first word is the request id and two header words follow. The remaining 12, 0, 4, 0
    // become driver, head, sources and flags.
    p.put({1, 0, 0, 12, 0, 4, 0});
    float pose[6] = {1, 2, 3, 0.5f, 0, -1};
    p.put({6, 0, 0, 2});
    p.putBytes(pose, sizeof pose);
    // Type 3, then a length of 4: three characters and the closing zero byte, which Text() leaves
    // out.
    p.put({36, 0, 0, 3, 4});
    p.putBytes("a\"b", 4);
    // All three requests already wait in the socket, so a row that consumed too few or too many
    // bytes would make the next Read fail or decode wrongly.
    WireReader r(p.fd[0]);
    WireRequest req;
    ASSERT_EQ(r.Read(req), WireReader::Result::Ok);
    EXPECT_EQ(req.Json(), R"({"op":"init","id":1,"driver":12,"head":0,"sources":4,"flags":0})");
    ASSERT_EQ(r.Read(req), WireReader::Result::Ok);
    EXPECT_EQ(req.Json(), R"({"op":"locate_head","id":6,"head":2,"pose":[1,2,3,0.5,0,-1]})");
    ASSERT_EQ(r.Read(req), WireReader::Result::Ok);
    EXPECT_EQ(req.Text("name"), "a\"b");
    EXPECT_EQ(req.Json(), R"({"op":"RemoveFile","id":36,"type":3,"name":"a\"b"})");
}

// Journal lines stay short whatever a request carries: long texts, bytes and arrays are cut,
// with their whole length beside them.
TEST(WireRequest, JournalLinesCutLongValues) {
    // Cuts the part about field "v" out of the JSON: the +1 skips the comma before it, and the -2
    // accounts for that comma and the closing brace.
    auto line = [](WireField f) {
        WireRequest r;
        r.id = 36;
        r.fields.push_back(std::move(f));
        std::string json = r.Json();
        return json.substr(json.find(",\"v\"") + 1, json.size() - json.find(",\"v\"") - 2);
    };
    auto field = [](char kind) {
        WireField f;
        f.name = "v";
        f.kind = kind;
        return f;
    };
    // Texts are held with their closing zero byte. It does not count in v_length, so 1 MiB of
    // letters gives 1048576.
    auto text = [&](std::string t) {
        WireField f = field('t');
        f.bytes = t + '\0';
        return f;
    };
    WireField bytes = field('b');
    bytes.bytes = std::string(1 << 20, 'b');
    WireField ints = field('I');
    ints.ints.assign(1000, 7);
    WireField floats = field('F');
    // One element over the limit of 32, so the list is cut and v_length says 33. The array of 32
    // ones below stays whole and gets no length.
    floats.reals.assign(33, 0.5);
    WireField few = field('I');
    few.ints.assign(32, 1);
    auto list = [](const std::string& item, int n) {
        std::string s = item;
        for (int i = 1; i < n; ++i) s += "," + item;
        return s;
    };
    // The cut is at 256 bytes but must not split a UTF-8 character. After 255 letters the two-byte
    // character would take bytes 256 and 257, so the text stops at 255. The length still counts
    // everything: 255 + 2 + 1 = 258.
    const std::string a256(256, 'a'), a255(255, 'a');
    const struct {
        const char* name;
        WireField field;
        std::string json;
    } cases[] = {
        {"a text of 1 MiB", text(std::string(1 << 20, 'a')),
         "\"v\":\"" + a256 + "\",\"v_length\":1048576"},
        {"a text at the cut", text(a256), "\"v\":\"" + a256 + "\""},
        {"a character across the cut", text(a255 + "\xc3\xa9x"),
         "\"v\":\"" + a255 + "\",\"v_length\":258"},
        {"bytes", bytes, "\"v\":\"" + std::string(256, 'b') + "\",\"v_length\":1048576"},
        {"ints", ints, "\"v\":[" + list("7", 32) + "],\"v_length\":1000"},
        {"floats", floats, "\"v\":[" + list("0.5", 32) + "],\"v_length\":33"},
        {"an array at the cut", few, "\"v\":[" + list("1", 32) + "]"},
    };
    for (const auto& c : cases) EXPECT_EQ(line(c.field), c.json) << c.name;
}

TEST(WireReader, RefusesUnknownIdsHugeCountsAndShortInput) {
    {
        Pair p;
        p.put({58, 0, 0});
        WireReader r(p.fd[0]);
        WireRequest req;
        EXPECT_EQ(r.Read(req), WireReader::Result::UnknownId);
    }
    {
        Pair p;
        // The text claims 0x7fffffff bytes and the input is left open, so the count itself must be
        // refused; a reader that waited for the bytes would hang here.
        p.put({36, 0, 0, 3, int32_t(0x7fffffff)});
        WireReader r(p.fd[0]);
        WireRequest req;
        EXPECT_EQ(r.Read(req), WireReader::Result::Malformed);
    }
    {
        Pair p;
        // The init row has four fields and just two arrive before the input ends, which reads as
        // Closed, not Malformed.
        p.put({1, 0, 0, 12, 0});
        p.endInput();
        WireReader r(p.fd[0]);
        WireRequest req;
        EXPECT_EQ(r.Read(req), WireReader::Result::Closed);
    }
}

TEST(MessageSession, OneWayRequestsGetNoAnswer) {
    vkserver::ServerState state({});
    Pair p;
    p.put({9, 0, 0, 3, 0, 0, 0, 0, 0, 0}); // locate_source
    p.put({21, 0, 0, 0});                  // test_avane
    // The end of input lets ServeConnection return after both requests, so the test can run it on
    // its own thread.
    p.endInput();
    vkserver::ServeConnection(state, p.fd[0]);
    int32_t answer[4] = {};
    ASSERT_EQ(read(p.fd[1], answer, sizeof answer), ssize_t(sizeof answer));
    // The first answer belongs to the second request, which shows that locate_source produced
    // none.
    EXPECT_EQ(answer[0], 21);
    EXPECT_EQ(answer[3], 1);
    char more;
    // With fd[0] still open and nothing queued, a non-blocking recv gives -1. A closed peer would
    // give 0 and leftover answer bytes a positive count.
    EXPECT_EQ(recv(p.fd[1], &more, 1, MSG_DONTWAIT), -1); // nothing else
}

} // namespace
