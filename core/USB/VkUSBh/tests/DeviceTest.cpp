// The device state machine: configuration, Plug and Play events and power.
#include "ScriptedDevice.h"

#include <gtest/gtest.h>

using namespace vkusbh;
using namespace vkusbh::test;

// The accepted layout is exactly 0x81 then 0x02, both of type 2, which is bulk in USB descriptors.
// The other rows each break one rule: a third endpoint, address 0x82, swapped order, type 3
// (interrupt), a missing OUT endpoint, and a declared count of 3 with two endpoints listed.
TEST(DeviceStart, EndpointsMustBeBulkInThenBulkOut) {
    struct Case {
        std::vector<EndpointInfo> endpoints;
        uint8_t declared;
        bool good;
    } cases[] = {
        {{{0x81, 2}, {0x02, 2}}, 0xFF, true},  {{{0x81, 2}, {0x02, 2}, {0x83, 3}}, 0xFF, false},
        {{{0x82, 2}, {0x02, 2}}, 0xFF, false}, {{{0x02, 2}, {0x81, 2}}, 0xFF, false},
        {{{0x81, 3}, {0x02, 2}}, 0xFF, false}, {{{0x81, 2}}, 0xFF, false},
        {{{0x81, 2}, {0x02, 2}}, 3, false},
    };
    for (const Case& c : cases) {
        ScriptedDevice pipes;
        RecordingSink sink;
        pipes.configuration = ConfigDescriptor(c.endpoints, c.declared);
        UsbDevice device(pipes, sink);
        uint32_t status = device.Start();
        EXPECT_EQ(status, c.good ? STATUS_SUCCESS : STATUS_DEVICE_CONFIGURATION_ERROR);
        EXPECT_EQ(device.interfaceEnabled(), c.good);
        EXPECT_EQ(device.state(), c.good ? UsbDevice::Started : UsbDevice::NotStarted);
        // A rejected configuration must leave the pipes untouched: no IN transfer submitted and no
        // configuration selected.
        EXPECT_EQ(pipes.inSubmits, c.good ? 1 : 0);
        EXPECT_EQ(pipes.selects.size(), c.good ? 1u : 0u);
    }
}

TEST(DeviceStart, NamesTheDeviceOnTheDebugOutput) {
    Rig rig;
    ASSERT_EQ(rig.debug.size(), 3u);
    EXPECT_EQ(rig.debug[0], "VKUSBH - Configuring device from Test Maker\n");
    EXPECT_EQ(rig.debug[1], "VKUSBH - Product is Test Server\n");
    EXPECT_EQ(rig.debug[2], "VKUSBH - Serial number is 0001\n");
    EXPECT_TRUE(rig.device.timerRunning());
}

// The device is never started here, yet the request completes at once. The refusal travels as four
// little-endian output bytes, so 107 reads {107, 0, 0, 0}.
TEST(DeviceStart, ConnectNeedsAStartedDevice) {
    ScriptedDevice pipes;
    RecordingSink sink;
    UsbDevice device(pipes, sink);
    HandleId h = device.OpenHandle();
    HandleRequest r;
    r.id = 1;
    r.kind = RequestKind::Control;
    r.code = IOCTL_VKUSBH_CONNECT;
    r.input.resize(30);
    r.length = 4;
    device.Submit(h, r);
    ASSERT_EQ(sink.done.size(), 1u);
    EXPECT_EQ(sink.done[0].data, (std::vector<uint8_t>{107, 0, 0, 0}));
}

// A stop announced by QueryStop is a pause. The channel keeps its state 3 and its id, so data sent
// to the same id after the restart still reaches the handle.
TEST(DevicePnp, QueryStopThenStopKeepsChannelsAndRestartGoesOn) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101, 4096, 4096, 5000);
    rig.device.QueryStop();
    rig.device.Stop();
    EXPECT_EQ(rig.device.state(), UsbDevice::NotStarted);
    EXPECT_FALSE(rig.device.timerRunning());
    EXPECT_EQ(rig.pipes.inCancels, 1);
    EXPECT_EQ(rig.pipes.selects, std::vector<uint8_t>{1}); // not deselected
    EXPECT_EQ(rig.device.WithEngine([&](ChannelEngine& e) { return e.channelState(h); }), 3);
    // The scripted pipe does not end a cancelled transfer by itself; the test clears the flag and
    // reports the completion by hand.
    rig.pipes.inPending = false;
    rig.device.InComplete(TransferResult::Cancelled, nullptr, 0);

    EXPECT_EQ(rig.device.Start(), STATUS_SUCCESS);
    EXPECT_TRUE(rig.device.interfaceEnabled());
    rig.In({{kUnitData, ch, 3, {1, 2, 3}}});
    uint64_t r = rig.Read(h, 10);
    EXPECT_EQ(rig.Done(r)->data, (std::vector<uint8_t>{1, 2, 3}));
}

// Start finds the old IN transfer still pending and must not submit a second one. The cancelled
// completion then has to submit the next read, taking inSubmits from 1 to 2; if it simply ended,
// nothing would read the pipe again.
TEST(DevicePnp, RestartBeforeTheCancelledReadEndedKeepsTheReadLoop) {
    Rig rig;
    rig.device.QueryStop();
    rig.device.Stop();
    EXPECT_EQ(rig.device.Start(), STATUS_SUCCESS);
    EXPECT_EQ(rig.pipes.inSubmits, 1); // the first IN transfer is still being cancelled
    rig.pipes.inPending = false;
    rig.device.InComplete(TransferResult::Cancelled, nullptr, 0);
    EXPECT_EQ(rig.pipes.inSubmits, 2);
    EXPECT_TRUE(rig.pipes.inPending);
}

// Going to D3 returns false because the cancelled read is still outstanding. Waking before it ends
// drops the power-down, so the late completion restarts reading and powerDownDone stays 0.
TEST(DevicePower, WakeBeforeTheCancelledReadEndedKeepsTheReadLoop) {
    Rig rig;
    EXPECT_FALSE(rig.device.SetDevicePower(UsbDevice::Power::D3));
    EXPECT_TRUE(rig.device.SetDevicePower(UsbDevice::Power::D0));
    rig.pipes.inPending = false;
    rig.device.InComplete(TransferResult::Cancelled, nullptr, 0);
    EXPECT_EQ(rig.pipes.inSubmits, 2);
    EXPECT_EQ(rig.sink.powerDownDone, 0);
    EXPECT_EQ(rig.device.power(), UsbDevice::Power::D0);
}

// Without QueryStop first, Stop gives everything up: the channel falls to state 0 and a second
// select, with 0, follows the 1 from the start.
TEST(DevicePnp, StopFromStartedClosesChannelsAndDeselects) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    rig.Open(h, 101);
    rig.device.Stop();
    EXPECT_EQ(rig.device.WithEngine([&](ChannelEngine& e) { return e.channelState(h); }), 0);
    EXPECT_EQ(rig.pipes.selects, (std::vector<uint8_t>{1, 0}));
}

// A pending read fails with an error status, while a pending connect completes with an open status
// in its output. Requests made after the removal follow the same split, but the connect now
// reports that there is no power instead of no answer.
TEST(DevicePnp, SurpriseRemovalCompletesEveryPendingRequest) {
    Rig rig;
    HandleId a = rig.device.OpenHandle(), b = rig.device.OpenHandle();
    rig.Open(a, 101, 4096, 4096, 5000);
    uint64_t read = rig.Read(a, 10);
    uint64_t connect = rig.Connect(b, 102);
    rig.device.SurpriseRemoval();
    EXPECT_EQ(rig.Done(read)->status, STATUS_DELETE_PENDING);
    EXPECT_EQ(rig.OpenStatus(connect), kOpenStatusNoAnswer);
    EXPECT_EQ(rig.sink.interfaceChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.Done(rig.Read(a, 10))->status, STATUS_DELETE_PENDING);
    EXPECT_EQ(rig.OpenStatus(rig.Connect(b, 102)), kOpenStatusNotPowered);
}

// After Remove even a connect fails with a plain error status, unlike after SurpriseRemoval alone.
// Handles can still be opened and must still be closed, and the count reaches 0 only when both are
// gone.
TEST(DevicePnp, RemovalFreesTheDeviceAndLeavesHandleStubs) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    rig.Open(h, 101);
    rig.device.SurpriseRemoval();
    rig.device.Remove();
    EXPECT_EQ(rig.device.state(), UsbDevice::Removed);
    EXPECT_EQ(rig.device.WithEngine([](ChannelEngine& e) { return e.queuedControlBytes(); }), 0u);
    EXPECT_EQ(rig.Done(rig.Read(h, 10))->status, STATUS_DELETE_PENDING);
    EXPECT_EQ(rig.Done(rig.Connect(h, 101))->status, STATUS_DELETE_PENDING);
    HandleId late = rig.device.OpenHandle();
    EXPECT_EQ(rig.Done(rig.Read(late, 10))->status, STATUS_DELETE_PENDING);
    rig.device.CloseHandle(h);
    rig.device.CloseHandle(late);
    EXPECT_EQ(rig.device.WithEngine([](ChannelEngine& e) { return e.handleCount(); }), 0u);
}

TEST(DevicePnp, CancelledRemoveRestoresTheState) {
    Rig rig;
    rig.device.QueryRemove();
    EXPECT_EQ(rig.device.state(), UsbDevice::RemovePending);
    rig.device.CancelRemove();
    EXPECT_EQ(rig.device.state(), UsbDevice::Started);
}

// Power-down has two parts that may end in either order: the cancelled IN transfer and the output
// that carries the close unit. powerDownDone is raised once, after the later of them, and here
// that is the output.
TEST(DevicePower, SleepClosesChannelsSendsCloseFirstAndWakeRestartsTheLoops) {
    Rig rig;
    HandleId h = rig.device.OpenHandle();
    uint16_t ch = rig.Open(h, 101, 4096, 4096, 5000);
    uint64_t read = rig.Read(h, 10);
    EXPECT_FALSE(rig.device.SetSystemPower(3)); // waits for the IN transfer and the output
    EXPECT_EQ(rig.Done(read)->status, STATUS_DELETE_PENDING);
    EXPECT_EQ(rig.pipes.inCancels, 1);
    EXPECT_FALSE(rig.device.timerRunning());
    rig.pipes.inPending = false;
    rig.device.InComplete(TransferResult::Cancelled, nullptr, 0);
    EXPECT_EQ(rig.sink.powerDownDone, 0);
    EXPECT_EQ(rig.Drain(), (std::vector<Unit>{{kUnitClose, ch, 0, {}}}));
    EXPECT_EQ(rig.sink.powerDownDone, 1);
    EXPECT_EQ(rig.device.power(), UsbDevice::Power::D3);
    EXPECT_EQ(rig.OpenStatus(rig.Connect(rig.device.OpenHandle(), 101)), kOpenStatusNotPowered);

    // The count is saved so that the check shows exactly one new IN transfer, whatever was
    // submitted before the sleep.
    int inSubmits = rig.pipes.inSubmits;
    EXPECT_TRUE(rig.device.SetSystemPower(0));
    EXPECT_EQ(rig.pipes.inSubmits, inSubmits + 1);
    EXPECT_TRUE(rig.device.timerRunning());
    HandleId fresh = rig.device.OpenHandle();
    EXPECT_NE(rig.Open(fresh, 101), 0);
}
