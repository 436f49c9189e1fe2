/*
 * Runs the console against real file descriptors: a pseudo-terminal, where the test writes to the
 * master side as the keyboard would, and a pipe, which has no terminal settings and can end. The
 * colour test needs neither, since it calls a static method.
 */
#include "console/TerminalConsole.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

struct Pty {
    int master = -1, slave = -1;
    Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
};

TEST(TerminalConsole, RawKeysOnAPtyAndRestore) {
    Pty p;
    termios before{};
    ASSERT_EQ(tcgetattr(p.slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    {
        // The inner scope ends the console's life before the settings are read again, so the
        // checks after it see what the destructor restored.
        TerminalConsole c(p.slave, p.slave);
        termios raw{};
        tcgetattr(p.slave, &raw);
        EXPECT_FALSE(raw.c_lflag & ICANON);
        EXPECT_FALSE(raw.c_lflag & ECHO);
        EXPECT_FALSE(c.KeyHit());
        ASSERT_EQ(write(p.master, "q\x1b[A\r", 5), 5);
        EXPECT_EQ(c.GetKey(), 'q'); // no Enter needed: raw
        EXPECT_EQ(c.GetKey(), 224);
        EXPECT_EQ(c.GetKey(), 72);
        EXPECT_TRUE(c.KeyHit());
        EXPECT_EQ(c.GetKey(), 13);
        ASSERT_EQ(write(p.master, "\x1b", 1), 1);
        EXPECT_EQ(c.GetKey(), 27); // a lone Esc arrives after the gap
    }
    termios after{};
    tcgetattr(p.slave, &after);
    EXPECT_TRUE(after.c_lflag & ICANON);
    EXPECT_TRUE(after.c_lflag & ECHO);
}

TEST(TerminalConsole, KeysFromAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The byte stays readable after the write end is closed, so the reader gets one key and then
    // the end of input.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ::close(fds[1]);
    TerminalConsole c(fds[0], fds[0]);
    // This call already meets the end: its first read takes the x and its second returns 0.
    // InputEnded still says false because the key has not been fetched.
    EXPECT_TRUE(c.KeyHit());
    EXPECT_FALSE(c.InputEnded()); // a key is still there
    EXPECT_EQ(c.GetKey(), 'x');
    EXPECT_FALSE(c.KeyHit()); // end of input: no more keys, no hang
    EXPECT_TRUE(c.InputEnded());
    EXPECT_EQ(c.GetKey(), -1);
    ::close(fds[0]);
}

TEST(TerminalConsole, AttributesAsAnsi) {
    struct {
        uint16_t a;
        const char* s;
    } cases[] = {
        {0x07, "\x1b[0;37;40m"}, {0x0C, "\x1b[0;91;40m"},  {0x01, "\x1b[0;34;40m"},
        {0x1E, "\x1b[0;93;44m"}, {0xF0, "\x1b[0;30;107m"},
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalConsole::AttributeEscape(c.a), c.s) << c.a;
}

} // namespace
