// Store, restore, load and save on a real engine and server: keyword files start the engine
// with their scene, engine data files go to the engine's loader with its warnings in one box,
// and the setup file named at start is loaded when the window opens.
#include "EditorFixture.h"
#include "MixlaneAttributes.h"
#include "Prompter.h"

using namespace editortest;

namespace {

// Two sources at -3 and -6 dB, in metres; the rate code 99 names no rate.
const char* const kScene = "MLG 1.0\n"
                           "# two sources\n"
                           "NUMSOURCES 2\n"
                           "UNITS 4\n"
                           "DRIVER 99\n"
                           "SOURCE 0 GAIN -3\n"
                           "SOURCE 1 GAIN -6\n"
                           "LISTENER XYZ 0 0 1.5\n";

class SetupFiles : public EditorTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // The next file dialog takes the path.
    void ChooseNext(const std::string& path) {
        ui.OnNextModal([path](vkui::Dialog& files) {
            files.SetItemText(vkui::IdFileName, path);
            files.UserClick(vkui::IdOk);
        });
    }
    void SetUp() override {
        EditorTest::SetUp();
        // Windows made in the test keep their default setup file in the test's folder.
        ::setenv("VK_CONFIG_ROOT", (dir / "cfg").c_str(), 1);
    }
};

} // namespace

TEST_F(SetupFiles, RestoreWithoutTheDefaultFileWarnsAndChangesNothing) {
    EXPECT_FALSE(dialog->At(IdcRestore).Enabled());
    ui.AnswerNext(vkui::IdOk);
    dialog->OnRestore();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0],
              "File PMBLdata.mld not found in application folder! \nFirst initialize and store.");
    EXPECT_FALSE(dialog->Started());
    EXPECT_FALSE(engine->IsStarted());
    EXPECT_EQ(dialog->ItemText(IdcRestore), "Restore");
}

TEST_F(SetupFiles, AKeywordFileStartsTheEngineWithItsSceneAndStoreRestoreBringsItBack) {
    CMixlaneDlg& d = *dialog;
    ASSERT_TRUE(ui.Select(IdcRate, 1)); // 44.1 kHz: the file's rate code names no entry
    ChooseNext(Write("two.mlg", kScene));
    ASSERT_TRUE(ui.Click(IdcLoad));
    EXPECT_TRUE(ui.Boxes().empty());
    ASSERT_TRUE(d.Started());
    ASSERT_TRUE(engine->IsStarted());
    EXPECT_EQ(d.At(IdcRate).Selection(), 1);
    EXPECT_EQ(d.At(IdcUnits).Selection(), 4);
    EXPECT_EQ(EngineInt(0, Attr::Driver), 16);
    EXPECT_EQ(EngineInt(0, Attr::NumSources), 2);
    EXPECT_EQ(EngineInt(0, Attr::Units), 4);
    EXPECT_EQ(EngineInt(0, Attr::HoldAudio), 0);
    EXPECT_FLOAT_EQ(EngineFloat(0, Attr::SrcAmplitude), -3);
    EXPECT_FLOAT_EQ(EngineFloat(1, Attr::SrcAmplitude), -6);
    EXPECT_NE(WaitJournal("\"sources\":2"), "");
    EXPECT_EQ(d.At(IdcSourceTab).Count(), 2);
    EXPECT_EQ(d.Spinner(IdcNumSources).Value(), 2);
    EXPECT_EQ(d.ItemText(IdcLoad), "Save As");

    // Store writes the engine's data file; Restore, once stopped, hands it to the engine.
    ASSERT_TRUE(ui.Click(IdcRestore));
    std::ifstream stored(dir / "PMBLdata.mld");
    std::string first;
    std::getline(stored, first);
    EXPECT_EQ(first.compare(0, 4, "MLDA"), 0) << first;
    ASSERT_TRUE(ui.Click(IdcInitialize));
    ASSERT_FALSE(engine->IsStarted());
    EXPECT_TRUE(d.At(IdcRestore).Enabled());
    ASSERT_TRUE(ui.Click(IdcRestore));
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_TRUE(engine->IsStarted());
    EXPECT_EQ(EngineInt(0, Attr::NumSources), 2);
    EXPECT_FLOAT_EQ(EngineFloat(0, Attr::SrcAmplitude), -3);
    EXPECT_FLOAT_EQ(EngineFloat(1, Attr::SrcAmplitude), -6);

    // Save As writes where the user says, with the default extension.
    ChooseNext((dir / "copy").string());
    ASSERT_TRUE(ui.Click(IdcLoad));
    EXPECT_TRUE(fs::exists(dir / "copy.mld"));
}

TEST_F(SetupFiles, EngineDataFilesShowTheirWarningsInOneBox) {
    const std::string head = "MLDATv2\nNumListeners 0 0 1\nNumSources 0 0 4\nCtrlStart 0 0\n";
    struct Case {
        std::string name, text, caption, box;
        bool started;
    } cases[] = {
        // Two refused lines: one box, the lines apart by a line break; the load goes on.
        {"two.mld", head + "SrcAmplitude 9 0 -6\nSrcAmplitude 8 0 -6\nSrcAmplitude 1 0 -3\n",
         "Load Warnings",
         "Warning: @\n@: Line 3: Failed to Set: \"SrcAmplitude 9 0 -6\".\n@: Line 4: Failed to "
         "Set: \"SrcAmplitude 8 0 -6\".",
         true},
        // A sequence file goes to the same loader.
        {"walk.seq", head + "SrcAmplitude 1 0 -3\n", "", "", true},
        {"bad.seq", "MLSEQv2 2009 MixLane Sequence Format \n", "Load Failed",
         "Load Failed on file: @\n@:  bad file signature (MLSE)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.text);
        std::string box = c.box;
        for (size_t at; (at = box.find('@')) != std::string::npos;) box.replace(at, 1, path);
        const size_t boxes = ui.Boxes().size();
        ChooseNext(path);
        if (!c.box.empty()) ui.AnswerNext(vkui::IdOk);
        ASSERT_TRUE(ui.Click(IdcLoad));
        if (c.box.empty()) {
            EXPECT_EQ(ui.Boxes().size(), boxes);
        } else {
            ASSERT_EQ(ui.Boxes().size(), boxes + 1);
            EXPECT_EQ(ui.Boxes().back(), box);
            EXPECT_EQ(ui.Modals().back(), c.caption);
        }
        EXPECT_TRUE(dialog->Warnings().empty());
        EXPECT_EQ(engine->IsStarted(), c.started);
        if (c.started) {
            EXPECT_FLOAT_EQ(EngineFloat(1, Attr::SrcAmplitude), -3);
            ASSERT_TRUE(ui.Click(IdcInitialize)); // stop for the next file
        }
        // The refresh cycle brings the window into the engine's state.
        ui.Advance(700);
        EXPECT_FALSE(dialog->Started());
    }
}

TEST_F(SetupFiles, TheFileNamedAtStartIsLoadedWhenTheWindowOpens) {
    dialog.reset();
    dialog = std::make_unique<CMixlaneDlg>(select->Ptr(), nullptr, engine.get());
    dialog->SetSetupFile(Write("start.mlg", kScene).c_str());
    ASSERT_TRUE(dialog->Create());
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_TRUE(dialog->Started());
    EXPECT_FLOAT_EQ(EngineFloat(0, Attr::SrcAmplitude), -3);

    // A scene the server cannot start: the start's failure, said once.
    ASSERT_TRUE(ui.Click(IdcInitialize));
    dialog.reset();
    dialog = std::make_unique<CMixlaneDlg>(select->Ptr(), nullptr, engine.get());
    const std::string big = Write("big.mlg", "MLG 1.0\nNUMSOURCES 100\n");
    dialog->SetSetupFile(big.c_str());
    ui.AnswerNext(vkui::IdOk);
    ASSERT_TRUE(dialog->Create());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0], "Init failed because not enough sources returned.");
    EXPECT_FALSE(engine->IsStarted());
}

// Keyword files that do not start: one box says why, the dialog stays stopped and Load stays
// usable (a good file loads next).
TEST_F(SetupFiles, AKeywordFileThatDoesNotStartLeavesLoadUsable) {
    const struct {
        const char* what;
        std::string text;
        std::string box;
    } cases[] = {
        {"more sources than the server grants", "MLG 1.0\nNUMSOURCES 100\n",
         "Init failed because not enough sources returned."},
        {"more sources than a scene may have", "MLG 1.0\n# many\nNUMSOURCES 200\n",
         "\nline 3: NUMSOURCES 200 is more than 128 sources"},
        {"a file beyond the size cap", "MLG 1.0\n" + std::string(1 << 20, '#'),
         "\nthe file is larger than 1024 KB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t boxes = ui.Boxes().size();
        ChooseNext(Write("bad.mlg", c.text));
        ui.AnswerNext(vkui::IdOk);
        ASSERT_TRUE(ui.Click(IdcLoad));
        ASSERT_EQ(ui.Boxes().size(), boxes + 1);
        const std::string& box = ui.Boxes().back();
        EXPECT_NE(box.find(c.box), std::string::npos) << box;
        EXPECT_EQ(box.find("File not found"), std::string::npos) << box;
        EXPECT_FALSE(engine->IsStarted());
        EXPECT_FALSE(dialog->Started());
        EXPECT_TRUE(dialog->At(IdcLoad).Enabled());
        EXPECT_EQ(dialog->ItemText(IdcLoad), "Load");
    }
    const size_t boxes = ui.Boxes().size();
    ChooseNext(Write("two.mlg", kScene));
    ASSERT_TRUE(ui.Click(IdcLoad));
    EXPECT_EQ(ui.Boxes().size(), boxes);
    EXPECT_TRUE(engine->IsStarted());
    EXPECT_EQ(EngineInt(0, Attr::NumSources), 2);
}
