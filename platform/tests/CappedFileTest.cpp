/*
 * Writes small files of known size around a cap, then reads them and a few special paths through
 * ReadFileCapped, checking the result code and the size left in the output string for each.
 */
#include <platform/CappedFile.h>

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using vkplatform::CappedRead;
using vkplatform::ReadFileCapped;

TEST(CappedFile, CountsTheBytesAsTheyArrive) {
    char dir[] = "/tmp/vkcapped-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string small = std::string(dir) + "/small", exact = std::string(dir) + "/exact",
                      over = std::string(dir) + "/over";
    // Each temporary stream closes at the end of its statement, so the bytes are on file before
    // the reads below.
    std::ofstream(small) << "abc";
    std::ofstream(exact) << std::string(100, 'x');
    std::ofstream(over) << std::string(101, 'x');
    struct Case {
        std::string path;
        size_t cap;
        CappedRead result;
        size_t size;
    } cases[] = {
        {small, 100, CappedRead::Ok, 3},
        {exact, 100, CappedRead::Ok, 100},
        {over, 100, CappedRead::TooLarge, 0},
        {"/dev/zero", 1 << 20, CappedRead::TooLarge, 0}, // endless: stops at the cap
        {"/dev/null", 10, CappedRead::Ok, 0},
        {std::string(dir) + "/missing", 10, CappedRead::CannotOpen, 0},
        {dir, 10, CappedRead::ReadError, 0}, // a folder
    };
    for (const Case& c : cases) {
        // Starting from old text shows that it is replaced, and that a failed read leaves the
        // string empty: 101 bytes against a cap of 100 gives size 0.
        std::string out = "old";
        EXPECT_EQ(ReadFileCapped(c.path, c.cap, out), c.result) << c.path;
        EXPECT_EQ(out.size(), c.size) << c.path;
    }
    EXPECT_EQ(vkplatform::CappedReadMessage(CappedRead::TooLarge, "a.seq", 10),
              "a.seq:  longer than 10 bytes");
    std::remove(small.c_str()), std::remove(exact.c_str()), std::remove(over.c_str());
    ::rmdir(dir);
}
