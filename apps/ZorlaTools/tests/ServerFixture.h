// vkrenderd for one test with a store of its own, and the document on a model display.
#pragma once

#include "ModelBackend.h"
#include "PcmWave.h"
#include "ProcessRunner.h"
#include "RenderServerTest.h"
#include "ZorlaToolsDoc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace zorlatest {

namespace fs = std::filesystem;

// A PCM wave of `channels` channels and `frames` frames of noise.
inline void WriteWave(const fs::path& path, int channels, uint32_t frames) {
    uint32_t seed = 7;
    vktest::WritePcmWave(path, 44100, uint32_t(channels), frames, [&](uint32_t) {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 20;
    });
}

class ServerTest : public vktest::RenderServerTest {
protected:
    void SetUp() override {
        MakeDir("vkzorla");
        WriteWave(dir / "store" / "waves" / "Music" / "stereo.wav", 2, 4410);
        WriteWave(dir / "store" / "waves" / "mono.wav", 1, 4410);
        Seed();
        StartServer({"--name", "zorla-test", "--store", (dir / "store").string()});
        doc.SetNap([](int) {});
        // the client library caches server lists by server name and revision: a cache of
        // this test's own, so that a store seeded otherwise by a test beside it is not read
        ::setenv("TEMP", (dir / "cache").c_str(), 1);
    }
    // More of the store, before the server starts.
    virtual void Seed() {}
    void TearDown() override {
        if (doc.IsConnected()) doc.DisconnectServer();
        vktest::RenderServerTest::TearDown();
    }
    void Connect() {
        doc.ConnectServer(zorla::kTcp, "127.0.0.1", 1);
        ASSERT_TRUE(doc.IsConnected()) << (ui.Boxes().empty() ? "" : ui.Boxes().back());
    }
    // The journal's lines of one operation, without their stamps. A round trip first, so
    // that the one-way calls sent before are in.
    std::vector<std::string> Ops(const std::string& op) {
        if (QsaVaneUni* c = doc.GetConnection()) c->test_avane(0);
        std::vector<std::string> out;
        std::ifstream in(dir / "j");
        for (std::string l; std::getline(in, l);)
            if (l.find("\"op\":\"" + op + "\"") != std::string::npos)
                out.push_back(vktest::WithoutJournalStamps(l));
        return out;
    }
    static long Field(const std::string& line, const std::string& name) {
        std::smatch m;
        if (!std::regex_search(line, m, std::regex("\"" + name + "\":\\[?(-?[0-9]+)")))
            return -99999;
        return std::stol(m[1]);
    }

    vkui::UiDriver ui; // before the document: its boxes need the loop
    zorla::CZorlaToolsDoc doc;
};

} // namespace zorlatest
