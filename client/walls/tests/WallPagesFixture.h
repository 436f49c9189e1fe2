// The wall sheet's two pages in a sheet on the model backend, over a started engine on a real
// rendering stand-in (vkrenderd on TCP in the test's own network namespace) with its journal.
#pragma once

#include "AttributeIds.h"
#include "BackgroundProcess.h"
#include "CritSecLock.h"
#include "MLEngine.h"
#include "ModelBackend.h"
#include "ProcessRunner.h"
#include "PropertySheet.h"
#include "WallCubeProp.h"
#include "WallMainProps.h"

#include <QsaVaneSelectInterface.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace walltest {

namespace fs = std::filesystem;
using namespace walls;

// Every test gets its own server, engine and pages. SetUp only builds them; a test calls Start to
// run the engine and open the sheet. One cube test calls TearDown and SetUp itself between cases,
// so the pair must stay repeatable.
class WallPages : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char templ[] = "/tmp/vkwalls-XXXXXX";
        dir = ::mkdtemp(templ);
        server = std::make_unique<vktest::BackgroundProcess>(std::vector<std::string>{
            vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--journal", Journal()});
        // The connection below needs a listening server. If this fails, GoogleTest skips the test
        // body but still runs TearDown, where resetting empty pointers does nothing.
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
        select =
            std::make_unique<QsaVaneSelectInterface>(QsaVaneSelectInterface::TCP, "127.0.0.1", 1);
        engine = std::make_unique<MLEngine>(select->Ptr());
        list = std::make_unique<WallMainProps>(engine.get());
        cube = std::make_unique<WallCubeProp>(engine.get());
        sheet = std::make_unique<vkui::PropertySheet>(
            "Wall Properties", std::vector<vkui::PropertyPage*>{list.get(), cube.get()});
    }
    void TearDown() override {
        // Users go before what they use: the sheet holds raw pointers to the pages, the pages to
        // the engine, and the engine was built on the connection's pointer. The directory goes
        // last because the server's journal lies in it.
        sheet.reset();
        list.reset();
        cube.reset();
        engine.reset();
        select.reset();
        server.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Starts the engine with one listener and one source in a length unit, then opens the sheet.
    void Start(int units = 4, int walls = 0) {
        {
            CritSecLock lock(engine->GetLock());
            engine->SetInt(0, vkattr::NumListeners, 1);
            engine->SetInt(0, vkattr::NumSources, 1);
            // Units 4 is metres and 3 is centimetres: the cube test expects a 4 m side as 4 or as
            // 400.
            engine->SetInt(0, vkattr::Units, units);
            ASSERT_TRUE(engine->Control(0, 136));
            // With walls at 0 the count is not written at all, and the engine keeps the one it
            // started with.
            if (walls) {
                ASSERT_TRUE(engine->SetInt(0, vkattr::NumWalls, walls));
            }
        }
        ASSERT_TRUE(sheet->Create());
    }
    // Index 1 is the cube because SetUp lists the pages as list, then cube.
    void ShowCube() { ASSERT_TRUE(sheet->SetActivePage(1)); }
    std::string Journal() const { return (dir / "j").string(); }
    std::string WaitJournal(const std::string& text) {
        // Another process writes the journal, so the line may arrive late; the wait is limited to
        // ten seconds.
        return vktest::WaitForFileLine(Journal(), text, std::chrono::seconds(10));
    }
    // Types a value into a page's spinner as the user does, ending with Enter.
    void TypeInto(editor::CSpinnerCtrl& s, const std::string& text) {
        s.OnLButtonDown(1, 1);
        for (char c : text) s.OnChar(c);
        s.OnKeyUp(editor::VkReturn);
        s.OnLButtonUp();
        // Tests read the page and the engine right after typing, so pending UI work is run first.
        ui.Pump();
    }
    int Int(int object, int attr, int preset = -999) {
        CritSecLock lock(engine->GetLock());
        // The preset comes back if GetInt writes nothing, so a failed read shows up as -999, which
        // no test expects.
        int v = preset;
        engine->GetInt(object, attr, &v);
        return v;
    }
    float Float(int object, int attr) {
        CritSecLock lock(engine->GetLock());
        float v = -999;
        engine->GetFloat(object, attr, &v);
        return v;
    }
    vctr6 Pose(int wall, int attr = vkattr::WallLocationRad) {
        CritSecLock lock(engine->GetLock());
        vctr6 p;
        engine->GetPose(wall, attr, &p.x, &p.y, &p.z, &p.yaw, &p.pitch, &p.roll);
        return p;
    }
    // Writes all six components past the pages. To change one, read Pose first and alter it; a
    // page shows the result after its next refresh.
    void SetPose(int wall, const vctr6& p, int attr = vkattr::WallLocationRad) {
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->SetPose(wall, attr, p.x, p.y, p.z, p.yaw, p.pitch, p.roll));
    }
    void SetInt(int object, int attr, int value) {
        CritSecLock lock(engine->GetLock());
        ASSERT_TRUE(engine->SetInt(object, attr, value));
    }

    fs::path dir;
    std::unique_ptr<vktest::BackgroundProcess> server;
    vkui::UiDriver ui;
    std::unique_ptr<QsaVaneSelectInterface> select;
    std::unique_ptr<MLEngine> engine;
    std::unique_ptr<WallMainProps> list;
    std::unique_ptr<WallCubeProp> cube;
    std::unique_ptr<vkui::PropertySheet> sheet;
};

} // namespace walltest
