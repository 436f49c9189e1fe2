// Test fixture for the players' dialogs on the model backend: a sequencer on an engine without a
// server, and a folder of the test's own for sequences, play lists and settings.
#pragma once

#include "ML2Seq.h"
#include "MLEngine.h"
#include "ModelBackend.h"
#include "ShmTestEnv.h"

#include <QsaVaneNone.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vktest {

class PlayerDialogTest : public ShmTest {
protected:
    // The folder /tmp/<prefix>-XXXXXX.
    explicit PlayerDialogTest(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        ShmTest::SetUp();
        std::string templ = "/tmp/" + prefix_ + "-XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = templ;
        seq.SetPreload(false);
    }
    // The dialog under test goes first: it uses the sequencer.
    virtual void CloseDialog() = 0;
    void TearDown() override {
        CloseDialog();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        ShmTest::TearDown();
    }
    // A sequence of two amplitude events, the second at end seconds.
    std::string Seq(const std::string& name, double end) {
        std::ofstream out(dir / name);
        out << "MLSEQv2 2009 MixLane Sequence Format \n";
        out << "SrcAmplitude\t0\t0\t-6\n";
        out << "SrcAmplitude\t0\t" << end << "\t-3\n";
        return (dir / name).string();
    }

    std::filesystem::path dir;
    QsaVaneNone none;
    MLEngine engine{&none};
    ML2Seq seq{&engine};
    vkui::UiDriver drv;

private:
    std::string prefix_;
};

} // namespace vktest
