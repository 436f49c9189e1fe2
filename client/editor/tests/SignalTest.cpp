// A source's signal on a real engine and server: the source selector's choice (a wave file of
// the server's store, a live input by number or by its device and name, "NONE") reaches the
// source, its label and tab; the wave buttons send their commands to the server.
#include "AttributeIds.h"
#include "EditorFixture.h"
#include "MixlaneAttributes.h"
#include "PcmWave.h"
#include "SettingsDialog.h"

#include <QsaVaneUni.h>
#include <ZSDBList.h>
#include <regex>
#include <sstream>

using namespace editortest;

namespace {

// A mono 16-bit wave of a second at 48 kHz.
void WriteWave(const fs::path& path) {
    vktest::WritePcmWave(path, 48000, 1, 48000, [](uint32_t i) { return i * 37; });
}

class Signal : public EditorTest {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vkeditor-XXXXXX";
        dir = ::mkdtemp(templ);
        WriteWave(dir / "store" / "waves" / "waves" / "birds.wav");
        server = std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--store",
                                     (dir / "store").string(), "--journal", Journal()});
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
        Connect(1);
        Start(2);
        ASSERT_TRUE(ui.Select(IdcSourceTab, 1));
    }
    // "Signal", then the selector's OK with a typed path.
    void Choose(const std::string& path) {
        ASSERT_TRUE(ui.Click(IdcSignal));
        SourceSelectDialog* s = dialog->Selector();
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->Visible());
        s->SetItemText(SourceSelectDialog::IdcPath, path);
        ASSERT_TRUE(s->UserClick(vkui::IdOk));
        ui.Pump();
    }
    std::string WaveName(int source) {
        CritSecLock lock(engine->GetLock());
        char text[260] = "?";
        engine->GetString(source, Attr::WavefileName, text, sizeof text);
        return text;
    }
    std::string SignalText(int source) {
        CritSecLock lock(engine->GetLock());
        char text[520] = "?";
        engine->GetString(source, vkattr::WavefileSignalDesc, text, sizeof text);
        return text;
    }
    bool ButtonsShown() {
        for (int id = IdcWaveFirst; id <= IdcWaveLast; ++id)
            if (dialog->At(id).Visible() != dialog->WaveButtonsShown() ||
                dialog->At(id).Enabled() != dialog->WaveButtonsShown())
                ADD_FAILURE() << id;
        return dialog->WaveButtonsShown();
    }
    std::string Tab(int index) { return dialog->At(IdcSourceTab).ItemText(index); }
};

} // namespace

TEST_F(Signal, AWaveFileWithAutoStartPlaysInLoopModeAndTheButtonsSendTheirCommands) {
    ui.OnNextModal([](vkui::Dialog& s) {
        s.UserClick(SettingsDialog::IdcAutoStart);
        s.UserClick(vkui::IdOk);
    });
    ASSERT_TRUE(ui.Click(IdcSettings));
    ASSERT_TRUE(dialog->AutoStartWavefiles());
    Choose("waves\\birds.wav");
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(EngineInt(1, Attr::InputChannel), 0);
    const std::string text = SignalText(1);
    EXPECT_NE(text.find("birds.wav"), std::string::npos) << text;
    EXPECT_EQ(EngineInt(1, vkattr::ControlWavefile), 1);
    EXPECT_EQ(Tab(1), "2: birds");
    EXPECT_TRUE(ButtonsShown());
    EXPECT_FALSE(dialog->Selector()->Visible());
    EXPECT_FALSE(dialog->Selector()->IsWindowEnabled());
    EXPECT_EQ(dialog->Focus(), IdcSrcGain);
    EXPECT_NE(WaitJournal("open_wave"), "");
    // The refresh shows the source's signal text.
    ui.Advance(700);
    EXPECT_EQ(dialog->ItemText(IdcWavePath), text);
    EXPECT_EQ(dialog->ToolTipText(1225), "Pause the selected wave file");

    // Each button, its picture and the command it writes.
    const struct {
        int id, image, command;
    } buttons[] = {{1221, 6, 0}, {1223, 7, 1}, {1225, 5, 2},
                   {1226, 8, 3}, {1224, 2, 4}, {1222, 4, 5}};
    for (const auto& b : buttons) {
        EXPECT_EQ(dialog->WaveButtonImage(b.id), b.image) << b.id;
        ASSERT_TRUE(ui.Click(b.id)) << b.id;
        if (b.command != 4) EXPECT_EQ(EngineInt(1, vkattr::ControlWavefile), b.command) << b.id;
    }
    // The server hears the auto-start's loop play, then each button's command.
    server->Stop();
    std::vector<int> heard;
    const std::regex control("\"op\":\"ctrl_wave\".*\"source\":1,.*\"command\":([0-9]+)");
    std::istringstream journal(JournalText());
    for (std::string line; std::getline(journal, line);)
        if (std::smatch m; std::regex_search(line, m, control)) heard.push_back(std::stoi(m[1]));
    EXPECT_EQ(heard, (std::vector<int>{6, 5, 6, 7, 4, 2, 3}));
}

TEST_F(Signal, LiveInputsByNumberOrNameAndNoneClearTheSignal) {
    Choose("waves\\birds.wav");
    ASSERT_NE(SignalText(1), "");
    // A number selects the live input; the wave description goes.
    Choose("3");
    EXPECT_EQ(EngineInt(1, Attr::InputChannel), 3);
    EXPECT_EQ(WaveName(1), "");
    EXPECT_EQ(Tab(1), "2: AudChnl 3");
    ui.Advance(700);
    EXPECT_EQ(dialog->ItemText(IdcWavePath), "Audio Channel 3 selected");
    EXPECT_FALSE(ButtonsShown());

    // A live input's device and name, as the server lists it.
    CHLList* channels = select->Ptr()->GetCHLList();
    ASSERT_NE(channels, nullptr);
    ASSERT_GT(channels->Count(), 1u);
    const std::string named = std::string(channels->Device(1)) + "\\" + channels->ChannelName(1);
    const int number = channels->ChannelId(1);
    select->Ptr()->ReleaseCHLList(channels);
    EXPECT_EQ(dialog->ChannelFromPath(named.c_str()), number);
    EXPECT_EQ(dialog->ChannelFromPath((named + "x").c_str()), 0);
    Choose(named);
    EXPECT_EQ(EngineInt(1, Attr::InputChannel), number);

    // "none" in any case removes the signal.
    Choose("nOnE");
    EXPECT_EQ(EngineInt(1, Attr::InputChannel), 0);
    EXPECT_EQ(WaveName(1), "");
    EXPECT_EQ(dialog->ItemText(IdcWavePath), "Source content not selected ");
    EXPECT_EQ(Tab(1), "Source 2");
    EXPECT_FALSE(ButtonsShown());
    ui.Advance(700);
    EXPECT_EQ(dialog->ItemText(IdcWavePath), "Source content not selected");
}

TEST_F(Signal, RefusedSignalsAreReportedAndSignalBringsTheSameSelectorBack) {
    // A live input the server does not have.
    ui.AnswerNext(vkui::IdOk);
    Choose("99");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0], "Can't set Input Channel, please try again");
    EXPECT_EQ(dialog->ItemText(IdcWavePath), "Source content not selected ");
    EXPECT_EQ(Tab(1), "2:");
    // An empty path is no wave file.
    EXPECT_FALSE(dialog->SetSignal("", DefaultSignalOptions()));
    Choose("waves\\none.wav");

    // Signal again on the same server: the same selector, with its last choice.
    SourceSelectDialog* first = dialog->Selector();
    ASSERT_TRUE(ui.Click(IdcSignal));
    EXPECT_EQ(dialog->Selector(), first);
    EXPECT_TRUE(first->Visible());
    EXPECT_TRUE(first->IsWindowEnabled());
    EXPECT_EQ(first->ResultName(), "waves\\none.wav");
    // Cancel changes nothing.
    ASSERT_TRUE(first->UserClick(vkui::IdCancel));
    EXPECT_EQ(EngineInt(1, Attr::InputChannel), 0);
    EXPECT_EQ(ui.Boxes().size(), 1u);
}

// "Audio Close" takes the selector with the engine: none is left open whose OK would write to a
// stopped engine ("Source load error").
TEST_F(Signal, AudioCloseDestroysTheOpenSelector) {
    ASSERT_TRUE(ui.Click(IdcSignal));
    ASSERT_NE(dialog->Selector(), nullptr);
    ASSERT_TRUE(dialog->Selector()->Visible());
    ASSERT_TRUE(dialog->UserClick(IdcInitialize)); // the main window, the selector still open
    ASSERT_FALSE(dialog->Started());
    EXPECT_EQ(dialog->Selector(), nullptr);
    for (vkui::Dialog* w : ui.Loop().Windows())
        EXPECT_NE(w->Template().id, 135) << "a selector is still open";
    EXPECT_TRUE(ui.Boxes().empty());
}
