/*
 * Checks the ring's smallest capacity, its refusal to overwrite unread bytes, and the byte order
 * across its end.
 */
#include "UsbRing.h"

#include <gtest/gtest.h>
#include <numeric>

using vkusbh::UsbRing;

TEST(UsbRing, CapacityMustBeAboveOne) {
    UsbRing r;
    EXPECT_FALSE(r.Allocate(0));
    EXPECT_FALSE(r.Allocate(1));
    EXPECT_TRUE(r.Allocate(2));
}

TEST(UsbRing, PutNeverOverwritesAndGetWrapsAround) {
    UsbRing r;
    ASSERT_TRUE(r.Allocate(10));
    std::vector<uint8_t> in(16);
    std::iota(in.begin(), in.end(), 1);
    EXPECT_EQ(r.Put(in.data(), 7), 7u);
    uint8_t out[16];
    EXPECT_EQ(r.Get(out, 5), 5u);
    // Of the nine bytes offered, the last one, 16, does not fit and is left out.
    EXPECT_EQ(r.Put(in.data() + 7, 9), 8u); // 2 left + 8 free
    EXPECT_EQ(r.space(), 0u);
    EXPECT_EQ(r.Get(out, 16), 10u);
    std::vector<uint8_t> got(out, out + 10), want = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.Get(out, 4), 0u);
}
