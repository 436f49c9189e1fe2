// Handle requests and I/O controls of the channel engine.
#include "ScriptedDevice.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace vkusbh;
using namespace vkusbh::test;

namespace {

// The array holds the raw bytes of a valid request with two 4096-byte rings; callers resize it to
// make wrong lengths.
std::vector<uint8_t> ConnectBytes(uint16_t port) {
    VkUsbConnectRequest req{30, port, 4096, 4096, 0, 0, {0, 0}};
    std::vector<uint8_t> in(sizeof req);
    std::memcpy(in.data(), &req, sizeof req);
    return in;
}

std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace

// Lengths must match exactly: connect takes 30 bytes in and 4 out, query 0 in and 8 out, and
// setting a time-out 4 in and 0 out. A longer input is refused like a shorter one. The no-op
// accepts odd lengths, and an unknown code gets a different error from a wrong length.
TEST(HandleControls, WrongLengthsAndCodesFailWithoutSending) {
    struct Case {
        uint32_t code;
        size_t input;
        uint32_t output;
        uint32_t status;
    } cases[] = {
        {IOCTL_VKUSBH_CONNECT, 30, 8, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_VKUSBH_CONNECT, 29, 4, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_VKUSBH_CONNECT, 34, 4, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_VKUSBH_LISTEN, 30, 4, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_VKUSBH_QUERY, 1, 8, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_VKUSBH_QUERY, 0, 4, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_VKUSBH_SET_READ_TIMEOUT, 2, 0, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_VKUSBH_SET_WRITE_TIMEOUT, 4, 4, STATUS_INVALID_BUFFER_SIZE},
        {IOCTL_VKUSBH_NOP, 17, 3, STATUS_SUCCESS},
        {0x222814, 0, 0, STATUS_INVALID_DEVICE_REQUEST},
    };
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<uint8_t> in = ConnectBytes(101);
        // Cuts the request short or pads it with zeros, so apart from its length the input stays a
        // plausible connect.
        in.resize(c.input);
        uint64_t id = rig.Control(h, c.code, in, c.output);
        ASSERT_NE(rig.Done(id), nullptr);
        EXPECT_EQ(rig.Done(id)->status, c.status);
    }
    // One handle served all the cases, so an empty output and state 0 show that none of them began
    // a channel.
    EXPECT_TRUE(rig.Drain().empty());
    EXPECT_EQ(rig.device.WithEngine([&](ChannelEngine& e) { return e.channelState(h); }), 0);
}

// The first connect is still waiting for its reply, and that is enough to occupy the handle. The
// second fails at once, leaves the first pending and sends no open unit of its own.
TEST(HandleControls, SecondConnectOnOneHandleGives101) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint64_t first = rig.Connect(h, 101);
    uint64_t second = rig.Connect(h, 102);
    EXPECT_EQ(rig.OpenStatus(second), kOpenStatusInUse);
    EXPECT_EQ(rig.Done(first), nullptr);
    EXPECT_EQ(rig.Drain().size(), 1u);
}

// Both a size that is too small and one that is too large are reported for the ring concerned. The
// three tries share one handle, so a failed connect must leave it free; otherwise the second would
// report that the handle is in use.
TEST(HandleControls, RingsThatCannotBeHadGive102And103) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    EXPECT_EQ(rig.OpenStatus(rig.Connect(h, 101, 1, 4096)), kOpenStatusNoSendRing);
    EXPECT_EQ(rig.OpenStatus(rig.Connect(h, 101, 4096, 0)), kOpenStatusNoReceiveRing);
    EXPECT_EQ(rig.OpenStatus(rig.Connect(h, 101, 0xFFFFFFFF, 4096)), kOpenStatusNoSendRing);
    EXPECT_TRUE(rig.Drain().empty());
}

// A handle that has never had a channel still answers a query, with zeros, and accepts time-outs.
TEST(HandleControls, QueryAndTimeoutsOnAFreshHandle) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint64_t q = rig.Control(h, IOCTL_VKUSBH_QUERY, {}, 8);
    EXPECT_EQ(rig.Done(q)->data, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(rig.Done(rig.Control(h, IOCTL_VKUSBH_SET_READ_TIMEOUT, Le32(300), 0))->status,
              STATUS_SUCCESS);
    EXPECT_EQ(rig.Done(rig.Control(h, IOCTL_VKUSBH_SET_WRITE_TIMEOUT, Le32(0), 0))->status,
              STATUS_SUCCESS);
}

TEST(HandleControls, QueryCountsWaitingBytes) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101);
    rig.In({{kUnitData, ch, 30, std::vector<uint8_t>(30, 5)}});
    uint64_t q = rig.Control(h, IOCTL_VKUSBH_QUERY, {}, 8);
    // The waiting bytes are in the second little-endian 32-bit word, so 30 appears at offset 4.
    std::vector<uint8_t> want = {0, 0, 0, 0, 30, 0, 0, 0};
    EXPECT_EQ(rig.Done(q)->data, want);
}

TEST(HandleControls, CancellingAPendingConnectClosesItsChannel) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint64_t id = rig.Connect(h, 101);
    // Draining first lets the open unit leave, and the unit shows the id that the close must
    // carry.
    uint16_t ch = rig.Drain().at(0).id;
    rig.device.Cancel(h, id);
    EXPECT_EQ(rig.Done(id)->status, STATUS_CANCELLED);
    // Unlike an open that times out, a cancelled one sends the close at once.
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitClose, ch, 0, {}}}));
}

// Zero means neither an immediate end nor an endless wait: the request stays pending until the
// next tick. Nothing is sent, because a listener has not told the device anything yet.
TEST(HandleControls, ListenTimeoutOfZeroExpiresOnTheFirstTick) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    VkUsbListenRequest req{34, 5, 64, 64, 0, 0, 0, {0, 0}};
    std::vector<uint8_t> in(sizeof req);
    std::memcpy(in.data(), &req, sizeof req);
    uint64_t id = rig.Control(h, IOCTL_VKUSBH_LISTEN, in, 4);
    EXPECT_EQ(rig.Done(id), nullptr);
    rig.device.Tick();
    EXPECT_EQ(rig.OpenStatus(id), kOpenStatusNoAnswer);
    EXPECT_TRUE(rig.Drain().empty());
}

// A read completes with the 30 bytes that are there and does not wait for the 100 it asked for.
TEST(HandleReads, ReadTakesWhatIsWaiting) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101);
    rig.In({{kUnitData, ch, 30, std::vector<uint8_t>(30, 9)}});
    uint64_t r = rig.Read(h, 100);
    EXPECT_EQ(rig.Done(r)->information, 30u);
    EXPECT_EQ(rig.Done(r)->data, std::vector<uint8_t>(30, 9));
}

// With no read time-out an empty ring gives success with 0 bytes, so a caller cannot tell this
// from the status alone.
TEST(HandleReads, NoDataWithoutTimeoutCompletesAtOnceEmpty) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    rig.Open(h, 101);
    uint64_t r = rig.Read(h, 100);
    ASSERT_NE(rig.Done(r), nullptr);
    EXPECT_EQ(rig.Done(r)->status, STATUS_SUCCESS);
    EXPECT_EQ(rig.Done(r)->information, 0u);
}

// Time-outs of 50, 150 and 250 ms in these tests end on the first, second and third tick, as ticks
// of 100 ms would give. Only the current read gets the time-out status; the one queued behind it
// is cancelled instead of starting a wait of its own.
TEST(HandleReads, TimeoutEndsTheCurrentReadOnTheThirdTickAndCancelsTheRest) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    rig.Open(h, 101, 4096, 4096, 250);
    uint64_t r1 = rig.Read(h, 10), r2 = rig.Read(h, 10);
    rig.device.Tick();
    rig.device.Tick();
    EXPECT_EQ(rig.Done(r1), nullptr);
    rig.device.Tick();
    ASSERT_NE(rig.Done(r1), nullptr);
    EXPECT_EQ(rig.Done(r1)->status, STATUS_TIMEOUT);
    EXPECT_EQ(rig.Done(r1)->information, 0u);
    EXPECT_EQ(rig.Done(r2)->status, STATUS_CANCELLED);
}

// A zero-length read waits even though the channel has no read time-out, where a longer read would
// return at once. It therefore works as a signal that data has come, and the four bytes stay for
// the next read.
TEST(HandleReads, ZeroLengthReadWaitsForDataAndTakesNone) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101);
    uint64_t r = rig.Read(h, 0);
    EXPECT_EQ(rig.Done(r), nullptr);
    rig.In({{kUnitData, ch, 4, {1, 2, 3, 4}}});
    ASSERT_NE(rig.Done(r), nullptr);
    EXPECT_EQ(rig.Done(r)->information, 0u);
    uint64_t next = rig.Read(h, 10);
    EXPECT_EQ(rig.Done(next)->data, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(HandleReads, ReadsBeforeTheOpenFailDisconnected) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    EXPECT_EQ(rig.Done(rig.Read(h, 10))->status, STATUS_ALREADY_DISCONNECTED);
    EXPECT_EQ(rig.Done(rig.Write(h, {1}))->status, STATUS_ALREADY_DISCONNECTED);
    EXPECT_FALSE(StatusSucceeded(STATUS_ALREADY_DISCONNECTED));
    // The time-out status counts as a success, so callers that test only for failure see a
    // timed-out read as one with 0 bytes.
    EXPECT_TRUE(StatusSucceeded(STATUS_TIMEOUT));
}

// Without credit the ring cannot empty, so it takes exactly 4096 of the 10000 bytes. The caller
// must look at the count and send the rest again.
TEST(HandleWrites, WriteTakesWhatFitsInTheSendRing) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    rig.Open(h, 101, 4096);
    uint64_t w = rig.Write(h, std::vector<uint8_t>(10000, 1));
    EXPECT_EQ(rig.Done(w)->information, 4096u);
    uint64_t full = rig.Write(h, {1});
    EXPECT_EQ(rig.Done(full)->information, 0u); // no write time-out: at once, nothing taken
}

// The ring holds 16 bytes and is full after the first write. Credit of 10 frees 10 places, the
// waiting write takes 4, and the next one gets the last 6 of its 20 without waiting for more. The
// ring is then full again with no credit left, so the final write runs into its 150 ms limit on
// the second tick.
TEST(HandleWrites, WriteWaitsForRoomUntilItsTimeout) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101, 16, 4096, 0, 150);
    rig.Write(h, std::vector<uint8_t>(16, 1));
    uint64_t waiting = rig.Write(h, std::vector<uint8_t>(4, 2));
    EXPECT_EQ(rig.Done(waiting), nullptr);
    rig.In({{kUnitCredit, ch, 10, {}}}); // ten bytes leave: the write fits
    EXPECT_EQ(rig.Done(waiting)->information, 4u);
    uint64_t late = rig.Write(h, std::vector<uint8_t>(20, 3));
    EXPECT_EQ(rig.Done(late)->information, 6u);
    uint64_t timed = rig.Write(h, {4});
    rig.device.Tick();
    EXPECT_EQ(rig.Done(timed), nullptr);
    rig.device.Tick();
    EXPECT_EQ(rig.Done(timed)->status, STATUS_TIMEOUT);
}

// The two reads end differently: the queued one is cancelled, while the current one ends because
// its channel closes. Cleanup closes the channel, and CloseHandle afterwards removes the handle
// itself.
TEST(HandleLifecycle, CleanupCancelsWaitingEndsCurrentAndClosesTheChannel) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101, 4096, 4096, 5000);
    uint64_t current = rig.Read(h, 10), waiting = rig.Read(h, 10);
    rig.device.CleanupHandle(h);
    EXPECT_EQ(rig.Done(waiting)->status, STATUS_CANCELLED);
    EXPECT_EQ(rig.Done(current)->status, STATUS_DELETE_PENDING);
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitClose, ch, 0, {}}}));
    rig.device.CloseHandle(h);
    EXPECT_EQ(rig.device.WithEngine([](ChannelEngine& e) { return e.handleCount(); }), 0u);
}

// A new channel on the same handle opens normally, but the earlier close stays recorded for reads,
// which go on failing. A client that wants to read again needs a new handle.
TEST(HandleLifecycle, AfterAnOpenChannelClosesTheHandleMayConnectButNotReadAgain) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101);
    rig.In({{kUnitClose, ch, 0, {}}});
    uint16_t again = rig.Open(h, 101);
    EXPECT_NE(again, 0);
    EXPECT_EQ(rig.Done(rig.Read(h, 1))->status, STATUS_DELETE_PENDING);
}
