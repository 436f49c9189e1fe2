/*
 * Exercises dialogs, controls, menus, property sheets, file dialogs and the drawing helpers on the
 * model backend, where a driver plays the user and moves a fake clock. Tests that open windows
 * make the driver first, as it brings the loop they run in, then create a dialog and compare what
 * its handlers logged with the notifications expected. Answers to modal windows, boxes and pop-up
 * menus are set up before the action that opens them, because that action does not return until
 * the window has ended. Changes made by code and actions of the user go through different calls,
 * and much of what is checked is which of the two notifies.
 */
#include "DataExchange.h"
#include "Dialog.h"
#include "ModelBackend.h"
#include "PopupMenu.h"
#include "Painter.h"
#include "Pictures.h"
#include "Prompter.h"
#include "PropertySheet.h"
#include "Script.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vkui;

namespace {

// Several controls come in pairs that differ in one style: check boxes 11 and 12 (two or three
// states), list boxes 31 and 32 (only the second notifies), buttons 50 and 51 (the second
// disabled). Radios 20 to 22 are one group, which 23 ends by starting its own. The tests name
// these ids directly, so a change of id or style here changes what they prove.
DialogTemplate sample() {
    DialogTemplate t;
    t.id = 100;
    t.caption = "Sample";
    t.w = 200;
    t.h = 100;
    t.controls = {
        {10, Kind::Edit, "", 5, 5, 50, 12, 0},
        {11, Kind::CheckBox, "Check", 5, 20, 50, 10, 0},
        {12, Kind::CheckBox, "Three", 5, 30, 50, 10, ThreeState},
        {20, Kind::Radio, "A", 5, 40, 30, 10, GroupStart},
        {21, Kind::Radio, "B", 40, 40, 30, 10, 0},
        {22, Kind::Radio, "C", 75, 40, 30, 10, 0},
        {23, Kind::Radio, "Other group", 110, 40, 30, 10, GroupStart},
        {30, Kind::Combo, "", 5, 55, 50, 40, 0},
        {31, Kind::ListBox, "", 60, 55, 50, 40, 0},
        {32, Kind::ListBox, "", 60, 55, 50, 40, Notify},
        {40, Kind::Trackbar, "", 5, 70, 100, 15, 0},
        {50, Kind::Button, "Go", 120, 5, 40, 14, 0},
        {51, Kind::Button, "Off", 120, 25, 40, 14, Disabled},
        {IdOk, Kind::Button, "OK", 150, 80, 40, 14, DefaultButton},
    };
    return t;
}

// Records every notification it gets.
class Recorder : public Dialog {
public:
    // Each id is paired with each code, even those its kind has no use for, so a notification of
    // the wrong sort also lands in the log and fails the comparison. IdOk is left out, so pressing
    // OK adds no entry.
    Recorder() : Dialog(sample()) {
        for (int id : {10, 11, 12, 20, 21, 22, 23, 30, 31, 32, 40, 50, 51})
            for (int code : {Clicked, SelChange, SelEndOk, EditChange, Scroll, NmCustomDraw,
                             NmReleasedCapture})
                On(id, code, [this, id, code] { log.emplace_back(id, code); });
        OnTimer([this](int id) { timers.push_back(id); });
        // The result differs from the argument, so a test can tell that SendMessage hands back
        // what the handler returned.
        OnMessage(0x400, [this](intptr_t w, intptr_t) {
            posted.push_back(int(w));
            return w + 1;
        });
    }
    std::vector<std::pair<int, int>> log;
    std::vector<int> timers;
    std::vector<int> posted;
};

using Log = std::vector<std::pair<int, int>>;

} // namespace

TEST(UiModel, ChangesFromCodeDoNotNotifyExceptAnEditsText) {
    UiDriver drv;
    Recorder d;
    ASSERT_TRUE(d.Create());
    // Opening the window already logs something, for one the trackbar's first custom-draw, so the
    // log starts afresh here.
    d.log.clear();
    d.CheckButton(11, 1);
    d.At(30).AddItem("x");
    d.At(30).SetSelection(0);
    d.At(31).AddItem("y");
    d.At(31).SetSelection(0);
    d.CheckRadio(20, 22, 21);
    EXPECT_TRUE(d.log.empty());
    d.SetItemText(10, "abc");
    // Exactly one entry: the edit reports text set by code, while the check box, lists and radios
    // above stayed silent.
    EXPECT_EQ(d.log, (Log{{10, EditChange}}));
    d.log.clear();
    d.SetItemText(10, "abc"); // the same text is no change
    EXPECT_TRUE(d.log.empty());
}

TEST(UiModel, UserActionsNotifyAsTheControlsDo) {
    UiDriver drv;
    Recorder d;
    ASSERT_TRUE(d.Create());
    // All three lists get the same two items, so their different notifications below come from
    // kind and style alone.
    for (int id : {30, 31, 32}) {
        d.At(id).AddItem("a", 7);
        d.At(id).AddItem("b", 8);
    }
    d.log.clear();

    EXPECT_TRUE(drv.Click(11));
    EXPECT_EQ(d.IsChecked(11), 1);
    EXPECT_TRUE(drv.Click(12));
    // The second click is what tells the boxes apart: a two-state box would be back at 0, this one
    // reaches 2.
    EXPECT_TRUE(drv.Click(12));
    EXPECT_EQ(d.IsChecked(12), 2); // the third state
    EXPECT_TRUE(drv.Select(30, 1));
    EXPECT_TRUE(drv.Select(31, 1)); // no notify style: silent
    EXPECT_TRUE(drv.Select(32, 0));
    EXPECT_TRUE(drv.Type(10, "hi"));
    // One choice in the combo sends two codes, SelChange and then SelEndOk. List box 31 has no
    // entry although its selection did move, as the next check shows; 32, with the Notify style,
    // has one.
    EXPECT_EQ(d.log, (Log{{11, Clicked},
                          {12, Clicked},
                          {12, Clicked},
                          {30, SelChange},
                          {30, SelEndOk},
                          {32, SelChange},
                          {10, EditChange}}));
    EXPECT_EQ(d.At(31).Selection(), 1);

    // Disabled controls and items out of range take nothing.
    d.log.clear();
    EXPECT_FALSE(drv.Click(51));
    EXPECT_FALSE(drv.Select(30, 5));
    d.EnableItem(11, false);
    EXPECT_FALSE(drv.Click(11));
    EXPECT_TRUE(d.log.empty());
}

TEST(UiModel, RadioGroupsEndAtTheNextGroupStart) {
    UiDriver drv;
    Recorder d;
    ASSERT_TRUE(d.Create());
    // Checked first, so that a group reaching too far would clear it when 20 or 22 is clicked.
    d.CheckButton(23, 1);
    drv.Click(20);
    drv.Click(22);
    EXPECT_EQ(d.IsChecked(20), 0);
    EXPECT_EQ(d.IsChecked(22), 1);
    EXPECT_EQ(d.IsChecked(23), 1);
    // A start value that is no radio index, so the 2 below can only have come from the exchange.
    // Members count from the group's first radio: 20 is 0, 21 is 1 and 22 is 2.
    int index = -2;
    DataExchange dx(d, true);
    dx.Radio(20, index);
    EXPECT_EQ(index, 2);
}

TEST(UiModel, TrackbarsSendCustomDrawWhenTheyRepaint) {
    UiDriver drv;
    Recorder d;
    ASSERT_TRUE(d.Create());
    // Painted once when the window appears.
    EXPECT_EQ(std::count(d.log.begin(), d.log.end(), std::make_pair(40, int(NmCustomDraw))), 1);
    d.log.clear();
    d.At(40).SetRange(0, 31);
    d.At(40).SetPos(3); // from code: no scroll, but a repaint after the handler
    EXPECT_TRUE(d.log.empty());
    // Range and position have both changed, but the loop compares the version last painted with
    // the current one, so two changes bring one custom-draw.
    drv.Pump();
    EXPECT_EQ(d.log, (Log{{40, NmCustomDraw}}));
    d.log.clear();
    drv.Select(40, 7);
    // The order matters: the scroll is heard first, the repaint follows its handler, and the
    // release of the mouse capture ends the action.
    EXPECT_EQ(d.log, (Log{{40, Scroll}, {40, NmCustomDraw}, {40, NmReleasedCapture}}));
    EXPECT_EQ(d.At(40).Pos(), 7);
}

TEST(UiModel, EnterPressesTheDefaultButtonAndEscapeCancels) {
    UiDriver drv;
    DialogTemplate t = sample();
    // No handlers are set, so both results come from the dialog's own handling of the keys. Escape
    // gives IdCancel although the template has no Cancel button.
    Dialog a(t);
    ASSERT_TRUE(a.Create());
    EXPECT_TRUE(drv.Key(KeyEnter));
    EXPECT_TRUE(a.Ended());
    EXPECT_EQ(a.Result(), IdOk);
    Dialog b(t);
    ASSERT_TRUE(b.Create());
    EXPECT_TRUE(drv.Key(KeyEscape));
    EXPECT_EQ(b.Result(), IdCancel);
}

TEST(UiModel, TimersFireOnTheFakeClockAndALateOneFiresOnce) {
    UiDriver drv;
    Recorder d;
    ASSERT_TRUE(d.Create());
    // Timer 1 falls due at 100, 200, 300 and so on, timer 2 at 250 and 500; at 99 neither has been
    // reached.
    d.SetTimer(1, 100);
    d.SetTimer(2, 250);
    drv.Advance(99);
    EXPECT_TRUE(d.timers.empty());
    drv.Advance(1);
    EXPECT_EQ(d.timers, (std::vector<int>{1}));
    // From 100 to 500 timer 1 fires at 200, 300, 400 and 500, which makes five with the first, and
    // timer 2 at 250 and 500. These counts need Advance to run the loop at the due times on its
    // way; a single jump would fire each timer once.
    drv.Advance(400);
    EXPECT_EQ(std::count(d.timers.begin(), d.timers.end(), 1), 5);
    EXPECT_EQ(std::count(d.timers.begin(), d.timers.end(), 2), 2);
    EXPECT_TRUE(d.KillTimer(2));
    EXPECT_FALSE(d.KillTimer(2));
    d.timers.clear();
    // The clock jumps without the loop running: the timer fires once, not three times.
    drv.Clock().Advance(300);
    // Timer 1 was due at 600 and the clock now stands at 800: it fires once and is next due at
    // 900, because RunDue counts the new period from the present time.
    drv.Pump();
    EXPECT_EQ(d.timers, (std::vector<int>{1}));
    // Timer 1 is still set here. Closing the window must drop it, or the 1000 ms below would bring
    // ten more calls.
    d.DestroyWindow();
    d.timers.clear();
    drv.Advance(1000);
    EXPECT_TRUE(d.timers.empty());
}

TEST(UiModel, PostedMessagesArriveInOrderFromAnyThreadAndSentOnesAtOnce) {
    UiDriver drv;
    Recorder d;
    ASSERT_TRUE(d.Create());
    // A sent message runs its handler inside the call, so the result 41 + 1 is there at once
    // without a pump.
    EXPECT_EQ(d.SendMessage(0x400, 41), 42);
    d.posted.clear();
    std::thread t([&] {
        for (int i = 0; i < 100; ++i) d.PostMessage(0x400, i);
    });
    // Joined before the check, so all 100 messages are queued by then; that none has arrived shows
    // that posting does not run the handler, on whichever thread it is called.
    t.join();
    EXPECT_TRUE(d.posted.empty());
    drv.Pump();
    ASSERT_EQ(d.posted.size(), 100u);
    // One sender and one queue: the values must come out 0 to 99, with none lost or swapped.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(d.posted[i], i);
    // Messages to a window that was closed are dropped.
    d.PostMessage(0x400, 1);
    d.DestroyWindow();
    d.posted.clear();
    drv.Pump();
    EXPECT_TRUE(d.posted.empty());
}

namespace {

// Opens a dialog and then a message box inside one click handler, so the click returns only after
// both have ended. The inner dialog is a local that is gone by then, which is why the results are
// kept in members for the test to read.
class Outer : public Dialog {
public:
    Outer() : Dialog(sample()) {
        On(50, Clicked, [this] {
            Dialog inner(sample());
            inner.SetCaption("Inner");
            innerResult = inner.DoModal();
            boxResult = MessageBox(this, "Sure?", "Question", BoxYesNo);
        });
    }
    int innerResult = 0;
    int boxResult = 0;
};

} // namespace

TEST(UiModel, ModalWindowsNestAndAnUnansweredOneIsCancelled) {
    UiDriver drv;
    Outer d;
    ASSERT_TRUE(d.Create());
    // Both answers are set before the click, in the order in which the windows will open: this one
    // for the inner dialog, the next for the box. Enter presses the inner dialog's default button,
    // hence IdOk.
    drv.OnNextModal([](Dialog& inner) {
        EXPECT_EQ(inner.Caption(), "Inner");
        inner.UserKey(KeyEnter);
    });
    drv.AnswerNext(IdNo);
    drv.Click(50);
    EXPECT_EQ(d.innerResult, IdOk);
    EXPECT_EQ(d.boxResult, IdNo);
    EXPECT_EQ(drv.Boxes(), (std::vector<std::string>{"Sure?"}));
    EXPECT_EQ(drv.Active(), &d); // the modal windows are gone

    drv.Click(50); // nothing answers: cancelled, and a yes/no box closed is No
    EXPECT_EQ(d.innerResult, IdCancel);
    EXPECT_EQ(d.boxResult, IdNo);
    // Two clicks with two modal windows each; the unanswered ones are counted too.
    EXPECT_EQ(drv.Modals().size(), 4u);
}

TEST(UiModel, FileDialogRequiresAnExistingFileWhenAsked) {
    UiDriver drv;
    Dialog owner(sample());
    ASSERT_TRUE(owner.Create());
    FileDialogSpec spec{"Pick", "start.txt", true, false};
    drv.OnNextModal([&](Dialog& f) {
        EXPECT_EQ(f.ItemText(IdFileName), "start.txt");
        f.UserType(IdFileName, "/nonexistent/file");
        f.UserClick(IdOk); // refused with a box (unanswered: OK)
        // The refusal leaves the dialog open, so the same callback can type another name and press
        // OK again.
        EXPECT_FALSE(f.Ended());
        // A path that exists on the platform, so the test needs no file of its own.
        f.UserType(IdFileName, "/dev/null");
        f.UserClick(IdOk);
    });
    EXPECT_TRUE(FileDialog(&owner, spec));
    EXPECT_EQ(spec.fileName, "/dev/null");
    // The file dialog itself and the box that refused the first name.
    EXPECT_EQ(drv.Modals().size(), 2u);
}

TEST(UiModel, FileDialogAddsTheDefaultExtensionOnSaveOnly) {
    struct Case {
        bool save;
        const char* ext;
        const char* typed;
        const char* chosen;
    };
    // The extension is added only when saving, when the name itself has none and when the default
    // is a plain extension. For "/tmp/v1.2/scene" the last dot stands before the last slash, so
    // the name counts as having none and becomes "/tmp/v1.2/scene.mld".
    const Case cases[] = {
        {true, "mld", "/tmp/scene", "/tmp/scene.mld"},
        {true, "mld", "/tmp/scene.seq", "/tmp/scene.seq"}, // typed its own extension
        {true, "mld", "/tmp/v1.2/scene",
         "/tmp/v1.2/scene.mld"},                           // a dot in a folder is no extension
        {true, "*.mld;*.seq", "/tmp/scene", "/tmp/scene"}, // a pattern is no extension
        {true, "", "/tmp/scene", "/tmp/scene"},
        {false, "SEQ", "/dev/null", "/dev/null"}, // open takes the name as typed
    };
    for (const Case& c : cases) {
        // A driver for each case, so windows and pending answers of one case cannot reach the
        // next.
        UiDriver drv;
        Dialog owner(sample());
        ASSERT_TRUE(owner.Create());
        FileDialogSpec spec;
        spec.save = c.save;
        spec.defaultExt = c.ext;
        drv.OnNextModal([&](Dialog& f) {
            f.UserType(IdFileName, c.typed);
            f.UserClick(IdOk);
        });
        ASSERT_TRUE(FileDialog(&owner, spec)) << c.typed;
        EXPECT_EQ(spec.fileName, c.chosen) << c.typed;
        // A single choice fills the list of paths as well, with the same name as fileName.
        EXPECT_EQ(spec.paths, std::vector<std::string>{c.chosen}) << c.typed;
    }
}

TEST(UiModel, FileFiltersReadTheLabelsAndPatternLists) {
    using F = std::vector<FileFilter>;
    // The text alternates labels and pattern lists, so what an empty field does depends on its
    // place. In "A|*.a||B|*.b||" it stands where a label is due and ends the list, so B is not
    // read. In "A|;*.a;;|B||C|*.c" it stands where B's patterns are due, so only B is dropped and
    // C still follows. A label with nothing after it gives no filter.
    const std::pair<const char*, F> cases[] = {
        {"Pemberlin Files (*.mld;*.seq)|*.mld;*.seq|All Files (*.*)|*.*||",
         F{{"Pemberlin Files (*.mld;*.seq)", {"*.mld", "*.seq"}}, {"All Files (*.*)", {"*.*"}}}},
        {"Waves|*.wav", F{{"Waves", {"*.wav"}}}},                 // without the closing "||"
        {"A|*.a||B|*.b||", F{{"A", {"*.a"}}}},                    // the empty label ends the list
        {"A|;*.a;;|B||C|*.c", F{{"A", {"*.a"}}, {"C", {"*.c"}}}}, // empty patterns go
        {"Lonely label", F{}},
        {"", F{}},
    };
    for (const auto& [text, want] : cases) {
        const F got = FileFilters(text);
        // Stops the test on a difference in length, because the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(got.size(), want.size()) << text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].label, want[i].label) << text;
            EXPECT_EQ(got[i].patterns, want[i].patterns) << text;
        }
    }
}

TEST(UiModel, FileDialogReturnsSeveralFilesInOrderAndChecksEach) {
    UiDriver drv;
    Dialog owner(sample());
    ASSERT_TRUE(owner.Create());
    FileDialogSpec spec;
    spec.mustExist = true;
    spec.multiple = true;
    drv.OnNextModal([&](Dialog& f) {
        // Several names are typed one to a line. The first exists and the second does not, and the
        // dialog has to stay open.
        f.UserType(IdFileName, "/dev/null\n/nonexistent/b\n");
        f.UserClick(IdOk); // one missing file refuses the whole choice
        EXPECT_FALSE(f.Ended());
        // The empty line between the names is not taken as a file, so two paths come back, in the
        // order typed.
        f.UserType(IdFileName, "/dev/zero\n\n/dev/null\n");
        f.UserClick(IdOk);
    });
    ASSERT_TRUE(FileDialog(&owner, spec));
    EXPECT_EQ(spec.paths, (std::vector<std::string>{"/dev/zero", "/dev/null"}));
    // With several files chosen, fileName is the first of the paths.
    EXPECT_EQ(spec.fileName, "/dev/zero");
    EXPECT_EQ(drv.Modals().size(), 2u);
}

namespace {

// Ties an edit to an int and a check box to a bool. One function serves both directions: it fills
// the controls from the members when the dialog opens and reads them back on UpdateData(true).
// MinMax has to follow Text, since it checks the value that Text has just read.
class Numbers : public Dialog {
public:
    Numbers() : Dialog(sample()) {}
    int value = 5;
    bool check = true;

protected:
    void DoDataExchange(DataExchange& dx) override {
        dx.Text(10, value);
        dx.MinMax(value, 1, 20);
        dx.Check(11, check);
    }
};

// Counts the calls a sheet makes to its page, so a test can tell creation, activation and applying
// apart. With refuseLeave set, OnKillActive returns false, which must keep the sheet on this page.
class CountingPage : public PropertyPage {
public:
    // The template is filled by position, in the order of DialogTemplate's members: name becomes
    // the caption and the single edit the controls. A member added or moved there changes what
    // these values mean.
    explicit CountingPage(const std::string& name)
        : PropertyPage(DialogTemplate{0,
                                      name,
                                      120,
                                      60,
                                      "MS Sans Serif",
                                      8,
                                      {{5, Kind::Edit, "", 5, 5, 50, 12, 0}},
                                      false,
                                      {}}) {}
    int inits = 0, applies = 0, activations = 0;
    bool refuseLeave = false;

protected:
    bool OnInitDialog() override {
        ++inits;
        return true;
    }
    bool OnSetActive() override {
        ++activations;
        return true;
    }
    bool OnKillActive() override { return !refuseLeave; }
    void OnApply() override { ++applies; }
};

} // namespace

TEST(UiModel, DataExchangeWritesReadsAndRefusesAValueOutOfRange) {
    UiDriver drv;
    Numbers d;
    ASSERT_TRUE(d.Create());
    // Create has already carried 5 and true into the controls; the test never asks for that
    // itself.
    EXPECT_EQ(d.ItemText(10), "5");
    EXPECT_EQ(d.IsChecked(11), 1);
    d.SetItemText(10, "12");
    d.CheckButton(11, 0);
    EXPECT_TRUE(d.UpdateData(true));
    EXPECT_EQ(d.value, 12);
    EXPECT_FALSE(d.check);
    d.SetItemText(10, "21");
    drv.AnswerNext(IdOk);
    // 21 is a valid integer, so Text stores it in value before MinMax refuses it against 1 to 20.
    // A failed UpdateData therefore does not restore the member, and the last check of the test
    // relies on that.
    EXPECT_FALSE(d.UpdateData(true));
    EXPECT_EQ(drv.Boxes(), (std::vector<std::string>{"Please enter an integer between 1 and 20."}));
    // Past what an int holds is no integer, not a wrapped one that might lie in the range.
    d.SetItemText(10, "4294967308");
    // The number is 2^32 + 12: cut to 32 bits it would be 12 and pass the range check. Text has to
    // refuse it first, which is why the other message appears.
    drv.AnswerNext(IdOk);
    EXPECT_FALSE(d.UpdateData(true));
    EXPECT_EQ(drv.Boxes().back(), "Please enter an integer.");
    EXPECT_EQ(d.value, 21); // as the range check left it
}

TEST(UiModel, SheetPagesAreCreatedOnFirstShowAndAppliedOnOk) {
    UiDriver drv;
    CountingPage a("A"), b("B"), c("C");
    PropertySheet sheet("Sheet", {&a, &b, &c});
    ASSERT_TRUE(sheet.Create());
    // The first page is shown with the sheet and so is created at once, while b and c wait until
    // their tab is chosen.
    EXPECT_EQ(a.inits, 1);
    EXPECT_EQ(b.inits, 0);
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(sheet.At(PropertySheet::IdTab).Count(), 3);
    // Away, back and away again: b is activated twice but initialised once, and a is hidden rather
    // than closed.
    drv.Select(PropertySheet::IdTab, 1);
    drv.Select(PropertySheet::IdTab, 0);
    drv.Select(PropertySheet::IdTab, 1);
    EXPECT_EQ(b.inits, 1); // created once
    EXPECT_EQ(b.activations, 2);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_FALSE(a.Visible());
    EXPECT_TRUE(b.Visible());
    EXPECT_EQ(drv.Active(), &sheet); // pages are never the active window

    b.refuseLeave = true;
    drv.Select(PropertySheet::IdTab, 2);
    // A page that refuses to be left holds back both the sheet's index and the tab control. The
    // selection has to return to 1, or the tab would name a page that is not the one shown.
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    EXPECT_EQ(sheet.At(PropertySheet::IdTab).Selection(), 1);
    EXPECT_FALSE(c.IsOpen());
    b.refuseLeave = false;
    // Enter presses the sheet's OK button. Both pages that were opened are applied, not just the
    // one in front; c was never created and adds nothing, so the sum is 2.
    drv.Key(KeyEnter);
    EXPECT_TRUE(sheet.Ended());
    EXPECT_EQ(a.applies + b.applies + c.applies, 2);
    // The sheet has ended but its window is still there; destroying it closes the pages with it.
    sheet.DestroyWindow();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_FALSE(b.IsOpen());
}

TEST(UiModel, MenusAndAcceleratorsRouteCommandsById) {
    UiDriver drv;
    DialogTemplate t = sample();
    t.menu = {{0, "&File", 0}, {32771, "Test...", 1}};
    Dialog d(t);
    std::vector<int> commands;
    d.On(32771, Clicked, [&] { commands.push_back(32771); });
    d.On(8, Clicked, [&] { commands.push_back(8); });
    // Command 8 belongs to no control and no menu row: the accelerator reaches the handler by id
    // alone. It also takes Escape away from its usual meaning, so the dialog must not have ended
    // when the test does.
    d.SetAccelerator(KeyEscape, 8);
    d.AddSysMenuItem(16, "&About...");
    d.OnSysCommand(16, [&] { commands.push_back(16); });
    ASSERT_TRUE(d.Create());
    EXPECT_TRUE(drv.Active()->UserMenu(32771));
    EXPECT_TRUE(drv.Key(KeyEscape)); // the accelerator, not Cancel
    EXPECT_TRUE(d.UserSysCommand(16));
    // No system menu item 17 was added, so the call reports that nothing took it; the same goes
    // for the key Q, which has no accelerator.
    EXPECT_FALSE(d.UserSysCommand(17));
    EXPECT_FALSE(drv.Key('Q'));
    EXPECT_EQ(commands, (std::vector<int>{32771, 8, 16}));
    EXPECT_FALSE(d.Ended());
}

// Items keep enable and check state; a drop-down's update handlers run when it opens, so the
// user meets (and may choose) only what they left enabled; a run of items can be replaced.
TEST(UiModel, MenuItemsUpdateWhenTheirDropDownOpens) {
    UiDriver drv;
    DialogTemplate t = sample();
    // Popup counts the depth 0 rows: 0 is File, 1 is Tool and 2 is Mode. Tool has an id and is
    // therefore a command on the bar, not a drop-down. The row with neither id nor text is a
    // separator.
    t.menu = {{0, "&File", 0}, {1001, "&Open", 1},           {1010, "Recent", 1, Disabled},
              {0, "", 1},      {1002, "E&xit", 1},           {900, "&Tool", 0, Disabled},
              {0, "&Mode", 0}, {1003, "&Loop", 1, CheckItem}};
    Dialog d(t);
    bool looping = false, canOpen = true;
    std::vector<int> chosen;
    // 1011 gets its handler before any such item exists; it comes into use once ReplaceMenuItems
    // has added the row.
    for (int id : {900, 1001, 1002, 1003, 1010, 1011})
        d.On(id, Clicked, [&chosen, id] { chosen.push_back(id); });
    d.OnMenuUpdate(1001, [&] { d.EnableMenuItem(1001, canOpen); });
    d.OnMenuUpdate(1003, [&] { d.CheckMenuItem(1003, looping); });
    ASSERT_TRUE(d.Create());

    looping = true;
    canOpen = false;
    EXPECT_FALSE(d.MenuItemChecked(1003)); // nothing ran yet
    // Opening Mode runs the update handler of 1003 and leaves File alone, so 1001 stays enabled
    // although canOpen is already false.
    EXPECT_TRUE(drv.Popup(2));
    EXPECT_TRUE(d.MenuItemChecked(1003));
    EXPECT_TRUE(d.MenuItemEnabled(1001)); // another drop-down's handler did not run
    EXPECT_FALSE(drv.Menu(1001));         // opening File disables it first
    EXPECT_FALSE(d.MenuItemEnabled(1001));
    EXPECT_FALSE(drv.Menu(1010));
    EXPECT_FALSE(drv.Menu(900));
    EXPECT_FALSE(drv.Menu(4242));
    EXPECT_FALSE(drv.Popup(1)); // a command on the bar is no drop-down
    EXPECT_FALSE(drv.Popup(3));
    canOpen = true;
    // Enabled again without a direct call: choosing the item opens File first, and the update
    // handler picks up the new canOpen.
    EXPECT_TRUE(drv.Menu(1001));
    EXPECT_TRUE(drv.Menu(1003));

    const unsigned version = d.MenuVersion();
    // The range 1010 to 1017 holds one row at this point, and two take its place. The version has
    // to grow with it, since that is how a change of the menu can be noticed.
    EXPECT_TRUE(d.ReplaceMenuItems(1010, 1017, {{1010, "&1 a.seq"}, {1011, "&2 b.seq"}}));
    EXPECT_GT(d.MenuVersion(), version);
    EXPECT_TRUE(drv.Menu(1011));
    EXPECT_TRUE(d.ReplaceMenuItems(1010, 1017, {{1010, "Recent", 1, Disabled}}));
    EXPECT_EQ(d.FindMenuItem(1011), nullptr);
    // No row has an id from 2000 to 2001, so there is no place to put the new one and the call
    // fails.
    EXPECT_FALSE(d.ReplaceMenuItems(2000, 2001, {{2000, "x"}}));
    // The refused choices left no entry; what remains is in the order chosen.
    EXPECT_EQ(chosen, (std::vector<int>{1001, 1003, 1011}));

    const std::string dump = DumpWindow(d);
    // The replaced row is back between Open and the separator, so a replacement keeps its position
    // in the drop-down. Loop still carries the check mark its update handler gave it.
    EXPECT_NE(dump.find("popup \"&File\"\n1001 menu \"&Open\"\n1010 menu \"Recent\" disabled\n"
                        "separator\n1002 menu \"E&xit\"\n900 bar \"&Tool\" disabled\n"
                        "popup \"&Mode\"\n1003 menu \"&Loop\" checked\nend\n"),
              std::string::npos)
        << dump;
}

TEST(UiModel, ACombosListOpensAndClosesWithNotifications) {
    UiDriver drv;
    Recorder d;
    // Recorder does not listen for these two codes, so they are added to the same log here.
    for (int code : {DropDown, CloseUp})
        d.On(30, code, [&d, code] { d.log.emplace_back(30, code); });
    ASSERT_TRUE(d.Create());
    d.log.clear();
    EXPECT_TRUE(drv.DropDown(30, true));
    EXPECT_TRUE(d.At(30).DroppedDown());
    // Opening a list that is already open is refused and, as the log shows, not announced a second
    // time.
    EXPECT_FALSE(drv.DropDown(30, true));
    d.EnableItem(30, false);
    EXPECT_TRUE(drv.DropDown(30, false)); // a list closes even when its box was disabled
    EXPECT_FALSE(drv.DropDown(30, true));
    EXPECT_FALSE(drv.DropDown(31, true)); // a list box has no drop-down
    EXPECT_EQ(d.log, (Log{{30, DropDown}, {30, CloseUp}}));
}

TEST(UiModel, ListViewRowsWithCheckBoxes) {
    UiDriver drv;
    DialogTemplate t;
    t.id = 9;
    t.w = 100;
    t.h = 60;
    t.controls = {{60, Kind::ListView, "", 0, 0, 100, 60, 0}};
    Dialog d(t);
    Log log;
    // The handler takes the row from the notification being delivered, so the log pairs each code
    // with the row it concerns.
    for (int code : {NmClick, ItemChanged})
        d.On(60, code, [&, code] { log.emplace_back(d.CurrentNotify().item, code); });
    ASSERT_TRUE(d.Create());
    Control& list = d.At(60);
    list.AddColumn({"Name", 50, 0});
    list.AddColumn({"Gain", 40, 2});
    // Giving the row a check state is what gives it a box; row 1 gets none and so has nothing to
    // toggle.
    list.SetItemCheck(list.AddItem("a"), 1);
    list.AddItem("b"); // no check box
    // Row 0, column 1: the text under Gain.
    list.SetItemText(0, 1, "-3 dB");

    EXPECT_TRUE(d.UserCheckItem(60, 0, false));
    EXPECT_EQ(list.Items()[0].check, 0);
    EXPECT_FALSE(d.UserCheckItem(60, 1, true));
    EXPECT_FALSE(d.UserCheckItem(60, 2, true));
    // The one entry is the user's uncheck of row 0. Adding rows and setting the check from code
    // were silent, and so were the refusals for row 1, which has no box, and row 2, which does not
    // exist.
    EXPECT_EQ(log, (Log{{0, ItemChanged}}));
    const std::string dump = DumpWindow(d);
    EXPECT_NE(dump.find("60.0 \"a\" \"-3 dB\" check=0\n60.1 \"b\"\n"), std::string::npos) << dump;

    list.ClearColumns();
    EXPECT_TRUE(list.Columns().empty());
    EXPECT_EQ(list.Count(), 2); // the rows stay
}

TEST(UiModel, AnEditableCombosFieldTakesTheChosenItemAndWhatIsTyped) {
    UiDriver ui;
    DialogTemplate t;
    t.controls = {{30, Kind::Combo, "", 5, 5, 50, 40, Editable},
                  {31, Kind::Combo, "", 5, 20, 50, 40, 0}};
    Dialog d(t);
    ASSERT_TRUE(d.Create());
    std::vector<int> codes;
    d.On(30, SelChange, [&] { codes.push_back(SelChange); });
    d.On(30, ComboEditChange, [&] { codes.push_back(ComboEditChange); });
    for (int id : {30, 31}) {
        d.At(id).AddItem("44100");
        d.At(id).AddItem("Native");
    }
    d.At(30).SetSelection(1); // from code: the field follows, nobody hears of it
    EXPECT_EQ(d.ItemText(30), "Native");
    ASSERT_TRUE(d.UserType(30, "96000"));
    EXPECT_EQ(d.ItemText(30), "96000");
    // Typing drops the selection, since the field no longer shows an item of the list. Code that
    // wants the value must therefore read the text and not the index.
    EXPECT_EQ(d.At(30).Selection(), -1);
    ASSERT_TRUE(d.UserSelect(30, 0));
    EXPECT_EQ(d.ItemText(30), "44100");
    // Choosing an item changes the field's text as well but reports only SelChange;
    // ComboEditChange is kept for what is typed.
    EXPECT_EQ(codes, (std::vector<int>{ComboEditChange, SelChange}));
    // A drop-down list has no field to type in.
    EXPECT_FALSE(d.UserType(31, "96000"));
    d.At(31).SetSelection(1);
    // Without an edit field the control's text stays empty even with an item selected, so the
    // choice has to be read through the selection.
    EXPECT_EQ(d.ItemText(31), "");
}

// A pop-up menu gives the command chosen, and 0 for what the user could not choose there: a
// greyed item, one in a greyed submenu, a separator or head, an id it lacks, or no answer.
TEST(UiModel, PopupMenusGiveOnlyWhatTheUserCouldChoose) {
    UiDriver drv;
    Dialog d(sample());
    ASSERT_TRUE(d.Create());
    // Depth makes the tree: Rate holds 7 and More, and More holds 8. Row 8 has no Disabled style
    // of its own and cannot be reached only because its head is greyed.
    const std::vector<MenuSpec> items = {{5, "&Play"},
                                         {6, "Stop", 1, Disabled},
                                         {0, ""},
                                         {0, "Rate"},
                                         {7, "Fast", 2, CheckItem | Checked},
                                         {0, "More", 2, Disabled},
                                         {8, "Slow", 3}};
    const struct {
        int answer, result;
    } cases[] = {{5, 5}, {7, 7}, {6, 0}, {8, 0}, {0, 0}, {42, 0}};
    for (const auto& c : cases) {
        // The callback returns its answer unchecked, even 6 or 42, so turning a forbidden choice
        // into 0 is left to TrackPopupMenu.
        drv.OnNextPopup([&](const std::vector<MenuSpec>& shown) {
            EXPECT_EQ(shown.size(), items.size());
            return c.answer;
        });
        EXPECT_EQ(TrackPopupMenu(&d, items), c.result) << c.answer;
    }
    EXPECT_EQ(TrackPopupMenu(&d, items), 0); // nobody answers: cancelled
    // One menu for each case and one for the call that nobody answered.
    EXPECT_EQ(drv.Popups().size(), std::size(cases) + 1);
    // The dump indents by two spaces for each depth beyond 1, so 8 at depth 3 stands four spaces
    // in.
    EXPECT_EQ(DumpMenu(items), "5 menu \"&Play\"\n6 menu \"Stop\" disabled\nseparator\n"
                               "submenu \"Rate\"\n  7 menu \"Fast\" checked\n"
                               "  submenu \"More\" disabled\n    8 menu \"Slow\"\n");
    Dialog closed(sample());
    // This dialog was never created; the count below stays the same, so no menu was even shown.
    EXPECT_EQ(TrackPopupMenu(&closed, items), 0); // no window, no menu
    EXPECT_EQ(drv.Popups().size(), std::size(cases) + 1);
}

// Submenus of the menu bar: their items route as the others do, a greyed head greys them all.
TEST(UiModel, MenuBarSubmenusRouteTheirItems) {
    UiDriver drv;
    DialogTemplate t = sample();
    // Baud, at depth 1, has a text but no id and so heads a submenu with 11 and Old; 12 lies under
    // Old, one level deeper.
    t.menu = {{0, "&Manage", 0},       {10, "Set"},    {0, "Baud"}, {11, "Fast", 2},
              {0, "Old", 2, Disabled}, {12, "Slow", 3}};
    Dialog d(t);
    std::vector<int> chosen;
    // One handler serves ids 10 to 12 and is told which was chosen, so a wrongly routed item would
    // show in the list.
    d.OnRange(10, 12, Clicked, [&](int id) { chosen.push_back(id); });
    ASSERT_TRUE(d.Create());
    EXPECT_TRUE(drv.Menu(11));
    EXPECT_FALSE(drv.Menu(12));
    EXPECT_TRUE(drv.Menu(10));
    EXPECT_EQ(chosen, (std::vector<int>{11, 10}));
}

// The up-down steps from the number its buddy shows (what the user typed there), stays in its
// range and writes the buddy; without a buddy it steps its own position.
TEST(UiModel, AnUpDownStepsItsBuddysNumberWithinItsRange) {
    UiDriver ui;
    DialogTemplate t;
    // The order of the rows counts: up-down 11 has the Buddy style and takes the control just
    // before it, edit 10. Up-down 12 lacks the style and works alone.
    t.controls = {{10, Kind::Edit, "", 5, 5, 30, 12, Digits},
                  {11, Kind::UpDown, "", 36, 5, 10, 12, Buddy},
                  {12, Kind::UpDown, "", 50, 5, 10, 12, 0}};
    Dialog d(t);
    ASSERT_TRUE(d.Create());
    std::vector<std::pair<int, int>> heard;
    for (int id : {10, 11, 12})
        for (int code : {EditChange, Scroll})
            d.On(id, code, [&, id, code] { heard.emplace_back(id, code); });
    for (int id : {11, 12}) {
        d.At(id).SetRange(1, 100);
        d.At(id).SetPos(50);
    }
    // Puts the buddy at a known number, from which the first case, which types nothing, takes its
    // step.
    d.SetItemText(10, "50");
    heard.clear();
    struct Case {
        const char* typed; // into the buddy first (null: nothing)
        int delta;
        const char* shown; // the buddy after the step
        int pos;
    };
    // Each case starts where the one before it stopped, so their order matters. 100 + 5 is held at
    // 100 and 0 - 1 is raised to 1. "abc" is no number, so the step starts from the position 1
    // left by the case before and gives 2; the empty text starts from that 2, and 2 - 3 is raised
    // to 1.
    const Case cases[] = {
        {nullptr, 1, "51", 51}, {"7", 1, "8", 8},   {"100", 5, "100", 100},
        {"0", -1, "1", 1},      {"abc", 1, "2", 2}, // no number: from the position
        {"", -3, "1", 1},
    };
    for (const Case& c : cases) {
        if (c.typed) d.SetItemText(10, c.typed);
        heard.clear();
        ASSERT_TRUE(d.UserSpin(11, c.delta)) << c.typed;
        EXPECT_EQ(d.ItemText(10), c.shown) << (c.typed ? c.typed : "");
        EXPECT_EQ(d.At(11).Pos(), c.pos) << (c.typed ? c.typed : "");
        // The up-down's own Scroll comes last, after any change the buddy reports, so a handler
        // for it finds the new number in place.
        EXPECT_EQ(heard.back(), std::make_pair(11, int(Scroll)));
    }
    // Steps from its own position: 50 - 60 is held at 1. The edit keeps the "1" of the last case.
    ASSERT_TRUE(d.UserSpin(12, -60));
    EXPECT_EQ(d.At(12).Pos(), 1);
    EXPECT_EQ(d.ItemText(10), "1");
    // Only an up-down spins, and not while disabled.
    EXPECT_FALSE(d.UserSpin(10, 1));
    d.EnableItem(11, false);
    EXPECT_FALSE(d.UserSpin(11, 1));
}

// A disabled window takes nothing from its user: no click, key, menu, close or page input;
// enabled again it does. Focus, icon and stacking are kept for the backend to show.
TEST(UiModel, ADisabledWindowRefusesItsUser) {
    UiDriver ui;
    Recorder d;
    ASSERT_TRUE(d.Create());
    d.log.clear();
    const unsigned version = d.WindowVersion();
    d.EnableWindow(false);
    EXPECT_FALSE(d.IsWindowEnabled());
    EXPECT_FALSE(d.UserClick(50));
    EXPECT_FALSE(d.UserType(10, "x"));
    EXPECT_FALSE(d.UserKey(KeyEnter));
    // Returns nothing, so the refusal can only be seen from the window still being open.
    d.UserClose();
    EXPECT_TRUE(d.IsOpen());
    EXPECT_TRUE(d.log.empty());
    d.EnableWindow(true);
    EXPECT_TRUE(d.UserClick(50));
    // The log holds the new click alone: what was refused while the window was disabled is not
    // made up for later.
    EXPECT_EQ(d.log, (Log{{50, Clicked}}));

    d.SetFocus(10);
    EXPECT_EQ(d.Focus(), 10);
    d.SetFocus(999); // no such control: the focus stays
    EXPECT_EQ(d.Focus(), 10);
    d.SetTopmost(true);
    // Three bytes to a pixel: 2 x 2 needs 12. The wrong length below clears the icon instead of
    // keeping the earlier one.
    d.SetIcon({2, 2, std::vector<unsigned char>(12, 9)});
    EXPECT_EQ(d.Icon().width, 2);
    d.SetIcon({2, 2, std::vector<unsigned char>(5)}); // the wrong number of bytes: none
    EXPECT_EQ(d.Icon().width, 0);
    EXPECT_TRUE(d.Topmost());
    // Taken before the first change, so this shows that the version moved on over all of them
    // together, not which one moved it.
    EXPECT_GT(d.WindowVersion(), version);
}

namespace {

// Marks the pixels of a 20 x 20 grid that rectangles cover; lines are counted only.
class GridPainter : public Painter {
public:
    void FillRect(int x, int y, int w, int h, Rgb) override {
        // The right and bottom edges are excluded: x 2 with width 10 covers 2 to 11. Pixels
        // outside the grid are ignored, and one covered twice still counts once.
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                if (i >= 0 && i < 20 && j >= 0 && j < 20) grid[j][i] = true;
    }
    void Line(int, int, int, int, Rgb) override { ++lines; }
    void Ellipse(int, int, int, int, Rgb, bool) override {}
    void Text(int, int, const std::string&, Rgb) override {}
    int filled() const {
        int n = 0;
        for (const auto& row : grid)
            for (bool b : row) n += b;
        return n;
    }
    bool grid[20][20] = {};
    int lines = 0;
};

} // namespace

// The painter's own polygon: filled rows between the edges (a hole where the outline crosses
// itself twice), the outline as lines, nothing filled from fewer than three points.
TEST(UiModel, PolygonsFillBetweenTheirEdges) {
    // The expected counts are pixels filled and lines drawn; a negative inside means that there is
    // no filled pixel to look at.
    struct Case {
        std::vector<Point> points;
        bool fill;
        int filled, lines;
        Point inside, outside;
    };
    // The square from 2 to 12 fills 10 x 10 pixels and leaves out its right and bottom edges, so
    // (12, 12) is outside. The triangle's rows shrink from 10 to 1, which makes 55. The ring is
    // 100 less the 4 x 4 hole, 84. The outline closes itself, so there are as many lines as
    // points, even for two points.
    const Case cases[] = {
        {{{2, 2}, {12, 2}, {12, 12}, {2, 12}}, true, 100, 4, {2, 2}, {12, 12}},
        {{{0, 0}, {10, 0}, {0, 10}}, true, 55, 3, {1, 1}, {9, 9}},
        {{{2, 2}, {12, 2}, {12, 12}, {2, 12}}, false, 0, 4, {-1, -1}, {5, 5}},
        {{{1, 1}, {9, 1}}, true, 0, 2, {-1, -1}, {5, 1}},
        // Two squares traced as one outline, the inner one inside the outer: a ring.
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}},
         true,
         84,
         10,
         {1, 1},
         {5, 5}},
    };
    for (const Case& c : cases) {
        GridPainter p;
        p.Polygon(c.points, {255, 0, 0}, c.fill);
        EXPECT_EQ(p.filled(), c.filled) << c.points.size();
        EXPECT_EQ(p.lines, c.lines) << c.points.size();
        if (c.inside.x >= 0) EXPECT_TRUE(p.grid[c.inside.y][c.inside.x]) << c.points.size();
        EXPECT_FALSE(p.grid[c.outside.y][c.outside.x]) << c.points.size();
    }
}

// A picture from rows: palette colours where named, transparent magenta elsewhere and where a
// row is short; no rows, no picture.
TEST(UiModel, PicturesFromRowsOfCharacters) {
    // Row 0 gives a, b and magenta for the unnamed dot; row 1 gives b and two magenta pixels to
    // fill the width of 3. At three bytes a pixel that makes the 18 bytes compared below.
    const Picture p = PictureFromRows({"ab.", "b"}, {{'a', {1, 2, 3}}, {'b', {4, 5, 6}}});
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    EXPECT_EQ(p.rgb, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 255, 0, 255, 4, 5, 6, 255, 0,
                                                 255, 255, 0, 255}));
    EXPECT_EQ(PictureFromRows({}, {}).width, 0);
}
