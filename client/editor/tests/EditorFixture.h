// The main window on the model backend over a real engine on a real rendering stand-in
// (vkrenderd on TCP in the test's own network namespace), with the server's journal.
#pragma once

#include "BackgroundProcess.h"
#include "CMixlaneDlg.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "MixlaneTemplates.h"
#include "ModelBackend.h"
#include "ProcessRunner.h"

#include <QsaVaneSelectInterface.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace editortest {

namespace fs = std::filesystem;
using namespace editor;

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vkeditor-XXXXXX";
        dir = ::mkdtemp(templ);
        server = std::make_unique<vktest::BackgroundProcess>(std::vector<std::string>{
            vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--journal", Journal()});
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
        Connect(1);
    }
    void Connect(int service) {
        select = std::make_unique<QsaVaneSelectInterface>(QsaVaneSelectInterface::TCP, "127.0.0.1",
                                                          service);
        engine = std::make_unique<MLEngine>(select->Ptr());
        dialog = std::make_unique<CMixlaneDlg>(select->Ptr(), nullptr, engine.get());
        dialog->SetDefaultSetupPath((dir / "PMBLdata.mld").string());
        ASSERT_TRUE(dialog->Create());
    }
    void TearDown() override {
        dialog.reset();
        engine.reset();
        select.reset();
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Journal() const { return (dir / "j").string(); }
    std::string JournalText() const {
        std::ifstream in(Journal());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Waits for a journal line with the text; the line without its stamps.
    std::string WaitJournal(const std::string& text) {
        return vktest::WaitForFileLine(Journal(), text, std::chrono::seconds(10));
    }
    // Types a value into a spinner as the user does, ending with Enter.
    void TypeInto(int id, const std::string& text) {
        CSpinnerCtrl& s = dialog->Spinner(id);
        s.OnLButtonDown(1, 1);
        for (char c : text) s.OnChar(c);
        s.OnKeyUp(VkReturn);
        s.OnLButtonUp();
        ui.Pump(); // the posted command
    }
    // Starts the engine from the dialog with a number of sources.
    void Start(int sources) {
        TypeInto(IdcNumSources, std::to_string(sources));
        ASSERT_TRUE(ui.Click(IdcInitialize));
        ASSERT_TRUE(dialog->Started());
    }
    float EngineFloat(int object, int attr) {
        CritSecLock lock(engine->GetLock());
        float v = -999;
        engine->GetFloat(object, attr, &v);
        return v;
    }
    int EngineInt(int object, int attr) {
        CritSecLock lock(engine->GetLock());
        int v = -999;
        engine->GetInt(object, attr, &v);
        return v;
    }
    double Shown(int id) { return dialog->Spinner(id).Value(); }

    fs::path dir;
    std::unique_ptr<vktest::BackgroundProcess> server;
    vkui::UiDriver ui;
    std::unique_ptr<QsaVaneSelectInterface> select;
    std::unique_ptr<MLEngine> engine;
    std::unique_ptr<CMixlaneDlg> dialog;
};

} // namespace editortest
