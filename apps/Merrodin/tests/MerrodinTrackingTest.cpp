// Turning the tracked heads towards a source through the tracking-service manager on its
// fixed port, in a network of the test's own: the offset filters written, and each failing
// step.
#include "AttributeIds.h"
#include "MerrodinDlg.h"
#include "MerrodinTemplates.h"
#include "TrackingServiceTest.h"

#include <gtest/gtest.h>

#include <numbers>

using zetmanager::Fault;

namespace {

class MerrodinTracking : public vktest::TrackingServiceTest {
protected:
    void CloseDialog() override { dialog.reset(); }
    // Every server's filters include the type the player does not use.
    void Serve(std::initializer_list<const char*> servers) {
        TrackingServiceTest::Serve(servers);
        if (HasFatalFailure()) return;
        manager.Core(0)->SetFilterFactory(vktest::TwoFilterKinds);
    }
    void StartEngine() { TrackingServiceTest::StartEngine(3); }
    CMerrodinDlg& Open() {
        dialog = std::make_unique<CMerrodinDlg>(&seq, true, false, "", -1);
        EXPECT_TRUE(dialog->Create());
        return *dialog;
    }

    std::unique_ptr<CMerrodinDlg> dialog;
};

using vktest::ExpectNear;

} // namespace

TEST_F(MerrodinTracking, EveryMappingTurnsTowardsTheSource) {
    Serve({"-d 8 -s 0x3 -w 1"});
    StartEngine();
    auto& d = Open();
    // Listener at (1, 1, 0) facing 45 degrees; source 1 straight along +y from it: a turn of
    // 45 degrees, whatever the pitch and the source's own orientation.
    ASSERT_TRUE(seq.SetPose(0, vkattr::ListenerLocationRad, 1, 1, 0, std::numbers::pi_v<float> / 4,
                            0.3f, 0));
    ASSERT_TRUE(seq.SetPose(1, vkattr::SrcLocationRad, 1, 3, 0.5f, 1, 1, 1));
    // Station 1 already holds an offset filter behind one of another type.
    const MappingId m0{0, 0, 0}, m1{0, 0, 1};
    ASSERT_EQ(client.AddFilter(m1, 7), 0);
    ASSERT_EQ(client.AddFilter(m1, 3), 1);
    const float old[3] = {30, 5, 6}, oldPosition[3] = {1, 2, 3};
    ASSERT_EQ(client.SetFilterAttributeFloatArray(m1, 1, 2, 3, old), 0);
    ASSERT_EQ(client.SetFilterAttributeFloatArray(m1, 1, 1, 3, oldPosition), 0);
    ASSERT_EQ(client.SetFilterAttributeInt(m1, 1, 5, 1), 0);
    ASSERT_EQ(client.EnableFilter(m1, 1, false), 0);

    EXPECT_EQ(d.Reorient(1), 0);
    int count = 0;
    ASSERT_EQ(client.GetNumFilters(m0, &count), 0);
    ASSERT_EQ(count, 1); // added
    ExpectNear(Floats(m0, 0, 2), {45, 0, 0});
    ExpectNear(Floats(m0, 0, 1), {0, 0, 0});
    EXPECT_EQ(Int(m0, 0, 4), 0);
    EXPECT_EQ(Int(m0, 0, 5), 0);
    EXPECT_TRUE(Enabled(m0, 0));
    ASSERT_EQ(client.GetNumFilters(m1, &count), 0);
    ASSERT_EQ(count, 2); // found and used again: its yaw goes on from where it was
    ExpectNear(Floats(m1, 1, 2), {75, 0, 0});
    ExpectNear(Floats(m1, 1, 1), {0, 0, 0});
    EXPECT_EQ(Int(m1, 1, 5), 0);
    EXPECT_TRUE(Enabled(m1, 1));

    // The joystick: button 1 pressed while button 6 is held, towards source 1 again.
    d.PollButtons(0x20);
    d.PollButtons(0x21);
    ExpectNear(Floats(m0, 0, 2), {90, 0, 0});
    ExpectNear(Floats(m1, 1, 2), {120, 0, 0});
}

TEST_F(MerrodinTracking, ReorientStopsAtTheFirstFailingStep) {
    auto& d = Open();
    EXPECT_EQ(d.Reorient(1), -1); // the engine has not started
    StartEngine();
    EXPECT_EQ(d.Reorient(1), -8); // no service at all
    Serve({"-d 8 -s 0x3 -w 1"});
    namespace op = zetservice;
    struct Case {
        int source;
        int falseOp; // the procedure that answers false, -1 none
        int step;
    } cases[] = {
        {3, -1, -2},
        {-1, -1, -2},
        {1, op::GetMappingSize, -8},
        {1, op::GetMappingList, -9},
        {1, op::GetNumFilters, -10},
        {1, op::AddFilter, -12},
        {1, op::SetFilterAttributeFloatArray, -13},
        {1, op::SetFilterAttributeInt, -15},
        {1, op::EnableFilter, -17},
        // The filters exist by now: their types and angles are read.
        {1, op::GetFilterType, -11},
        {1, op::GetFilterAttributeFloatArray, -18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source) + " op " + std::to_string(c.falseOp));
        Fault f;
        if (c.falseOp >= 0) f = {Fault::Mode::False, 0, c.falseOp};
        manager.SetFault(f);
        EXPECT_EQ(d.Reorient(c.source), c.step);
    }
    manager.SetFault({});
    EXPECT_EQ(d.Reorient(0), 0);
    // A service without mappings.
    manager.Core(0)->Close();
    EXPECT_EQ(d.Reorient(0), -8);
}

TEST_F(MerrodinTracking, TheTrackerStateShowsOnlyWhileTheListenerHasASensor) {
    StartEngine();
    auto& d = Open();
    for (int sensor : {1, -1, 0}) {
        ASSERT_TRUE(seq.SetInt(0, vkattr::TrackerSensor, sensor));
        drv.Advance(100);
        EXPECT_EQ(d.At(merrodin::IdcTracker).Visible(), sensor >= 0) << sensor;
        EXPECT_EQ(d.IsChecked(merrodin::IdcTracker), sensor >= 0 && seq.IsStationActive(0, sensor))
            << sensor;
    }
}

int main(int argc, char** argv) {
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
