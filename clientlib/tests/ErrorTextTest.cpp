/*
 * Checks the texts the client library returns: error texts, version strings, the server's revision
 * text and the library version number. The tests run on a QsaVaneNone, so no server is needed, and
 * DescribedNone overrides the one query that has to succeed. Most expectations are literals picked
 * by an error code or a buffer length.
 */
#include "QsaVaneNone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

struct TextCase {
    int code;
    const char* text; // null: no text
};

TEST(ErrorText, TableOfCodes) {
    // Between -1001 and -1499 the hundreds pick the transport name and the last two digits are the
    // function ID: -1257 is RS232 and 57. An exact hundred such as -1200, or a code such as -1050,
    // names no function and gets the unspecific text. The rows -1000 and -1500 fix the ends of the
    // range.
    const TextCase cases[] = {
        {-1306, "Connection error via QsaVane Serialization and function ID = 6."},
        {-1200, "Unspecific QsaVaneUni connection error (-1200)."},
        {-1050, "Unspecific QsaVaneUni connection error (-1050)."},
        {-1001, "Unspecific QsaVaneUni connection error (-1001)."},
        {-1101, "Connection error via Unknown and function ID = 1."},
        {-1257, "Connection error via RS232 and function ID = 57."},
        {-1499, "Connection error via Remote Procedure Call and function ID = 99."},
        {-1500, nullptr},
        {-1000, nullptr},
        {-10, nullptr},
        {-15, nullptr},
        {4, "Engine is initialized for 4 sound sources."},
        {-1, "Server memory allocation error"},
        {-21, "Channel Manager does not support requested driver sample rate."},
        {0, "Communication port (None) failed to open.  \nCheck to see if another program is "
            "using it."},
        {-6, "Failed to initialize an Velkor3D server! \nPlease CHECK: \n    * Connections (None) "
             "\n    * Server Status - The server should be running."},
    };
    QsaVaneNone none;
    for (const auto& c : cases) {
        const char* t = none.ErrorText(c.code);
        if (!c.text) {
            EXPECT_EQ(t, nullptr) << c.code;
        } else {
            ASSERT_NE(t, nullptr) << c.code;
            EXPECT_STREQ(t, c.text) << c.code;
        }
    }
}

TEST(ErrorText, BufferIsPerThread) {
    QsaVaneNone none;
    // Kept as a raw pointer across the other thread's call: with one shared buffer it would read
    // the text for -2 afterwards.
    const char* mine = none.ErrorText(-1);
    std::string other;
    std::thread t([&] { other = none.ErrorText(-2); });
    t.join();
    EXPECT_STREQ(mine, "Server memory allocation error");
    EXPECT_EQ(other, "Number of sources unsupported");
}

TEST(FetchVersion, SharedBody) {
    QsaVaneNone none;
    char buf[64];
    // The length picks the form as well as the cut: the 15 characters of "VkClient v2.800" and a
    // terminator just fit 16, length 10 gives the bare number, and 4 cuts that number to three
    // characters.
    struct {
        int id, length;
        const char* text;
    } cases[] = {
        {1, 10, "2.800"},
        {1, 16, "VkClient v2.800"},
        {1, 21, "VkClient Int v2.800"},
        {0, 64, "VkClient Int v2.800"},
        {2, 64, "Velkor3D Int v2.800"}, // the server query fails on the null transport
        {1, 4, "2.8"},
    };
    for (const auto& c : cases) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(none.fetch_version(c.id, buf, c.length), 1);
        EXPECT_STREQ(buf, c.text) << c.length;
    }
    EXPECT_EQ(none.fetch_version(1, nullptr, 10), -1);
    EXPECT_EQ(none.fetch_version(1, buf, 0), -2);
}

// A transport whose ServerDescription answers a chosen revision text.
class DescribedNone : public QsaVaneNone {
public:
    const char* revision = "rev42";
    bool ServerDescription(int, QsaServerDescription* d) override {
        std::snprintf(d->revision, sizeof d->revision, "%s", revision);
        return true;
    }
};

TEST(GetServerText, LengthsAndTruncation) {
    DescribedNone t;
    char buf[16] = "untouched";
    EXPECT_TRUE(t.GetServerText(0, buf, 0));
    EXPECT_STREQ(buf, "untouched");
    EXPECT_TRUE(t.GetServerText(0, buf, 1));
    EXPECT_STREQ(buf, "");
    EXPECT_TRUE(t.GetServerText(0, buf, 4));
    EXPECT_STREQ(buf, "rev");
    EXPECT_TRUE(t.GetServerText(0, buf, sizeof buf));
    EXPECT_STREQ(buf, "rev42");
    EXPECT_FALSE(t.GetServerText(0, nullptr, 4));
    // An empty revision counts as no text: the result is false although the query itself succeeds.
    t.revision = "";
    EXPECT_FALSE(t.GetServerText(0, buf, sizeof buf));
}

TEST(Version, LibraryVersion) {
    EXPECT_FLOAT_EQ(QsaVaneUniVersion(), 2.8f);
}

} // namespace
