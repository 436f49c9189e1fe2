// The windows on the model backend, with the rendering server stand-in behind them.
#include "CDialogListeners.h"
#include "CDialogSource.h"
#include "CDialogSourceSelect.h"
#include "Control.h"
#include "MainFrame.h"
#include "ModelBackend.h"
#include "QuorvineApp.h"
#include "QuorvineTemplates.h"
#include "SessionFixture.h"
#include "ZSDBList.h"

#include <cmath>

using namespace quorvine;
using namespace quorvine_test;
using vkui::Dialog;

namespace {

class QuorvineUi : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        app = std::make_unique<CQuorvineApp>(select, clock);
    }
    void TearDown() override {
        frame.reset();
        app.reset();
        ServerTest::TearDown();
    }
    std::string Spr(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    CMainFrame& Frame() {
        frame = std::make_unique<CMainFrame>(*app);
        EXPECT_TRUE(frame->Create());
        return *frame;
    }
    // The texts of a list control's row, cells joined by '|'.
    static std::string Row(const vkui::Control& list, int row) {
        std::string s = list.ItemText(row, 0);
        for (int c = 1; c < int(list.Columns().size()); ++c) s += "|" + list.ItemText(row, c);
        return s;
    }
    static std::string Headings(const vkui::Control& list) {
        std::string s;
        for (const auto& c : list.Columns()) s += (s.empty() ? "" : "|") + c.heading;
        return s;
    }

    vk::ManualMonotonicClock clock;
    vkui::UiDriver drv;
    std::unique_ptr<CQuorvineApp> app;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

TEST_F(QuorvineUi, SourceDialogNamesAndSignalInformation) {
    CDialogSource d(UnitInches, nullptr, select);
    EXPECT_NEAR(d.record.sph[2], 39.37008, 1e-4); // 1 m ahead
    drv.OnNextModal([&](Dialog& w) {
        drv.Advance(150); // the tree is filled after 100 ms
        EXPECT_NE(d.Tree().Outline().find("b.wav"), std::string::npos) << d.Tree().Outline();
        w.UserType(IdcName, "12");
        EXPECT_FALSE(w.At(IdcChannel).Enabled());
        EXPECT_EQ(w.ItemText(IdcChannelCount), "N/A");
        EXPECT_EQ(w.ItemText(IdcLength), "N/A");
        w.UserType(IdcName, "music/B"); // slashes, no extension, another case
        EXPECT_TRUE(w.At(IdcChannel).Enabled());
        EXPECT_EQ(w.ItemText(IdcSampleRate), "44100");
        EXPECT_EQ(w.ItemText(IdcBitDepth), "16");
        EXPECT_EQ(w.ItemText(IdcChannelCount), "1");
        EXPECT_EQ(w.ItemText(IdcLength), "1.00");
        w.UserType(IdcName, "nothing.wav");
        EXPECT_EQ(w.ItemText(IdcSampleRate), "Unknown");
        EXPECT_EQ(w.ItemText(IdcLength), "Unknown");
        w.UserType(IdcName, "Music\\b.wav");
        w.UserType(IdcGain, "-4.5");
        w.UserType(IdcChannel, "1");
        w.UserClick(vkui::IdOk);
    });
    ASSERT_EQ(d.DoModal(), vkui::IdOk);
    EXPECT_EQ(d.record.name, "Music\\b.wav");
    EXPECT_FALSE(d.record.live);
    EXPECT_EQ(d.record.channelNumber, -1);
    EXPECT_FLOAT_EQ(d.record.gain, -4.5f);
    EXPECT_EQ(d.record.fileChannel, 1);
    EXPECT_TRUE(d.record.spherical); // the position was not touched
    EXPECT_NEAR(d.record.sph[2], 39.37008, 1e-4);

    // An empty name is a wave source without a name.
    CDialogSource empty(UnitMeters, nullptr, select);
    drv.OnNextModal([&](Dialog& w) { w.UserClick(vkui::IdOk); });
    ASSERT_EQ(empty.DoModal(), vkui::IdOk);
    EXPECT_FALSE(empty.record.live);
    EXPECT_EQ(empty.record.name, "");
    EXPECT_FLOAT_EQ(empty.record.sph[2], 1.0f);
}

TEST_F(QuorvineUi, SourceDialogPositionsAndTheTree) {
    // A wave chosen in the tree, then a live input.
    WAVList* waves = select->GetWAVList();
    CHLList* channels = select->GetCHLList();
    ASSERT_TRUE(waves && channels);
    ASSERT_GT(channels->Count(), 0);
    const int channel = channels->ChannelId(0);
    select->ReleaseWAVList(waves);
    select->ReleaseCHLList(channels);

    CDialogSource d(UnitMeters, nullptr, select);
    d.record.SetRectangular(1, 1, 0);
    d.record.name = "Music/b";
    drv.OnNextModal([&](Dialog& w) {
        EXPECT_EQ(w.ItemText(IdcAzimuth), "45.0");
        EXPECT_EQ(w.ItemText(IdcRange), "1.414");
        EXPECT_TRUE(w.At(IdcX).Enabled());
        EXPECT_FALSE(w.At(IdcAzimuth).Enabled());
        drv.Advance(150);
        bool folder = true;
        int kind = 0, number = 0;
        std::string name;
        ASSERT_TRUE(d.Tree().GetSelectedItem(folder, kind, number, name));
        EXPECT_EQ(name, "Music\\b.wav");
        w.UserClick(IdcSpherical);
        EXPECT_FALSE(w.At(IdcX).Enabled());
        w.UserType(IdcAzimuth, "90");
        EXPECT_EQ(w.ItemText(IdcX), "0.000");
        EXPECT_EQ(w.ItemText(IdcY), "1.414");
        // Choosing a live input in the tree names its channel.
        ASSERT_TRUE(d.Tree().SelectItemByNumber(vkapps::ZSDBLive, channel));
        w.UserSelect(IdcTree, w.At(IdcTree).Selection());
        EXPECT_EQ(w.ItemText(IdcName), std::to_string(channel));
        EXPECT_FALSE(w.At(IdcChannel).Enabled());
        w.UserClick(vkui::IdOk);
    });
    ASSERT_EQ(d.DoModal(), vkui::IdOk);
    EXPECT_TRUE(d.record.live);
    EXPECT_EQ(d.record.channelNumber, channel);
    EXPECT_TRUE(d.record.spherical);
    EXPECT_NEAR(d.record.sph[0], M_PI / 2, 1e-6);
    EXPECT_NEAR(d.record.sph[2], std::sqrt(2.0), 1e-3);

    // A position that does not read keeps the dialog open.
    CDialogSource bad(UnitMeters, nullptr, select);
    drv.OnNextModal([&](Dialog& w) {
        w.UserClick(IdcRectangular);
        w.UserType(IdcX, "abc");
        w.UserClick(vkui::IdOk);
        EXPECT_FALSE(w.Ended());
        w.UserClick(vkui::IdCancel);
    });
    drv.AnswerNext(vkui::IdOk);
    EXPECT_EQ(bad.DoModal(), vkui::IdCancel);
    ASSERT_EQ(drv.Boxes().size(), 1u);
    EXPECT_EQ(drv.Boxes()[0], "Invalid position");
}

TEST(SourceEnablePatterns, Codes) {
    EXPECT_EQ(PatternCode(-1), 1);
    EXPECT_FALSE(PatternEnables(998, PatternCode(0), 0, 1000)); // "All": k = 999
    EXPECT_TRUE(PatternEnables(997, PatternCode(0), 0, 1000));
    const struct {
        int effect, offset;
        std::string enabled; // ids 0..9
    } cases[] = {
        {3, 1, "0101010101"}, // every 2nd, offset 1: the odd ids
        {4, 0, "0010010010"}, // every 3rd in: 2, 5, 8
        {1, 0, "1110111011"}, // every 4th out
        {2, 2, "0110110110"}, // every 3rd out, offset 2
        {5, 3, "1000100010"}, // every 4th in, offset 3
    };
    for (const auto& c : cases) {
        std::string got;
        for (int id = 0; id < 10; ++id)
            got += PatternEnables(id, PatternCode(c.effect), c.offset, 10) ? '1' : '0';
        EXPECT_EQ(got, c.enabled) << c.effect << "/" << c.offset;
    }
}

TEST_F(QuorvineUi, SourceEnableDialogChecksRowsAndMutesPlayingSources) {
    std::string text = "METERS\n";
    for (int i = 0; i < 10; ++i) text += "a.wav " + std::to_string(i) + " 0 1 0 0\n";
    CMainFrame& f = Frame();
    ASSERT_TRUE(f.OpenDocument(Spr("ten.spr", text)));
    f.Play();
    ASSERT_TRUE(app->Session().IsPlaying(f.ActiveDocument()));
    Calls();
    CQuorvineView& view = *f.ActiveView();
    view.OnSourceSelector();
    CDialogSourceSelect* s = view.Selector();
    ASSERT_TRUE(s && s->IsOpen());
    EXPECT_EQ(s->ItemText(IdcTrackbarEnd), "10");
    EXPECT_EQ(s->At(IdcTrackbar).Pos(), 10);
    auto enabled = [&] {
        std::string e;
        for (const auto& r : f.ActiveDocument()->Sources()) e += r.enabled ? '1' : '0';
        std::string rows;
        const vkui::Control& list = f.ActiveWindow()->At(IdSourceList);
        for (int i = 0; i < list.Count(); ++i) rows += list.Items()[i].check > 0 ? '1' : '0';
        EXPECT_EQ(rows, e);
        return e;
    };
    s->UserClick(1052); // offset 1
    s->UserClick(1037); // every 2nd
    EXPECT_EQ(enabled(), "0101010101");
    s->UserClick(1034); // all
    s->UserClick(IdcEnableHalf);
    EXPECT_EQ(s->At(IdcTrackbar).Pos(), 5);
    EXPECT_EQ(enabled(), "1111100000");
    s->UserClick(IdcEnableNone);
    EXPECT_EQ(enabled(), "0000000000");
    s->UserClick(IdcEnableFull);
    EXPECT_EQ(enabled(), "1111111111");
    const std::string calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"source\":0,\"gain\":-120", "\"source\":1,\"gain\":0",
                                     "\"source\":5,\"gain\":-120", "\"source\":9,\"gain\":0"}),
              "")
        << calls;
    // Opening it again replaces the open one.
    view.OnSourceSelector();
    EXPECT_NE(view.Selector(), nullptr);
}

TEST_F(QuorvineUi, ListenersDialog) {
    ListenerEntry zero, three;
    three.head = 3;
    three.linked = true;
    three.sensor = {1, 0, 2, false};
    Dialog* top = nullptr;
    CDialogListeners d(top);
    d.listeners = {three, zero};
    d.rate = 20;
    drv.OnNextModal([&](Dialog& w) {
        const vkui::Control& list = w.At(IdcListenerList);
        EXPECT_EQ(Headings(list), "ID|Sensor");
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(Row(list, 0), "0|None");
        EXPECT_EQ(Row(list, 1), "3|Instr: 1, Stn: 2, Bin: 0");
        EXPECT_EQ(list.Selection(), 0);
        EXPECT_EQ(w.ItemText(IdcRate), "20");
        EXPECT_EQ(w.At(IdcRateSpin).Min(), 1);
        EXPECT_EQ(w.At(IdcRateSpin).Max(), 100);
        // Add offers the free heads; the new row is sorted in.
        drv.OnNextModal([&](Dialog& p) {
            const vkui::Control& heads = p.At(IdcHeadList);
            ASSERT_EQ(heads.Count(), 14);
            EXPECT_EQ(heads.ItemText(0), "1");
            EXPECT_EQ(heads.ItemText(1), "2");
            EXPECT_EQ(heads.ItemText(2), "4");
            EXPECT_EQ(p.At(IdcSensorList).ItemText(0), "None");
            p.UserSelect(IdcHeadList, 0);
            p.UserClick(vkui::IdOk);
        });
        w.UserClick(IdcAddListener);
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(Row(list, 1), "1|None");
        // Editing offers only the row's own head; "None" unlinks.
        w.UserSelect(IdcListenerList, 2);
        drv.OnNextModal([&](Dialog& p) {
            EXPECT_EQ(p.At(IdcHeadList).Count(), 1);
            EXPECT_FALSE(p.At(IdcHeadList).Enabled());
            p.UserSelect(IdcSensorList, 0);
            p.UserClick(vkui::IdOk);
        });
        w.UserClick(IdcEditListener);
        EXPECT_EQ(Row(list, 2), "3|None");
        // Rates outside 1..100 keep the dialog open.
        drv.AnswerNext(vkui::IdOk);
        drv.AnswerNext(vkui::IdOk);
        for (const char* rate : {"0", "101"}) {
            w.UserType(IdcRate, rate);
            w.UserClick(vkui::IdOk);
            EXPECT_FALSE(w.Ended()) << rate;
        }
        // The arrows stop at the ends of the range, from the number the field shows.
        w.UserType(IdcRate, "99");
        w.UserSpin(IdcRateSpin, 1);
        w.UserSpin(IdcRateSpin, 1);
        EXPECT_EQ(w.ItemText(IdcRate), "100");
        w.UserType(IdcRate, "2");
        w.UserSpin(IdcRateSpin, -1);
        w.UserSpin(IdcRateSpin, -1);
        EXPECT_EQ(w.ItemText(IdcRate), "1");
        w.UserType(IdcRate, "30");
        w.UserSelect(IdcListenerList, 0);
        w.UserClick(IdcRemoveListener);
        w.UserClick(vkui::IdOk);
    });
    ASSERT_EQ(d.DoModal(), vkui::IdOk);
    ASSERT_EQ(drv.Boxes().size(), 2u);
    EXPECT_EQ(drv.Boxes()[0], "Please enter an integer between 1 and 100.");
    EXPECT_EQ(d.rate, 30);
    ASSERT_EQ(d.listeners.size(), 2u);
    EXPECT_EQ(d.listeners[0].head, 1);
    EXPECT_EQ(d.listeners[1].head, 3);
    EXPECT_FALSE(d.listeners[1].linked);
}

TEST_F(QuorvineUi, ListenersDialogLinksASensorAndEmptiesTheList) {
    vktest::BackgroundProcess publisher(
        {vktest::BinDir() + "/trakpub", "-d", "2", "-s", "5", "-r", "100", "-t", "30"});
    ASSERT_TRUE(app->Session().SetListeners({ListenerEntry{}}, 20));
    CMainFrame& f = Frame();
    bool found = false;
    for (int i = 0; i < 200 && !found; ++i) {
        app->Trackers().EnumerateSensors();
        for (const SensorRef& s : app->Trackers().Sensors()) found |= s.instrument == 2;
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(found);
    drv.OnNextModal([&](Dialog& w) {
        drv.OnNextModal([&](Dialog& p) {
            const vkui::Control& sensors = p.At(IdcSensorList);
            int at = -1;
            for (int i = 0; i < sensors.Count(); ++i)
                if (sensors.ItemText(i) == "Instr: 2, Stn: 5, Bin: 0") at = i;
            ASSERT_GT(at, 0);
            p.UserSelect(IdcSensorList, at);
            p.UserClick(vkui::IdOk);
        });
        w.UserSelect(IdcListenerList, 0);
        w.UserClick(IdcEditListener);
        EXPECT_EQ(Row(w.At(IdcListenerList), 0), "0|Instr: 2, Stn: 5, Bin: 0");
        w.UserClick(vkui::IdOk);
    });
    f.UserMenu(IdConfigureListeners);
    ASSERT_EQ(app->Listeners().size(), 1u);
    EXPECT_TRUE(app->Listeners()[0].linked);
    EXPECT_EQ(app->Session().Listeners()[0].sensor, (SensorRef{2, 0, 5, false}));

    // Every row removed: the application and the session have no listener.
    drv.OnNextModal([&](Dialog& w) {
        w.UserClick(IdcRemoveListener);
        w.UserClick(vkui::IdOk);
    });
    f.UserMenu(IdConfigureListeners);
    EXPECT_TRUE(app->Listeners().empty());
    EXPECT_TRUE(app->Session().Listeners().empty());
}

TEST_F(QuorvineUi, FrameColumnsLabelsAndGain) {
    CMainFrame& f = Frame();
    EXPECT_EQ(f.Caption(), "Quorvine");
    EXPECT_FALSE(f.MenuItemEnabled(IdPlay));
    EXPECT_FALSE(f.MenuItemEnabled(IdAttributeStatus));
    std::string about;
    drv.OnNextModal([&](Dialog& w) {
        about = w.ItemText(IdcAboutVersion);
        w.UserClick(vkui::IdOk);
    });
    f.UserMenu(IdAppAbout);
    EXPECT_EQ(about, "Quorvine Version 1.240");
    ASSERT_TRUE(f.OpenDocument(Spr(
        "s.spr", "CMETERS\nSPHERICAL\n3 90 0 100 -6\nRECTANGULAR\nMusic\\b.wav 0 0 50 0 1 Top\n")));
    EXPECT_EQ(f.Caption(), "Quorvine - [s.spr]");
    // The file heads the recent files, kept for the next run, and opens again from there.
    ASSERT_NE(f.FindMenuItem(IdFirstRecentFile), nullptr);
    EXPECT_EQ(f.FindMenuItem(IdFirstRecentFile)->text, "&1 " + (dir / "s.spr").string());
    EXPECT_TRUE(fs::exists(dir / "Velkor" / "Quorvine.ini"));
    f.UserMenu(IdFirstRecentFile);
    EXPECT_EQ(f.DocumentCount(), 2);
    f.UserMenu(IdFileClose);
    EXPECT_EQ(f.DocumentCount(), 1);
    const vkui::Control& list = f.ActiveWindow()->At(IdSourceList);
    EXPECT_EQ(Headings(list), "File Name|Azim|Elev|Range|Gain|Channel");
    EXPECT_EQ(Row(list, 0), "3|90.0|0.0|100.0|-6.0 dB|0");
    EXPECT_EQ(Row(list, 1), "Music\\b.wav|0.0|90.0|50.0|0.0 dB|1");
    f.UserMenu(IdViewRectangular);
    EXPECT_EQ(Headings(list), "File Name|X|Y|Z|Azim|Elev|Range|Gain|Channel");
    EXPECT_EQ(Row(list, 0).substr(0, 17), "3|-0.0|100.0|0.0|");
    f.UserMenu(IdViewRectangular);
    f.UserMenu(IdViewSpherical);
    EXPECT_EQ(Headings(list), "File Name|Gain|Channel");
    EXPECT_FALSE(f.MenuItemChecked(IdViewSpherical));
    f.UserMenu(IdShowLabels);
    f.UserMenu(IdShowIds);
    EXPECT_EQ(Headings(list), "SrcID|Source|Gain|Channel");
    EXPECT_EQ(Row(list, 0), "1|3:0|-6.0 dB|0");
    EXPECT_EQ(Row(list, 1), "2|Top|0.0 dB|1");
    EXPECT_EQ(f.ActiveDocument()->Sources()[0].label, "3:0"); // stored, not marked modified
    EXPECT_FALSE(f.ActiveDocument()->IsModified());

    // Units: the rows follow and the document is modified.
    f.UserMenu(IdUnitsMeters);
    EXPECT_TRUE(f.MenuItemChecked(IdUnitsMeters));
    EXPECT_EQ(f.ActiveDocument()->Units(), UnitMeters);
    EXPECT_TRUE(f.ActiveDocument()->IsModified());

    // The slider sets every listener's gain on the next tick, also while nothing plays.
    EXPECT_EQ(f.ItemText(IdGainLabel), "dB");
    f.UserSelect(IdGainSlider, -12);
    drv.Advance(CMainFrame::kTimerMs);
    EXPECT_EQ(f.ItemText(IdGainLabel), "-12");
    EXPECT_FLOAT_EQ(app->Session().GetMasterGain(), -12.0f);

    // A row's check box disables its source.
    f.ActiveWindow()->UserCheckItem(IdSourceList, 1, false);
    EXPECT_FALSE(f.ActiveDocument()->Sources()[1].enabled);
}

TEST_F(QuorvineUi, EditingAPlayingDocument) {
    CMainFrame& f = Frame();
    ASSERT_TRUE(
        f.OpenDocument(Spr("p.spr", "METERS\na.wav 1 0 0 0\nMusic\\b.wav 0 1 0 0\n3 0 0 1 0\n")));
    f.UserMenu(IdPlay);
    CQuorvineDoc* doc = f.ActiveDocument();
    ASSERT_TRUE(app->Session().IsPlaying(doc));
    EXPECT_EQ(doc->Title(), "p.spr *Playing*");
    EXPECT_TRUE(f.MenuItemEnabled(IdStop));
    EXPECT_TRUE(f.MenuItemEnabled(IdAttributeStatus));
    f.UserMenu(IdPause);
    EXPECT_TRUE(f.MenuItemChecked(IdPause));
    f.UserMenu(IdPause);
    EXPECT_FALSE(app->Session().IsPaused(doc));
    Calls();

    // Deleting a row stops the document and plays the rest.
    f.ActiveWindow()->UserSelect(IdSourceList, 1);
    EXPECT_TRUE(f.MenuItemEnabled(IdDeleteSource));
    f.UserMenu(IdDeleteSource);
    ASSERT_EQ(doc->Sources().size(), 2u);
    EXPECT_TRUE(app->Session().IsPlaying(doc));
    EXPECT_EQ(app->Session().Slots().size(), 2u);
    std::string calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"close_all", "\"sources\":2"}), "") << calls;
    EXPECT_EQ(calls.find("Music"), std::string::npos) << calls;

    // Editing a source (a double click on its row) moves it on the server without a restart.
    f.ActiveWindow()->UserSelect(IdSourceList, 0);
    drv.OnNextModal([&](Dialog& w) {
        w.UserClick(IdcRectangular);
        w.UserType(IdcY, "2");
        w.UserClick(vkui::IdOk);
    });
    ASSERT_TRUE(f.ActiveWindow()->UserDoubleClick(IdSourceList, 0));
    calls = Joined(Calls());
    EXPECT_EQ(MissingInOrder(calls, {"\"source\":0,\"pose\":[1,2,0,0,0,0]", "update_audio"}), "")
        << calls;
    EXPECT_EQ(calls.find("close_all"), std::string::npos) << calls;
    EXPECT_TRUE(doc->IsModified());

    // Stop, and closing a playing document stops the session.
    f.UserMenu(IdStop);
    EXPECT_FALSE(app->Session().IsPlaying());
    EXPECT_EQ(doc->Title(), "p.spr");
    f.UserMenu(IdPlay);
    drv.AnswerNext(vkui::IdNo); // do not save the changes
    f.UserMenu(IdFileClose);
    EXPECT_FALSE(app->Session().IsPlaying());
    EXPECT_EQ(f.DocumentCount(), 0);
}

TEST_F(QuorvineUi, AnEmptyFileOpensTheNewSourceDialog) {
    CMainFrame& f = Frame();
    drv.OnNextModal([&](Dialog& w) {
        w.UserType(IdcName, "a.wav");
        w.UserClick(vkui::IdOk);
    });
    ASSERT_TRUE(f.OpenDocument(Spr("empty.spr", "# nothing\r\nFEET\r\n")));
    ASSERT_FALSE(drv.Modals().empty());
    EXPECT_EQ(drv.Modals().back(), "Source Parameters");
    ASSERT_EQ(f.ActiveDocument()->Sources().size(), 1u);
    EXPECT_NEAR(f.ActiveDocument()->Sources()[0].sph[2], 3.28084, 1e-5);
    EXPECT_TRUE(f.ActiveDocument()->IsModified());
    drv.AnswerNext(vkui::IdOk);
    EXPECT_FALSE(f.OpenDocument((dir / "none.spr").string()));
    ASSERT_EQ(drv.Boxes().size(), 1u);
    EXPECT_NE(drv.Boxes()[0].find("none.spr"), std::string::npos);
}

// Showing a large file costs a few lookups a cell: the rows find their sources by id in one
// step, not by a walk through the list (which made opening quadratic in the rows).
TEST_F(QuorvineUi, OpeningALargeFileLooksEachSourceUpOnce) {
    CMainFrame& f = Frame();
    for (int rows : {500, 4000}) {
        std::string text = "METERS\nSPHERICAL\n";
        for (int i = 0; i < rows; ++i)
            text += "w" + std::to_string(i) + ".wav " + std::to_string(i % 360) + " 0 2 -3 0\n";
        ASSERT_TRUE(f.OpenDocument(Spr("big" + std::to_string(rows) + ".spr", text)));
        const vkui::Control& list = *f.ActiveWindow()->Item(IdSourceList);
        ASSERT_EQ(list.Count(), rows);
        EXPECT_EQ(list.ItemText(rows - 1, 0), "w" + std::to_string(rows - 1) + ".wav");
        const size_t cells = size_t(rows) * list.Columns().size();
        // each cell is drawn a few times while the view is set up; each draw is one lookup
        EXPECT_LE(f.ActiveDocument()->LookupSteps(), 8 * cells) << rows << " rows";
    }
}

// Files that cannot be taken are refused with a box; the documents open before stay open.
TEST_F(QuorvineUi, RefusedFilesLeaveTheOpenDocuments) {
    CMainFrame& f = Frame();
    ASSERT_TRUE(f.OpenDocument(Spr("a.spr", "METERS\na.wav 1 0 0 0\n")));
    const struct {
        const char* what;
        std::string text;
        const char* box;
    } cases[] = {
        {"beyond the byte cap", std::string(SourceListFile::kMaxBytes + 1, '#'),
         "is larger than 16 MB"},
        {"a coordinate beyond a float", "METERS\nok.wav 0 0 0 0\nb.wav 1e400 0 0 0\n",
         "big.spr, line 3: a coordinate or gain is not a finite number"},
        {"nan", "b.wav 0 nan 0 0\n", "line 1: a coordinate or gain is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t boxes = drv.Boxes().size();
        drv.AnswerNext(vkui::IdOk);
        EXPECT_FALSE(f.OpenDocument(Spr("big.spr", c.text)));
        ASSERT_EQ(drv.Boxes().size(), boxes + 1);
        EXPECT_NE(drv.Boxes().back().find(c.box), std::string::npos) << drv.Boxes().back();
        EXPECT_EQ(f.DocumentCount(), 1);
        EXPECT_EQ(f.ActiveDocument()->Title(), "a.spr");
    }
}

// Each document is a window of the frame with its own list: the Window menu switches them, the
// frame's bar shows the document menu while one is open, Save As renames that document's window
// only, and closing the last leaves the frame with its own menu.
TEST_F(QuorvineUi, DocumentsAreWindowsOfTheFrame) {
    CMainFrame& f = Frame();
    EXPECT_EQ(f.FindMenuItem(IdFileSaveAs), nullptr); // menu 128
    EXPECT_EQ(f.FindMenuItem(IdFirstChildWindow), nullptr);
    ASSERT_TRUE(f.OpenDocument(Spr("a.spr", "METERS\na.wav 1 0 0 0\n")));
    ASSERT_TRUE(f.OpenDocument(Spr("b.spr", "METERS\nb1.wav 1 0 0 0\nb2.wav 0 1 0 0\n")));
    ASSERT_EQ(f.Children().size(), 2u);
    Dialog& a = *f.Children()[0];
    Dialog& b = *f.Children()[1];
    EXPECT_EQ(a.Caption(), "a.spr");
    EXPECT_EQ(f.ActiveWindow(), &b);
    EXPECT_EQ(f.Caption(), "Quorvine - [b.spr]");
    EXPECT_NE(f.FindMenuItem(IdFileSaveAs), nullptr); // menu 129
    EXPECT_EQ(a.At(IdSourceList).Count(), 1);
    EXPECT_EQ(a.At(IdSourceList).ItemText(0, 0), "a.wav");
    EXPECT_EQ(b.At(IdSourceList).Count(), 2);
    EXPECT_EQ(b.At(IdSourceList).ItemText(1, 0), "b2.wav");
    // The recent files stay in the menu the bar shows now.
    ASSERT_NE(f.FindMenuItem(IdFirstRecentFile), nullptr);
    EXPECT_EQ(f.FindMenuItem(IdFirstRecentFile)->text, "&1 " + (dir / "b.spr").string());

    ASSERT_TRUE(f.UserMenu(IdFirstChildWindow));
    EXPECT_EQ(f.ActiveWindow(), &a);
    EXPECT_EQ(f.ActiveDocument()->Title(), "a.spr");
    EXPECT_TRUE(f.MenuItemChecked(IdFirstChildWindow));
    EXPECT_FALSE(f.MenuItemChecked(IdFirstChildWindow + 1));
    // Commands act on the active document: Play plays a's one source.
    f.UserMenu(IdPlay);
    EXPECT_TRUE(app->Session().IsPlaying(f.ActiveDocument()));
    EXPECT_EQ(app->Session().Slots().size(), 1u);
    EXPECT_EQ(a.Caption(), "a.spr *Playing*");
    EXPECT_EQ(b.Caption(), "b.spr");
    f.UserMenu(IdStop);

    // Save As renames a's window, its Window menu item and the caption; b keeps its name.
    const std::string renamed = (dir / "renamed.spr").string();
    drv.OnNextModal([&](Dialog& w) {
        w.UserType(1152, renamed);
        w.UserClick(vkui::IdOk);
    });
    ASSERT_TRUE(f.UserMenu(IdFileSaveAs));
    EXPECT_TRUE(fs::exists(renamed));
    EXPECT_EQ(a.Caption(), "renamed.spr");
    EXPECT_EQ(b.Caption(), "b.spr");
    EXPECT_EQ(f.Caption(), "Quorvine - [renamed.spr]");
    EXPECT_EQ(f.FindMenuItem(IdFirstChildWindow)->text, "&1 renamed.spr");
    EXPECT_EQ(f.FindMenuItem(IdFirstChildWindow + 1)->text, "&2 b.spr");

    // Closing the active document activates b; closing b leaves the frame.
    f.UserMenu(IdFileClose);
    ASSERT_EQ(f.Children().size(), 1u);
    EXPECT_EQ(f.ActiveWindow(), &b);
    EXPECT_EQ(f.Caption(), "Quorvine - [b.spr]");
    b.UserClose(); // its window closed, as Close on it
    drv.Pump();
    EXPECT_EQ(f.DocumentCount(), 0);
    EXPECT_EQ(f.ActiveWindow(), nullptr);
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Caption(), "Quorvine");
    EXPECT_EQ(f.FindMenuItem(IdFileSaveAs), nullptr);
    EXPECT_FALSE(f.MenuItemEnabled(IdPlay));
    ASSERT_NE(f.FindMenuItem(IdFirstRecentFile), nullptr);
    EXPECT_EQ(f.FindMenuItem(IdFirstRecentFile)->text, "&1 " + renamed);
}
