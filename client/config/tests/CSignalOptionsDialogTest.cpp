/*
 * Plays the user's part in a modal run of the signal options dialog and checks both its controls
 * and the options it gives back. Fixture::Run queues a callback for the next modal dialog and then
 * calls DoModal, so the actions and the checks on open controls happen inside that callback, and
 * the options are read after it. Where the dialog will raise a message box, the answer has to be
 * queued with AnswerNext before the click that raises it.
 */
#include "CSignalOptionsDialog.h"
#include "ModelBackend.h"

#include <gtest/gtest.h>

using namespace vkui;
using D = CSignalOptionsDialog;

namespace {

// ui is declared before dialog, so the driver is constructed first and outlives the dialog.
struct Fixture {
    UiDriver ui;
    D dialog;
    // Runs the dialog with what the user does in it.
    int Run(const std::function<void(Dialog&)>& user) {
        bool ran = false;
        ui.OnNextModal([&](Dialog& d) {
            ran = true;
            user(d);
        });
        const int r = dialog.DoModal();
        // Without this, a DoModal that never ran the callback would skip the checks inside it
        // unnoticed.
        EXPECT_TRUE(ran);
        return r;
    }
};

// Channel and loop values are the same for each caller, and fields not set here are zero.
SignalOptions Options(int memory, float rate, int quality, int memoryQuality, int type) {
    SignalOptions o{};
    o.channel = 1;
    o.memory = memory;
    o.memory_sample_rate = rate;
    o.interpolator_quality = quality;
    o.memory_interpolator_quality = memoryQuality;
    o.memory_sample_type = type;
    o.memory_loop_count = 2;
    o.memory_loop_start_us = 500;
    o.memory_loop_end_us = 9000;
    return o;
}

} // namespace

TEST(CSignalOptionsDialog, OpensWithTheOptionsShownAndOkGivesThemBack) {
    Fixture f;
    f.dialog.options = Options(1, 22050, 0, 5, 4);
    EXPECT_EQ(f.Run([&](Dialog& d) {
        EXPECT_EQ(d.ItemText(D::IdcChannel), "1");
        EXPECT_EQ(d.IsChecked(D::IdcDiskStreaming), 0);
        // Quality 0 opens on entry 0 and 5 on entry 1. The second list is left alone, yet it comes
        // back as 1 and not 5, because OK reads the entry and not the old value.
        EXPECT_EQ(d.At(D::IdcInterpolator).Selection(), 0);       // Worst
        EXPECT_EQ(d.At(D::IdcMemoryInterpolator).Selection(), 1); // Medium
        EXPECT_EQ(d.ItemText(D::IdcSampleRate), "22050.0");
        // A rate that matches no list entry stands in the field as text, with nothing selected.
        EXPECT_EQ(d.At(D::IdcSampleRate).Selection(), -1);
        EXPECT_EQ(d.At(D::IdcSampleType).Selection(), 4);
        EXPECT_EQ(d.ItemText(D::IdcLoopEnd), "9000");
        EXPECT_TRUE(d.At(D::IdcLoopCount).Enabled());
        d.UserSelect(D::IdcInterpolator, 2);
        // The blanks around the number must not matter: 96000 comes back.
        d.UserType(D::IdcSampleRate, "  96000 ");
        d.UserSelect(D::IdcSampleType, 6);
        // The largest 64-bit value shows that the loop end is not narrowed or rounded on its way
        // through.
        d.UserType(D::IdcLoopEnd, "9223372036854775807");
        d.UserClick(IdOk);
    }),
              IdOk);
    // The block is packed: its fields are compared as values (+), never bound by reference.
    const SignalOptions o = f.dialog.options;
    EXPECT_EQ(+o.interpolator_quality, -1);
    EXPECT_EQ(+o.memory_interpolator_quality, 1);
    EXPECT_EQ(+o.memory_sample_rate, 96000.0f);
    EXPECT_EQ(+o.memory_sample_type, 6);
    EXPECT_EQ(+o.memory, 1);
    EXPECT_EQ(+o.memory_loop_count, 2);
    EXPECT_EQ(+o.memory_loop_end_us, INT64_MAX);
}

// Memory 0 opens with the box checked and the rate -1 as "Native". One click on the box frees the
// nine greyed controls and turns memory to 1, while the rate stays -1.
TEST(CSignalOptionsDialog, DiskStreamingGreysTheMemoryAndLoopControls) {
    Fixture f;
    f.dialog.options = Options(0, -1, -1, -1, 0);
    f.Run([&](Dialog& d) {
        EXPECT_EQ(d.IsChecked(D::IdcDiskStreaming), 1);
        EXPECT_EQ(d.ItemText(D::IdcSampleRate), "Native");
        for (int id : {1363, 1364, 1365, 1367, 1368, 1369, 1372, 1375, 1379})
            EXPECT_FALSE(d.At(id).Enabled()) << id;
        EXPECT_TRUE(d.At(D::IdcInterpolator).Enabled());
        d.UserClick(D::IdcDiskStreaming);
        for (int id : {1363, 1364, 1365, 1367, 1368, 1369, 1372, 1375, 1379})
            EXPECT_TRUE(d.At(id).Enabled()) << id;
        d.UserClick(IdOk);
    });
    EXPECT_EQ(+f.dialog.options.memory, 1);
    EXPECT_EQ(+f.dialog.options.memory_sample_rate, -1.0f);
}

TEST(CSignalOptionsDialog, SampleRateTexts) {
    // Words are matched without regard to case or outer blanks, native giving -1 and automatic 0,
    // and a unit after the number is accepted. Other words and an empty field are refused.
    const struct {
        const char* typed;
        bool ok;
        float rate;
    } cases[] = {{"native", true, -1},           {" AUTOMATIC ", true, 0}, {"44100", true, 44100},
                 {"11025.5 Hz", true, 11025.5f}, {"fast", false, 0},       {"", false, 0}};
    for (const auto& c : cases) {
        Fixture f;
        // The starting rate 8000 differs from each accepted result, so a rate that was never
        // written back fails the test.
        f.dialog.options = Options(1, 8000, 0, 0, 0);
        bool stayed = false;
        f.Run([&](Dialog& d) {
            d.UserType(D::IdcSampleRate, c.typed);
            if (!c.ok) f.ui.AnswerNext(IdOk);
            d.UserClick(IdOk);
            // Noted inside the callback, while it still shows whether the click on OK ended the
            // dialog.
            stayed = !d.Ended();
        });
        EXPECT_EQ(stayed, !c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(float(f.dialog.options.memory_sample_rate), c.rate) << c.typed;
        } else {
            ASSERT_EQ(f.ui.Boxes().size(), 1u);
            EXPECT_EQ(f.ui.Boxes()[0], "Sample rate value not recognized");
            EXPECT_EQ(f.dialog.FocusedControl(), D::IdcSampleRate);
        }
    }
    // Choosing an entry puts its text in the field.
    Fixture f;
    f.Run([&](Dialog& d) {
        // Entries count from 0, and entry 4 is "44100".
        d.UserSelect(D::IdcSampleRate, 4);
        EXPECT_EQ(d.ItemText(D::IdcSampleRate), "44100");
        d.UserClick(IdOk);
    });
    EXPECT_EQ(float(f.dialog.options.memory_sample_rate), 44100.0f);
}

// For each loop field, a bad text must raise that field's own message and leave the dialog open; a
// good one then lets the same run finish.
TEST(CSignalOptionsDialog, UnreadableLoopValuesKeepTheDialogOpen) {
    const struct {
        int id;
        const char* box;
    } cases[] = {{D::IdcLoopCount, "Count value not recognized"},
                 {D::IdcLoopStart, "Begin value not recognized"},
                 {D::IdcLoopEnd, "End value not recognized"}};
    for (const auto& c : cases) {
        Fixture f;
        f.Run([&](Dialog& d) {
            d.SetItemText(c.id, "abc"); // pasted: the field takes digits only from the keys
            f.ui.AnswerNext(IdOk);
            d.UserClick(IdOk);
            EXPECT_FALSE(d.Ended());
            // The 0x prefix is read as hexadecimal, so 16 is expected below.
            d.SetItemText(c.id, "0x10");
            d.UserClick(IdOk);
        });
        // Exactly one box: the second click on OK raised none.
        ASSERT_EQ(f.ui.Boxes().size(), 1u);
        EXPECT_EQ(f.ui.Boxes()[0], c.box);
        const SignalOptions o = f.dialog.options;
        const int64_t values[] = {o.memory_loop_count, o.memory_loop_start_us,
                                  o.memory_loop_end_us};
        // Relies on the three loop ids being consecutive in the order of values, so IdcLoopStart
        // picks index 1.
        EXPECT_EQ(values[c.id - D::IdcLoopCount], 16);
    }
}

TEST(CSignalOptionsDialog, TheArrowsStepTheChannelWithinTheFile) {
    Fixture f;
    f.dialog.channelLimit = 2;
    f.dialog.options.channel = 0;
    f.Run([&](Dialog& d) {
        // Channels count from 0, so a limit of 2 puts the top at 1. From 0, two steps up show 1
        // and 1, and two down show 0 and 0.
        EXPECT_EQ(d.At(D::IdcChannelSpin).Max(), 1);
        std::vector<std::string> shown;
        for (int step : {1, 1, -1, -1}) {
            d.UserSpin(D::IdcChannelSpin, step);
            shown.push_back(d.ItemText(D::IdcChannel));
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"1", "1", "0", "0"}));
        d.UserType(D::IdcChannel, "1");
        d.UserClick(IdOk);
    });
    EXPECT_EQ(+f.dialog.options.channel, 1);
}
