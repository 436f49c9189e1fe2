// The channel protocol on the bulk pipes, unit by unit, against a scripted device.
#include "ScriptedDevice.h"

#include <cstring>
#include <gtest/gtest.h>
#include <numeric>

using namespace vkusbh;
using namespace vkusbh::test;

namespace {

// The i * 7 term alone repeats every 256 bytes, so i / 251 is added to tell blocks apart. With
// seed 0, byte 0 is 0, byte 256 is 1 and byte 2048 is 8, so a lost or repeated 2048-byte piece
// shows up in a comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7 + i / 251);
    return v;
}

// Each read asks only for what is still lacking. The loop ends early on a read that is pending,
// failed or empty, so a short result means that no more data was there; the limit of 100 reads
// keeps a faulty engine from hanging the test.
std::vector<uint8_t> ReadAll(Rig& rig, HandleId h, size_t want) {
    std::vector<uint8_t> got;
    for (int i = 0; i < 100 && got.size() < want; ++i) {
        uint64_t id = rig.Read(h, uint32_t(want - got.size()));
        const Completion* c = rig.Done(id);
        if (!c || c->status != STATUS_SUCCESS || c->data.empty()) break;
        got.insert(got.end(), c->data.begin(), c->data.end());
    }
    return got;
}

} // namespace

// The connect stays pending until the reply arrives. Only then is credit granted, and its value is
// the receive ring size, 6000, so the device cannot send more than the ring holds.
TEST(ChannelProtocol, ConnectSendsOpenAndAcceptGrantsTheReceiveRing) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint64_t id = rig.Connect(h, 101, 4096, 6000);
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitOpen, 0x8001, 101, {}}}));
    EXPECT_EQ(rig.Done(id), nullptr);
    rig.In({{kUnitOpenReply, 0x8001, kOpenAccept, {}}});
    EXPECT_EQ(rig.OpenStatus(id), kOpenStatusOpen);
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitCredit, 0x8001, 6000, {}}}));
}

// The refusal itself is answered with a close unit, and the handle falls back to state 0.
TEST(ChannelProtocol, RefusedOpenReports105AndClosesTheId) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint64_t id = rig.Connect(h, 101);
    rig.Drain();
    rig.In({{kUnitOpenReply, 0x8001, kOpenRefuse, {}}});
    EXPECT_EQ(rig.OpenStatus(id), kOpenStatusRefused);
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitClose, 0x8001, 0, {}}}));
    EXPECT_EQ(rig.device.WithEngine([&](ChannelEngine& e) { return e.channelState(h); }), 0);
}

// By the time the accept comes, no request is left to take it. The close tells the device that the
// channel it has just accepted is not wanted.
TEST(ChannelProtocol, LateReplyAfterTheOpenTimedOutIsAnsweredWithClose) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint64_t id = rig.Connect(h, 101);
    rig.Drain();
    rig.device.Tick(); // a connect waits 50 ms: the first tick ends it
    EXPECT_EQ(rig.OpenStatus(id), kOpenStatusNoAnswer);
    EXPECT_TRUE(rig.Drain().empty()); // the time-out itself sends nothing
    rig.In({{kUnitOpenReply, 0x8001, kOpenAccept, {}}});
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitClose, 0x8001, 0, {}}}));
}

// Host ids are the counter with the top bit set, so 0x7FFE gives 0xFFFE, then 0xFFFF, and the wrap
// gives 0x8000. The connects are left pending to keep those ids in use. Setting the counter back
// makes the fourth connect pass over all three and take 0x8001.
TEST(ChannelProtocol, IdCounterWrapsAndSkipsIdsInUse) {
    Rig rig;
    rig.device.WithEngine([](ChannelEngine& e) {
        e.SetIdCounter(0x7FFE);
        return 0;
    });
    std::vector<uint16_t> ids;
    std::vector<HandleId> handles;
    for (int i = 0; i < 3; ++i) {
        HandleId h = rig.device.OpenHandle();
        handles.push_back(h);
        rig.Connect(h, 101);
        ids.push_back(rig.device.WithEngine([&](ChannelEngine& e) { return e.channelId(h); }));
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{0xFFFE, 0xFFFF, 0x8000}));
    // Two rounds later the counter comes back to 0xFFFE, still in use: it is skipped.
    rig.device.WithEngine([](ChannelEngine& e) {
        e.SetIdCounter(0x7FFE);
        return 0;
    });
    HandleId h = rig.device.OpenHandle();
    rig.Connect(h, 101);
    EXPECT_EQ(rig.device.WithEngine([&](ChannelEngine& e) { return e.channelId(h); }), 0x8001);
}

// The stream is an 8-byte header and 3000 bytes of payload, cut into 5, 1995 and 1008 bytes. After
// the second piece 1992 payload bytes have arrived, yet the read must stay pending, because a unit
// of this size is delivered only when complete.
TEST(ChannelProtocol, PayloadSplitOverThreeTransfersIsDeliveredOnceAfterTheThird) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101, 4096, 8192, 1000);
    std::vector<uint8_t> payload = Pattern(3000);
    std::vector<uint8_t> stream = Encode({{kUnitData, ch, 3000, payload}});
    uint64_t read = rig.Read(h, 8192);
    rig.InBytes(std::vector<uint8_t>(stream.begin(), stream.begin() + 5)); // part of the header
    rig.InBytes(std::vector<uint8_t>(stream.begin() + 5, stream.begin() + 2000));
    EXPECT_EQ(rig.Done(read), nullptr);
    EXPECT_EQ(rig.device.WithEngine([&](ChannelEngine& e) { return e.channelState(h); }), 3);
    rig.InBytes(std::vector<uint8_t>(stream.begin() + 2000, stream.end()));
    const Completion* c = rig.Done(read);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->data, payload);
    // The channel has a read time-out, so this read stays pending and ReadAll returns nothing; a
    // second delivery would have given it a byte.
    EXPECT_EQ(ReadAll(rig, h, 1), std::vector<uint8_t>{}); // nothing delivered twice
}

// Units longer than the staging buffer, or than the whole inbound ring, pass in pieces; the unit
// after them is still parsed in place.
TEST(ChannelProtocol, LongUnitsPassWithoutOverflowAndKeepTheFraming) {
    // 4096 and 4097 lie on either side of a size limit, and 20000 needs ten transfers of up to
    // 2048 bytes. The receive ring of 32768 holds the largest case whole, so missing bytes cannot
    // be blamed on a full ring.
    for (size_t length : {size_t(4096), size_t(4097), size_t(5000), size_t(20000)}) {
        SCOPED_TRACE(length);
        Rig rig;
        HandleId h = rig.device.OpenHandle();
        uint16_t ch = rig.Open(h, 101, 4096, 32768);
        std::vector<uint8_t> payload = Pattern(length, 3);
        // The two-byte unit behind the long one checks the framing: if the skip over the payload
        // were off by one byte, 0xAB 0xCD would not come out as data.
        std::vector<uint8_t> stream =
            Encode({{kUnitData, ch, uint32_t(length), payload}, {kUnitData, ch, 2, {0xAB, 0xCD}}});
        for (size_t at = 0; at < stream.size(); at += 2048)
            rig.InBytes(
                std::vector<uint8_t>(stream.begin() + long(at),
                                     stream.begin() + long(std::min(stream.size(), at + 2048))));
        std::vector<uint8_t> want = payload;
        want.insert(want.end(), {0xAB, 0xCD});
        EXPECT_EQ(ReadAll(rig, h, want.size()), want);
    }
}

TEST(ChannelProtocol, DataForUnknownIdsAndUnknownCodesAreSkipped) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101);
    // The unknown code carries 12345 in its value but no payload. Taking that value as a length
    // would swallow the units behind it, whereas the data unit for the unknown id does have three
    // bytes to skip.
    rig.In({{0xAC77, ch, 12345, {}},
            {kUnitData, 0x9999, 3, {1, 2, 3}},
            {0x0000, 0, 0, {}},
            {kUnitData, ch, 2, {7, 8}}});
    EXPECT_EQ(ReadAll(rig, h, 2), (std::vector<uint8_t>{7, 8}));
    EXPECT_TRUE(rig.Drain().size() <= 1); // at most the credit returned for the read
}

// The device sends 20 bytes against a ring of 16. The first 16 are kept in order and the last 4
// are lost, so the second read inside ReadAll comes back empty.
TEST(ChannelProtocol, DataBeyondTheReceiveRingIsDropped) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101, 4096, 16);
    rig.In({{kUnitData, ch, 20, Pattern(20)}});
    std::vector<uint8_t> want = Pattern(16);
    EXPECT_EQ(ReadAll(rig, h, 20), want);
}

TEST(ChannelProtocol, ReadsReturnCreditToTheDevice) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101, 4096, 100);
    rig.In({{kUnitData, ch, 30, Pattern(30)}});
    // Empties the output first, so that the next Drain shows only what the read caused.
    rig.Drain();
    uint64_t read = rig.Read(h, 100);
    ASSERT_NE(rig.Done(read), nullptr);
    EXPECT_EQ(rig.Done(read)->information, 30u);
    // The credit equals the 30 bytes taken, not the 100 asked for or the size of the ring.
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitCredit, ch, 30, {}}}));
}

// A write completes once its bytes are in the send ring, even though nothing may leave yet. Credit
// of 20 releases bytes 0 to 19; the next 100 release the remaining 30, continuing at byte 20.
TEST(ChannelProtocol, NothingIsSentWithoutCredit) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101);
    uint64_t w = rig.Write(h, Pattern(50));
    ASSERT_NE(rig.Done(w), nullptr);
    EXPECT_EQ(rig.Done(w)->information, 50u);
    EXPECT_TRUE(rig.Drain().empty());
    rig.In({{kUnitCredit, ch, 20, {}}});
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitData, ch, 20, Pattern(20)}}));
    rig.In({{kUnitCredit, ch, 100, {}}});
    std::vector<uint8_t> all = Pattern(50), rest(all.begin() + 20, all.end());
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitData, ch, 30, rest}}));
}

// Both channels get ample credit, so the 2048-byte transfer is the only limit on what is sent.
TEST(ChannelProtocol, RoomIsSharedWholeSendsFirstThenSplit) {
    Rig rig;
    HandleId a = rig.device.OpenHandle(), b = rig.device.OpenHandle();
    uint16_t ida = rig.Open(a, 101, 8192), idb = rig.Open(b, 102, 8192);
    rig.In({{kUnitCredit, ida, 100000, {}}, {kUnitCredit, idb, 100000, {}}});
    rig.Drain();
    // Hold the output busy while both send rings fill, then let one transfer go.
    rig.Write(b, Pattern(1)); // starts a transfer of 1 byte that stays in flight
    rig.Write(a, Pattern(100));
    std::vector<uint8_t> big = Pattern(5000);
    // The first byte has already gone out, so dropping it here makes the two writes on this
    // channel one continuous pattern of 5000 bytes.
    big.erase(big.begin());
    rig.Write(b, big);
    {
        std::lock_guard<std::mutex> lock(rig.pipes.mutex);
        ASSERT_TRUE(rig.pipes.outPending);
        rig.pipes.outPending = false;
    }
    // This call starts the next transfer on the same pipes, so the pending flag is cleared and the
    // lock released before it.
    rig.device.OutComplete(TransferResult::Ok);
    std::vector<uint8_t> transfer;
    {
        std::lock_guard<std::mutex> lock(rig.pipes.mutex);
        transfer = rig.pipes.outs.back();
    }
    // The transfer is filled exactly: 8 + 100 for the first unit and 8 + 1932 for the second make
    // 2048.
    EXPECT_EQ(transfer.size(), 2048u);
    std::vector<Unit> units = Decode(transfer);
    ASSERT_EQ(units.size(), 2u);
    // The whole-send pass (share 1024) serves the 100 bytes; the split pass (share 1940) gives
    // the other channel 1932.
    EXPECT_EQ(units[0].id, ida);
    EXPECT_EQ(units[0].value, 100u);
    EXPECT_EQ(units[1].id, idb);
    EXPECT_EQ(units[1].value, 1932u);
}

TEST(ChannelProtocol, DeviceOpensAListenerOrIsRefused) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    VkUsbListenRequest req{34, 77, 4096, 2048, 5000, 0, 0, {0, 0}};
    std::vector<uint8_t> in(sizeof req);
    std::memcpy(in.data(), &req, sizeof req);
    uint64_t id = rig.Control(h, IOCTL_VKUSBH_LISTEN, in, 4);
    EXPECT_TRUE(rig.Drain().empty());
    // Nobody listens on 78, so that open is refused and the listener keeps waiting. The second
    // open matches 77 although its upper 16 bits are set, which shows that only the lower 16 bits
    // count as the port.
    rig.In({{kUnitOpen, 0x1234, 78, {}}, {kUnitOpen, 0x1235, 0xFFFF0000u | 77, {}}});
    EXPECT_EQ(rig.OpenStatus(id), kOpenStatusOpen);
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitOpenReply, 0x1234, kOpenRefuse, {}},
                                              {kUnitOpenReply, 0x1235, kOpenAccept, {}},
                                              {kUnitCredit, 0x1235, 2048, {}}}));
    // The channel takes the id chosen by the device, which has no top bit, instead of one from the
    // host counter.
    EXPECT_EQ(rig.device.WithEngine([&](ChannelEngine& e) { return e.channelId(h); }), 0x1235);
}

// The device already knows that the channel is gone, so no close unit goes back. Reads that come
// later fail in the same way as the one that was waiting.
TEST(ChannelProtocol, CloseFromTheDeviceEndsTheChannelWithoutAnswer) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101, 4096, 4096, 5000);
    uint64_t read = rig.Read(h, 10);
    rig.In({{kUnitClose, ch, 0, {}}});
    ASSERT_NE(rig.Done(read), nullptr);
    EXPECT_EQ(rig.Done(read)->status, STATUS_DELETE_PENDING);
    EXPECT_TRUE(rig.Drain().empty());
    uint64_t later = rig.Read(h, 10);
    EXPECT_EQ(rig.Done(later)->status, STATUS_DELETE_PENDING);
}

// With the output stalled, a flood of opens from the device fills the control ring; units that
// do not fit are dropped whole, and the stream that finally goes out is made of whole units.
TEST(ChannelProtocol, FullControlRingNeverHoldsAPartialUnit) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    rig.Connect(h, 101); // the open unit goes out and its transfer stays in flight
    // No one listens on port 9, so each of these opens asks for an 8-byte refusal in the control
    // ring.
    std::vector<Unit> burst(256, Unit{kUnitOpen, 0x4000, 9, {}});
    size_t queued = 0;
    // 520 bursts of 256 ask for 133120 refusals, or 1064960 bytes, which is more than the ring can
    // hold.
    for (int i = 0; i < 520; ++i) {
        rig.In(burst);
        queued = rig.device.WithEngine([](ChannelEngine& e) { return e.queuedControlBytes(); });
        EXPECT_EQ(queued % 8, 0u);
    }
    size_t dropped =
        rig.device.WithEngine([](ChannelEngine& e) { return e.droppedControlUnits(); });
    EXPECT_EQ(queued, ChannelEngine::kControlRingSize);
    EXPECT_EQ(dropped, 520u * 256 - ChannelEngine::kControlRingSize / 8);
    std::vector<Unit> sent = rig.Drain();
    // The extra unit is the open of the first connect, which had left the ring before the flood
    // began.
    EXPECT_EQ(sent.size(), 1 + ChannelEngine::kControlRingSize / 8);
}

// Failed transfers are submitted again a few times; past that the device counts as removed and
// nothing is left waiting.
TEST(ChannelProtocol, FailedTransfersAreRetriedThenTreatedAsSurpriseRemoval) {
    for (bool out : {false, true}) {
        SCOPED_TRACE(out ? "OUT" : "IN");
        Rig rig;
        HandleId h = rig.device.OpenHandle();
        rig.Open(h, 101, 4096, 4096, 5000);
        uint64_t read = rig.Read(h, 10);
        if (out) rig.Connect(rig.device.OpenHandle(), 102); // its open unit stays in flight
        ASSERT_TRUE(out ? rig.pipes.outPending : rig.pipes.inPending);
        size_t outs = rig.pipes.outs.size();
        int ins = rig.pipes.inSubmits;
        // The loop reports one failure more than kTransferRetries. Each earlier failure causes a
        // new submission, and the last one reports the loss, so lost must still be 0 at the top of
        // every round.
        for (int i = 0; i <= ChannelEngine::kTransferRetries; ++i) {
            EXPECT_EQ(rig.sink.lost, 0);
            if (out) {
                rig.pipes.outPending = false;
                rig.device.OutComplete(TransferResult::Failed);
            } else {
                rig.pipes.inPending = false;
                rig.device.InComplete(TransferResult::Failed, nullptr, 0);
            }
        }
        // Only the failing pipe may be submitted again; the count of the other one must not move.
        EXPECT_EQ(rig.pipes.outs.size(), outs + (out ? ChannelEngine::kTransferRetries : 0));
        EXPECT_EQ(rig.pipes.outs.back(), rig.pipes.outs[outs - 1]); // the same bytes again
        EXPECT_EQ(rig.pipes.inSubmits, ins + (out ? 0 : ChannelEngine::kTransferRetries));
        EXPECT_EQ(rig.sink.lost, 1);
        EXPECT_EQ(rig.device.state(), UsbDevice::SurpriseRemoved);
        EXPECT_FALSE(rig.device.interfaceEnabled());
        ASSERT_NE(rig.Done(read), nullptr);
        EXPECT_EQ(rig.Done(read)->status, STATUS_DELETE_PENDING);
    }
}
