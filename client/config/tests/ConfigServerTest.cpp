// The selectors on the lists of a real server: vkrenderd in a network namespace of this test's
// own, its store holding waves and equaliser filters in folders.
#include "BackgroundProcess.h"
#include "EQFSelectDialog.h"
#include "ModelBackend.h"
#include "PcmWave.h"
#include "ProcessRunner.h"
#include "SourceSelectDialog.h"

#include <QsaVaneSelectInterface.h>
#include <QsaVaneUni.h>
#include <ZSDBList.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vktest;

namespace {

// A mono 16-bit PCM wave of frames frames at rate.
void WriteWave(const fs::path& path, uint32_t frames, uint32_t rate) {
    vktest::WritePcmWave(path, rate, 1, frames, [](uint32_t i) { return i * 37; });
}

// One server for the suite: the process-wide connection stays with it.
class ServerLists : public ::testing::Test {
protected:
    // The store is filled before the server starts on it, and VANECOM is set before the first
    // SetUp asks the global interface for its connection.
    static void SetUpTestSuite() {
        char templ[] = "/tmp/vkselect-XXXXXX";
        dir = new fs::path(::mkdtemp(templ));
        // 88200 frames at 44100 a second give the length of 2.00 seconds that the source selector
        // is expected to show.
        WriteWave(*dir / "store" / "waves" / "Heads" / "a.wav", 88200, 44100);
        WriteWave(*dir / "store" / "waves" / "Heads" / "Large" / "b.wav", 100, 48000);
        WriteWave(*dir / "store" / "filters" / "Filters" / "hp1.eqf", 256, 48000);
        WriteWave(*dir / "store" / "filters" / "flat.eqf", 64, 44100);
        server = new BackgroundProcess(std::vector<std::string>{
            BinDir() + "/vkrenderd", "--tcp", "1", "--store", (*dir / "store").string()});
        ::setenv("VANECOM", "TCP@127.0.0.1$1", 1);
    }
    // The server object goes before the folder it was started on. The error code overload keeps a
    // failed removal from throwing out of the teardown.
    static void TearDownTestSuite() {
        delete server;
        std::error_code ec;
        fs::remove_all(*dir, ec);
        delete dir;
    }
    // The connection is asked for only once the server has said it is listening. A fatal failure
    // here also keeps the test body from running with a null connection.
    void SetUp() override {
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
        connection = globalQsaVaneSelectInterface.Ptr();
        ASSERT_NE(connection, nullptr);
    }
    static fs::path* dir;
    static BackgroundProcess* server;
    QsaVaneUni* connection = nullptr;
};

fs::path* ServerLists::dir = nullptr;
BackgroundProcess* ServerLists::server = nullptr;

} // namespace

TEST_F(ServerLists, TheSourceSelectorShowsTheStoresWavesByFolder) {
    WAVList* waves = connection->GetWAVList();
    CHLList* channels = connection->GetCHLList();
    ASSERT_NE(waves, nullptr);
    SelectorLists lists;
    // Both server lists are released right after this, while the dialog goes on using lists. Read
    // must therefore leave nothing in it that points into them.
    lists.Read(waves, channels, nullptr);
    connection->ReleaseWAVList(waves);
    if (channels) connection->ReleaseCHLList(channels);

    vkui::UiDriver ui;
    vkui::Dialog owner{vkui::DialogTemplate{}};
    owner.Create();
    SourceSelectDialog d(&lists, &owner);
    ASSERT_TRUE(d.Create());
    const std::string outline = d.Tree().Outline();
    // Only this part is looked for, because the same tree also holds NONE and whatever channels
    // the server offers.
    EXPECT_NE(outline.find("Heads\n  a.wav\n  Large\n    b.wav\n"), std::string::npos) << outline;
    // The wave is stored as Heads\a.wav, so the lookup has to ignore case, take either slash and
    // add the extension.
    d.UserType(SourceSelectDialog::IdcPath, "heads/a");
    EXPECT_EQ(d.ItemText(SourceSelectDialog::IdcInfo1), "44100");
    EXPECT_EQ(d.ItemText(SourceSelectDialog::IdcInfo1 + 1), "16");
    EXPECT_EQ(d.ItemText(SourceSelectDialog::IdcInfo1 + 3), "2.00");
}

TEST_F(ServerLists, TheFilterSelectorFindsFiltersTypedWithoutExtension) {
    vkui::UiDriver ui;
    EQFSelectDialog d(connection);
    // The path set beforehand is where the dialog starts: the rate first shown is 44100, that of
    // flat.eqf.
    d.resultPath = "flat.eqf";
    std::string outline, first, typed;
    // The callback has to be in place before DoModal, which runs it while the dialog is open and
    // returns only afterwards.
    ui.OnNextModal([&](vkui::Dialog& s) {
        outline = d.Tree().Outline();
        first = s.ItemText(EQFSelectDialog::IdcSampleRate);
        s.UserType(EQFSelectDialog::IdcPath, "Filters/hp1");
        typed = s.ItemText(EQFSelectDialog::IdcSampleRate) + " " +
                s.ItemText(EQFSelectDialog::IdcBitDepth);
        s.UserType(EQFSelectDialog::IdcPath, "Filters/none");
        EXPECT_EQ(s.ItemText(EQFSelectDialog::IdcSampleRate), "Unknown");
        s.UserType(EQFSelectDialog::IdcPath, "Filters\\hp1.eqf");
        s.UserClick(vkui::IdOk);
    });
    EXPECT_EQ(d.DoModal(), vkui::IdOk);
    EXPECT_NE(outline.find("Filters\n    hp1.eqf\n"), std::string::npos) << outline;
    EXPECT_EQ(first, "44100");
    EXPECT_EQ(typed.substr(0, 5), "48000") << typed;
    // The result is the text typed last, not the unknown name before it.
    EXPECT_EQ(d.resultPath, "Filters\\hp1.eqf");
}

int main(int argc, char** argv) {
    // The network is entered before a server or connection exists. If that fails, the program ends
    // with 1 and runs no test.
    if (!vktest::EnterPrivateNetwork()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
