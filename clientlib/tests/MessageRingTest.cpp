/*
 * Checks MessageRing through the text it returns and, for rings of 8 bytes, through its raw
 * storage. A message is followed by a zero and a separator byte 4, runs on from the end of the
 * storage to its start, and overwrites the oldest messages when room runs out. Numbers given to
 * Get start at 0 and go on counting after messages are lost, while GetRecent counts back from the
 * newest. Joined texts have "\r\n" between messages and "\r" after the last.
 */
#include "MessageRing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bytes(const MessageRing& r) {
    // The size is given because the storage holds zeros, at which a plain C string would end.
    return std::string(r.Bytes(), size_t(r.Size()));
}
std::string text(const char* t) {
    // Making a std::string from a null pointer is undefined behavior, so null gets a visible text
    // of its own.
    return t ? t : "<null>";
}

TEST(MessageRing, Capacity) {
    MessageRing none(0);
    EXPECT_FALSE(none.HasStorage());
    EXPECT_EQ(none.Add("x"), 0);
    EXPECT_EQ(none.AppendToLast("x"), 0);
    EXPECT_EQ(none.Get(-1), nullptr);
    EXPECT_EQ(none.Get(0), nullptr);
    EXPECT_EQ(none.GetRecent(1), nullptr);
    EXPECT_EQ(none.Count(), 0);

    for (int c : {1, -7}) EXPECT_EQ(MessageRing(c).Size(), 32768) << c;
    MessageRing eight(8);
    EXPECT_EQ(eight.Size(), 8);
    EXPECT_EQ(bytes(eight), std::string("\4\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(eight.WritePosition(), 1);
    EXPECT_EQ(text(eight.Get(-1)), "");
}

TEST(MessageRing, LayoutAndFormatting) {
    MessageRing r(8);
    EXPECT_EQ(r.Add("ab"), 1);
    EXPECT_EQ(bytes(r), std::string("\4ab\0\4\0\0\0", 8));
    EXPECT_EQ(r.WritePosition(), 5);
    EXPECT_EQ(text(r.GetRecent(1)), "ab\r");

    MessageRing big(64);
    big.Add("one");
    EXPECT_EQ(big.Add("two"), 2);
    EXPECT_EQ(text(big.GetRecent(2)), "one\r\ntwo\r");
    EXPECT_EQ(text(big.GetRecent(1)), "two\r");
    EXPECT_EQ(text(big.GetRecent(5)), "one\r\ntwo\r"); // fewer held than asked
    EXPECT_EQ(big.GetRecent(0), nullptr);
    EXPECT_EQ(big.GetRecent(-1), nullptr);
    EXPECT_EQ(text(big.Get(-1)), "one\r\ntwo\r");
    EXPECT_EQ(big.Lost(), 0);

    EXPECT_EQ(big.Add(nullptr), 3); // an empty message
    EXPECT_EQ(text(big.GetRecent(2)), "two\r\n\r");
}

TEST(MessageRing, GetByNumberAndBounds) {
    MessageRing r(64);
    r.Add("one");
    r.Add("two");
    struct {
        int which;
        const char* expected;
    } cases[] = {{0, "one"}, {1, "two"}, {2, nullptr}, {3, nullptr}, {-1, "one\r\ntwo\r"}};
    for (const auto& c : cases) {
        const char* got = r.Get(c.which);
        if (c.expected)
            EXPECT_EQ(text(got), c.expected) << c.which;
        else
            EXPECT_EQ(got, nullptr) << c.which;
    }
}

TEST(MessageRing, AppendToLast) {
    MessageRing r(64);
    EXPECT_EQ(r.AppendToLast("first"), 1); // nothing to continue: a new message
    r.Add("two");
    EXPECT_EQ(r.AppendToLast("!"), 2);
    EXPECT_EQ(r.AppendToLast(nullptr), 2);
    EXPECT_EQ(text(r.Get(1)), "two!");
    EXPECT_EQ(text(r.Get(-1)), "first\r\ntwo!\r");

    MessageRing none(0);
    EXPECT_EQ(none.AppendToLast("x"), 0);
}

TEST(MessageRing, MessageWrapsAroundTheEnd) {
    MessageRing r(8);
    r.Add("ab");
    EXPECT_EQ(r.Add("cde"), 2);
    // c, d, e fill the end; terminator and separator continue at the start
    EXPECT_EQ(bytes(r), std::string("\0\4b\0\4cde", 8));
    // Index 2 still holds the b of "ab", whose start was overwritten; this remnant must not show
    // up as a message.
    EXPECT_EQ(r.WritePosition(), 2);
    EXPECT_EQ(text(r.GetRecent(1)), "cde\r");
    EXPECT_EQ(text(r.GetRecent(2)), "cde\r"); // "ab" is gone
    EXPECT_EQ(r.Lost(), 1);
    EXPECT_EQ(text(r.Get(0)), "cde"); // no longer held: the oldest held
    EXPECT_EQ(text(r.Get(1)), "cde");
}

TEST(MessageRing, AppendAcrossTheEnd) {
    MessageRing r(8);
    r.Add("ab");
    r.Add("c"); // c, 0, 4 at 5..7: the next message starts at 0
    ASSERT_EQ(r.WritePosition(), 0);
    // The ! replaces the zero at 6, the zero moves to 7 and the separator to 0, which leaves 1 as
    // the write position.
    EXPECT_EQ(r.AppendToLast("!"), 2);
    EXPECT_EQ(text(r.GetRecent(1)), "c!\r");
    EXPECT_EQ(r.WritePosition(), 1);
}

TEST(MessageRing, ManyMessagesKeepTheNewest) {
    MessageRing r(16);
    // A message takes four bytes here: two characters, a zero and a separator. After ten, the last
    // three are held and 7 are lost, so number 2 is answered with m7, the oldest held, while
    // number 10 was not added yet and gives null.
    for (int i = 0; i < 10; ++i) r.Add(("m" + std::to_string(i)).c_str());
    EXPECT_EQ(r.Count(), 10);
    EXPECT_EQ(text(r.Get(-1)), "m7\r\nm8\r\nm9\r");
    EXPECT_EQ(r.Lost(), 7);
    EXPECT_EQ(text(r.GetRecent(2)), "m8\r\nm9\r");
    EXPECT_EQ(text(r.Get(9)), "m9");
    EXPECT_EQ(text(r.Get(8)), "m8");
    EXPECT_EQ(text(r.Get(2)), "m7");
    EXPECT_EQ(r.Get(10), nullptr);
}

TEST(MessageRing, MessageAsLongAsTheRingStaysInBounds) {
    MessageRing r(8);
    r.Add("0123456789abcdef");
    EXPECT_EQ(r.Count(), 1);
    const char* all = r.Get(-1);
    ASSERT_NE(all, nullptr);
    // Which characters survive is left open; fewer than 8 shows that a terminator lies within the
    // ring.
    EXPECT_LT(std::string(all).size(), 8u);
    ASSERT_NE(r.Get(0), nullptr);
    EXPECT_LT(std::string(r.Get(0)).size(), 8u);
}

} // namespace
