#include "Dialog.h"
#include "ModelBackend.h"
#include "PopupMenu.h"
#include "Prompter.h"
#include "Script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace vkui;

namespace {

DialogTemplate counter() {
    DialogTemplate t;
    t.id = 7;
    t.caption = "Counter";
    t.w = 100;
    t.h = 50;
    t.controls = {{10, Kind::Static, "0", 5, 5, 40, 10, 0},
                  {11, Kind::Button, "Ask", 50, 5, 40, 14, 0},
                  {12, Kind::ListView, "", 5, 20, 90, 30, 0}};
    return t;
}

class Counter : public Dialog {
public:
    Counter() : Dialog(counter()) {
        OnTimer([this](int) { SetItemText(10, std::to_string(++ticks)); });
        On(11, Clicked, [this] { answer = MessageBox(this, "Go on?", "Q", BoxYesNo); });
        On(12, NmClick, [this] { clicked = CurrentNotify().item; });
    }
    int ticks = 0, answer = 0, clicked = -2;

protected:
    bool OnInitDialog() override {
        SetTimer(1, 100);
        At(12).AddColumn({"Local", 100, 0});
        At(12).AddItem("COM1");
        At(12).SetItemText(0, 1, "OK");
        return true;
    }
};

// A counter whose initialisation runs what the test gives it (a program that steps its loop
// while the window is being made).
class SlowCounter : public Counter {
public:
    std::function<void()> init;

protected:
    bool OnInitDialog() override {
        Counter::OnInitDialog();
        if (init) init();
        return true;
    }
};

// Shows a top-level window's frame once the window is open on it, as the toolkit's backend
// does.
class FrameBackend : public ModelBackend {
public:
    void Open(Dialog& d) override { opened_.push_back(&d); }
    bool Shown(Dialog& d, int id, std::string& text) override {
        if (id != 0 || std::find(opened_.begin(), opened_.end(), &d) == opened_.end()) return false;
        text = "shown window " + d.Caption() + "\n";
        return true;
    }

private:
    std::vector<Dialog*> opened_;
};

std::vector<ScriptAction> parse(const std::string& text) {
    std::vector<ScriptAction> actions;
    std::string error;
    EXPECT_TRUE(ParseScript(text, actions, error)) << error;
    return actions;
}

} // namespace

TEST(UiScript, ParsesActionsAndRejectsUnknownOnes) {
    auto a = parse("# comment\n\nclick 5\ntype 10 two words\nwait-for 7 ZET connected. 500\n"
                   "shot /tmp/a b.png\nselect 3 2\n");
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[1].args, (std::vector<std::string>{"10", "two words"}));
    EXPECT_EQ(a[2].args, (std::vector<std::string>{"7", "ZET connected.", "500"}));
    EXPECT_EQ(a[3].args, (std::vector<std::string>{"/tmp/a b.png"}));
    std::vector<ScriptAction> out;
    std::string error;
    EXPECT_FALSE(ParseScript("click 1\nfly 2\n", out, error));
    EXPECT_EQ(error, "line 2: unknown action fly");
    EXPECT_FALSE(ParseScript("select 3\n", out, error));
}

// The model places no controls: dump-layout says so instead of printing an empty list.
TEST(UiScript, TheModelHasNoLayoutToCheck) {
    UiDriver drv;
    Counter d;
    std::ostringstream out, err;
    ScriptRunner runner(parse("dump-layout\nclose\n"), out, err);
    drv.Loop().SetScript(&runner);
    ASSERT_TRUE(d.Create());
    drv.Advance(50);
    EXPECT_TRUE(runner.Done());
    EXPECT_TRUE(runner.Failed());
    EXPECT_NE(err.str().find("line 1 (dump-layout): the backend places no controls"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(out.str().find("layout of"), std::string::npos) << out.str();
}

TEST(UiScript, RunsBetweenMessagesAnswersBoxesAndDumps) {
    UiDriver drv;
    Counter d;
    std::ostringstream out, err;
    ScriptRunner runner(parse("wait-for 10 3\nclick 11\nanswer-box Yes\nselect 12 0\ndump\n"
                              "wait-for 10 999 200\nclose\n"),
                        out, err);
    drv.Loop().SetScript(&runner);
    ASSERT_TRUE(d.Create());
    drv.Advance(2000);
    EXPECT_TRUE(runner.Done());
    EXPECT_TRUE(runner.Failed()); // the second wait-for timed out
    EXPECT_NE(err.str().find("line 6 (wait-for)"), std::string::npos) << err.str();
    EXPECT_EQ(d.answer, IdYes);
    EXPECT_EQ(d.clicked, 0);
    EXPECT_TRUE(d.Ended());
    const std::string dump = out.str();
    EXPECT_NE(dump.find("box \"Go on?\""), std::string::npos);
    EXPECT_NE(dump.find("window 7 \"Counter\"\n10 static \"3\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("12.0 \"COM1\" \"OK\"\n"), std::string::npos) << dump;
}

// Escape or close ends a modeless window, which stays open: the actions after it still run.
TEST(UiScript, GoesOnAfterAModelessWindowEnds) {
    for (const char* ending : {"close", "key Escape"}) {
        UiDriver drv;
        Counter main, second;
        std::ostringstream out, err;
        ScriptRunner runner(parse(std::string(ending) + "\ndump\n"), out, err);
        drv.Loop().SetScript(&runner);
        ASSERT_TRUE(main.Create());
        ASSERT_TRUE(second.Create());
        drv.Advance(50);
        EXPECT_TRUE(second.Ended()) << ending;
        EXPECT_TRUE(runner.Done()) << ending;
        EXPECT_FALSE(runner.Failed()) << ending << err.str();
        EXPECT_NE(out.str().find("window 7"), std::string::npos) << ending;
    }
}

TEST(UiScript, WaitsForAModalWindowToReturnBeforeTheNextAction) {
    UiDriver drv;
    Counter d;
    d.On(11, Clicked, [&d] {
        d.answer = MessageBox(&d, "Go on?", "Q", BoxYesNo);
        d.SetItemText(10, "answered " + std::to_string(d.answer));
    });
    std::ostringstream out, err;
    ScriptRunner runner(parse("click 11\nanswer-box No\ndump\nclose\n"), out, err);
    drv.Loop().SetScript(&runner);
    ASSERT_TRUE(d.Create());
    drv.Advance(50);
    EXPECT_TRUE(runner.Done());
    EXPECT_FALSE(runner.Failed()) << err.str();
    EXPECT_NE(out.str().find("10 static \"answered 7\""), std::string::npos) << out.str();
}

// Without a chooser of the toolkit, choose, choose-cancel and dump-chooser act on the layer's
// file dialog window, and the script goes on once the dialog has returned.
TEST(UiScript, ChoosesAndCancelsTheFileDialog) {
    UiDriver drv;
    Counter d;
    std::vector<std::string> chosen;
    d.On(11, Clicked, [&] {
        FileDialogSpec spec;
        spec.title = "Pick";
        spec.fileName = "start";
        spec.multiple = true;
        const bool ok = FileDialog(&d, spec);
        chosen = ok ? spec.paths : std::vector<std::string>{"cancelled"};
        d.SetItemText(10, chosen.front());
    });
    std::ostringstream out, err;
    ScriptRunner runner(
        parse("click 11\ndump-chooser\nwait-chooser name \"st\nchoose /dev/zero;/dev/null\ndump\n"
              "click 11\nchoose-cancel\ndump\nchoose /dev/null\nclose\n"),
        out, err);
    drv.Loop().SetScript(&runner);
    ASSERT_TRUE(d.Create());
    drv.Advance(11000);
    EXPECT_TRUE(runner.Done());
    EXPECT_TRUE(runner.Failed()); // the last choose found no dialog
    EXPECT_NE(err.str().find("line 9 (choose): no file chooser"), std::string::npos) << err.str();
    EXPECT_EQ(chosen, std::vector<std::string>{"cancelled"});
    const std::string dump = out.str();
    EXPECT_NE(dump.find("chooser \"Pick\"\naction open\nname \"start\"\nend\n"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("10 static \"/dev/zero\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("10 static \"cancelled\""), std::string::npos) << dump;
}

// A list view with the MultiSelect style: select-rows chooses several rows, a plain selection
// chooses one alone, a list without the style refuses several; wait-shown reads the model here.
TEST(UiScript, ChoosesSeveralRowsOfAMultipleSelectionList) {
    DialogTemplate t = counter();
    t.controls.push_back({13, Kind::ListView, "", 5, 20, 90, 30, MultiSelect});
    UiDriver drv; // before the window, which it outlives
    Dialog d(t);
    std::vector<int> heard;
    d.On(13, NmClick, [&] { heard = d.At(13).SelectedItems(); });
    std::ostringstream out, err;
    ScriptRunner runner(parse("select-rows 13 0,2\nwait-shown 13 selected=0,2 images=0/1 100\n"
                              "dump-widget 13\nselect-rows 12 0\nclose\n"),
                        out, err);
    drv.Loop().SetScript(&runner);
    ASSERT_TRUE(d.Create());
    Control& list = d.At(13);
    for (const char* name : {"a", "b", "c"}) list.AddItem(name);
    list.SetImageList(ImageSize::Small, {Picture{1, 1, {255, 0, 255}}});
    list.SetView(ListStyle::SmallIcon);
    drv.Advance(50);
    EXPECT_TRUE(runner.Done());
    EXPECT_TRUE(runner.Failed()); // list 12 takes one row only
    EXPECT_NE(err.str().find("line 4 (select-rows)"), std::string::npos) << err.str();
    EXPECT_EQ(heard, (std::vector<int>{0, 2}));
    EXPECT_NE(out.str().find("shown 13 listview view=smallicon selected=0,2 images=0/1\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(list.Selection(), 0);
    list.SetSelection(1);
    EXPECT_EQ(list.SelectedItems(), (std::vector<int>{1}));
    EXPECT_FALSE(d.UserSelectItems(13, {5}, -1)); // no such row
}

// A script sees and answers the pop-up menu a right click opens: it chooses an item, cancels,
// and fails on a greyed item and when no menu opens.
TEST(UiScript, SeesAndAnswersAPopupMenu) {
    UiDriver drv;
    Counter d;
    std::vector<int> results;
    d.On(12, NmRClick, [&] {
        results.push_back(TrackPopupMenu(
            &d, {{5, "Play"}, {6, "Stop", 1, Disabled}, {0, "Rate"}, {7, "Fast", 2, Checked}}));
    });
    std::ostringstream out, err;
    ScriptRunner runner(parse("rclick 12 0\ndump-popup\nwait-popup Fast\" checked\n"
                              "popup-choose 7\nrclick 12 0\npopup-cancel\nrclick 12 0\n"
                              "popup-choose 6\npopup-choose 5\ndump-popup\nclose\n"),
                        out, err);
    drv.Loop().SetScript(&runner);
    ASSERT_TRUE(d.Create());
    drv.Advance(20000);
    EXPECT_TRUE(runner.Done());
    EXPECT_EQ(results, (std::vector<int>{7, 0, 5}));
    EXPECT_EQ(out.str(), "popup-menu\n5 menu \"Play\"\n6 menu \"Stop\" disabled\n"
                         "submenu \"Rate\"\n  7 menu \"Fast\" checked\nend\n");
    EXPECT_NE(err.str().find("line 8 (popup-choose): the pop-up menu has no item 6"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("line 10 (dump-popup): no pop-up menu"), std::string::npos)
        << err.str();
}

// A first step that comes before the program's window is up, or while it is still being made,
// waits for the backend to show the frame, then prints it.
TEST(UiScript, DumpShownWaitsForTheFrame) {
    for (const bool whileMade : {false, true}) {
        FakeUiClock clock;
        FrameBackend backend;
        UiLoop loop(backend, clock);
        backend.SetLoop(&loop);
        std::ostringstream out, err;
        ScriptRunner runner(parse("dump-shown 0\nclose\n"), out, err);
        loop.SetScript(&runner);
        auto step = [&] {
            loop.RunDue();
            clock.Advance(20);
            loop.RunDue();
        };
        SlowCounter d;
        if (whileMade)
            d.init = step;
        else
            step(); // no window yet
        ASSERT_TRUE(d.Create());
        for (int i = 0; i < 10 && !runner.Done(); ++i) step();
        EXPECT_TRUE(runner.Done()) << whileMade;
        EXPECT_FALSE(runner.Failed()) << whileMade << err.str();
        EXPECT_EQ(out.str(), "shown window Counter\n") << whileMade;
    }
}
