// The legacy link's serial port object on a pty whose slave is linked as COM12.
#include "rs232port.h"
#include "PtyLink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// What the driver counted becomes event and error bits, and those the debugger-output text.
TEST(LineEvents, CountsBitsAndTexts) {
    // Events are worked out from the difference between two sets of driver counts, an earlier and
    // a later one.
    vkplatform::SerialLineCounts was, now;
    // The 99 shows that the error bits are written even when nothing has changed.
    unsigned errors = 99;
    EXPECT_EQ(CSerial::CountedEvents(was, now, &errors), 0u);
    EXPECT_EQ(errors, 0u);
    now.cts = 1;
    // Three changes since the last look still give one event bit.
    now.rlsd = 3;
    now.breaks = 1;
    now.parity = 2;
    now.bufferOverrun = 1;
    // Parity and overrun share the one error event and are told apart only in the error bits. A
    // break sets a bit in both.
    EXPECT_EQ(CSerial::CountedEvents(was, now, &errors),
              CSerial::EvCts | CSerial::EvRlsd | CSerial::EvBreak | CSerial::EvErr);
    EXPECT_EQ(errors, CSerial::CeBreak | CSerial::CeRxParity | CSerial::CeRxOver);

    // A line's state is printed only if its event bit is set: the second case has rlsd on but no
    // RLSD event, so the text leaves it out.
    struct {
        unsigned events, errors;
        bool cts, dsr, rlsd;
        const char* text;
    } cases[] = {
        {CSerial::EvBreak, 0, false, false, false, "[BREAK]\n"},
        {CSerial::EvCts | CSerial::EvDsr, 0, true, false, true, "[CTS:on][DSR:off]\n"},
        {CSerial::EvRing | CSerial::EvRlsd, 0, false, false, true, "[RING][RLSD/CD:on]\n"},
        {CSerial::EvErr, CSerial::CeFrame | CSerial::CeRxOver | CSerial::CeTxFull, false, false,
         false, "\n### ERROR: Framing error Input buffer overflow Output buffer full ###\n\n"},
        {CSerial::EvBreak | CSerial::EvErr, CSerial::CeBreak | CSerial::CeOverrun, false, false,
         false, "[BREAK]\n### ERROR: Break condition Buffer overrun ###\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rs232port::LineEventText(c.events, c.errors, c.cts, c.dsr, c.rlsd), c.text);
}

// The port object opens a link named COM12 in a temporary directory, and the tests play the other
// end of the line through the pty's master side.
class Port : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, so this has to be a writable array.
        char tmpl[] = "/tmp/vkcomXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::string error;
        pty = vkstandin::PtyLink::Create(dir + "/COM12", &error);
        ASSERT_TRUE(pty) << error;
        // The port looks for its COM names in this directory, so it has to be set before a test
        // opens one.
        setenv("VK_COMPORT_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        // The port is closed while its pty still exists, and the link has to be gone before rmdir,
        // which removes only empty directories.
        port.Close();
        pty.reset();
        rmdir(dir.c_str());
        unsetenv("VK_COMPORT_DIR");
    }
    // What the peer has received within timeoutMs of quiet.
    std::string peerReads(size_t want, int timeoutMs = 2000) {
        std::string got;
        while (got.size() < want) {
            struct pollfd p = {pty->Master(), POLLIN, 0};
            // The timeout applies to each wait, not to the whole read. When it runs out the bytes
            // so far are returned, so a shortfall shows in the caller's comparison.
            if (poll(&p, 1, timeoutMs) <= 0) break;
            char b[4096];
            ssize_t n = read(pty->Master(), b, sizeof b);
            if (n <= 0) break;
            got.append(b, size_t(n));
        }
        return got;
    }
    void peerWrites(const std::string& s) {
        ASSERT_EQ(write(pty->Master(), s.data(), s.size()), ssize_t(s.size()));
    }
    // Sends XOFF and waits until the port's line has taken it (the byte after it arrives).
    void holdOutput() {
        // 0xF8 is this link's XOFF. Bytes arrive in order, so once the z can be read the XOFF
        // before it has taken effect.
        peerWrites("\xF8z");
        ASSERT_EQ(port.WaitReceived(2000, 1), 1);
        char c = 0;
        int n = 0;
        ASSERT_EQ(port.Read(&c, 1, &n, 100), 1);
        ASSERT_EQ(c, 'z');
    }

    std::string dir;
    std::unique_ptr<vkstandin::PtyLink> pty;
    rs232port port;
};

TEST_F(Port, OpensComByNumberAt8N1WithSoftwareFlow) {
    ASSERT_EQ(port.Open(12, 38400), 1);
    EXPECT_EQ(port.Baud(), 38400);
    EXPECT_EQ(port.Device().Handshake(), 2);
    EXPECT_EQ(port.Device().XonLimit(), 1024);
    EXPECT_EQ(port.Device().XoffLimit(), 3968);
    uint8_t xon = 0, xoff = 0;
    ASSERT_TRUE(port.Device().Device().FlowChars(&xon, &xoff));
    // The flow characters are not the usual 0x11 and 0x13.
    EXPECT_EQ(xon, 0xF7);
    EXPECT_EQ(xoff, 0xF8);
    // Opening a device that is already open gives an error code and does not reopen it.
    EXPECT_EQ(port.Device().Open("COM12", 0, 0), 1247);
    EXPECT_EQ(port.Open(13, 9600), 0) << "no such port";
    EXPECT_EQ(port.Unused(), 0);
    port.Close();
    EXPECT_EQ(port.Baud(), -1);
}

TEST_F(Port, ReadTimesOutWithTheCountTaken) {
    ASSERT_EQ(port.Open(12, 115200), 1);
    char b[4] = {};
    // The 7 shows that a read that gets nothing still stores a count of 0.
    int n = 7;
    EXPECT_EQ(port.Read(b, 1, &n, 50), 0);
    EXPECT_EQ(n, 0);
    peerWrites("ab");
    // A result of 0 does not mean no data: two of the three bytes were taken, and the count has to
    // be used.
    EXPECT_EQ(port.Read(b, 3, &n, 200), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(b, 2), "ab");
    peerWrites("xyz");
    EXPECT_EQ(port.WaitReceived(2000, 3), 1);
    EXPECT_EQ(port.Received(), 3);
    EXPECT_EQ(port.Read(b, 3, &n, 200), 1);
    EXPECT_EQ(std::string(b, 3), "xyz");
    // The total covers both reads, 2 + 3, including the one that timed out.
    EXPECT_EQ(port.BytesReceived(), 5u);
}

TEST_F(Port, ReceiveQueueRefillsPastItsWindow) {
    ASSERT_EQ(port.Open(12, 115200), 1);
    std::string sent;
    // The repeating alphabet makes a lost, doubled or misplaced byte visible in the comparison.
    for (int i = 0; i < 100; ++i) sent += char('A' + i % 26);
    peerWrites(sent);
    std::string got(100, 0);
    int n = 0;
    EXPECT_EQ(port.Read(got.data(), 100, &n, 2000), 1);
    EXPECT_EQ(got, sent);
}

TEST_F(Port, LargeWriteGrowsTheTransmitRoom) {
    ASSERT_EQ(port.Open(12, 115200), 1);
    std::string big(3000, 'q');
    int n = 0;
    EXPECT_EQ(port.Write(big.data(), int(big.size()), &n, 2000), 1);
    EXPECT_EQ(n, 3000);
    EXPECT_EQ(port.Drain(2000), 1);
    EXPECT_EQ(peerReads(3000), big);
    // An empty write returns 0 and leaves the total of sent bytes at 3000.
    EXPECT_EQ(port.Write(big.data(), 0, &n, 10), 0);
    EXPECT_EQ(port.BytesSent(), 3000u);
}

TEST_F(Port, XoffHoldsTheDrainWithinItsBoundAndPurgeKeepsQueuedBytes) {
    ASSERT_EQ(port.Open(12, 115200), 1);
    holdOutput();
    int n = 0;
    // The write succeeds although the line is held, because it only has to queue the bytes.
    ASSERT_EQ(port.Write("held", 4, &n, 100), 1);
    EXPECT_EQ(port.Drain(50), 0) << "held by XOFF, the drain gives up";
    EXPECT_EQ(port.Purge(), 1);
    // 0xF7 is XON and releases the line. The four bytes then go out, so the purge did not discard
    // them.
    peerWrites("\xF7");
    EXPECT_EQ(port.Drain(2000), 1);
    EXPECT_EQ(peerReads(4), "held");
}

TEST_F(Port, SleepServicedKeepsReading) {
    ASSERT_EQ(port.Open(12, 115200), 1);
    // A negative time is refused.
    EXPECT_FALSE(port.SleepServiced(-1));
    peerWrites("k");
    EXPECT_TRUE(port.SleepServiced(20));
    // The byte was taken in during the sleep and waits in the queue, without any call to Read.
    EXPECT_EQ(port.Received(), 1);
}

} // namespace
