
// The rendering server stand-in for one test, in the test process's own network: a store with a
// short wave, a journal of every call, and a selector connected to it.
#pragma once

#include "BackgroundProcess.h"
#include "PcmWave.h"
#include "ProcessRunner.h"
#include "QsaVaneSelectInterface.h"
#include "ShmTestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvine_test {

namespace fs = std::filesystem;

// A short mono PCM wave.
inline void WriteWave(const fs::path& path, uint32_t frames = 22050) {
    vktest::WritePcmWave(path, 44100, 1, frames, [](uint32_t i) { return (i * 37) & 0x3FFF; });
}

class ServerTest : public vktest::ShmTest {
protected:
    void SetUp() override {
        ShmTest::SetUp();
        char templ[] = "/tmp/vkquorvine-XXXXXX";
        dir = ::mkdtemp(templ);
        // The library's cache of the server's lists stays with this test.
        setenv("TEMP", dir.c_str(), 1);
        setenv("VK_CONFIG_ROOT", dir.c_str(), 1); // and the recent-file list
        WriteWave(dir / "store" / "waves" / "a.wav");
        WriteWave(dir / "store" / "waves" / "Music" / "b.wav", 44100);
        server = std::make_unique<vktest::BackgroundProcess>(
            std::vector<std::string>{vktest::BinDir() + "/vkrenderd", "--tcp", "1", "--store",
                                     (dir / "store").string(), "--journal", (dir / "j").string()});
        ASSERT_TRUE(server->WaitForOutput("listening")) << server->Err();
        ASSERT_TRUE(select.SelectNewInteface(QsaVaneSelectInterface::TCP, "127.0.0.1", 1));
    }
    void TearDown() override {
        select.SelectNewInteface(QsaVaneSelectInterface::Undefined, nullptr, 0);
        server.reset();
        unsetenv("TEMP");
        unsetenv("VK_CONFIG_ROOT");
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
        ShmTest::TearDown();
    }
    // The journal's lines so far without their stamps; the next call gives only newer ones.
    std::vector<std::string> Calls() {
        // A call the server answers and journals after every call made before it on the same
        // connection; a closing call ends its connection, so what follows it is given a moment
        // on the next one.
        char name[64];
        select->fetch_message(1000, name, sizeof name);
        std::vector<std::string> out;
        bool settled = false;
        for (int attempt = 0; attempt < 200; ++attempt) {
            out.clear();
            std::ifstream in(dir / "j");
            std::string line;
            for (size_t n = 0; std::getline(in, line); ++n)
                if (n >= seen_) out.push_back(vktest::WithoutJournalStamps(line));
            if (!out.empty() && out.back().find("fetch_message") != std::string::npos) {
                if (settled) break;
                settled = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        seen_ += out.size();
        std::erase_if(
            out, [](const std::string& c) { return c.find("fetch_message") != std::string::npos; });
        return out;
    }
    // The calls joined by newlines, for matching in order.
    static std::string Joined(const std::vector<std::string>& calls) {
        std::string s;
        for (const auto& c : calls) s += c + "\n";
        return s;
    }

    fs::path dir;
    std::unique_ptr<vktest::BackgroundProcess> server;
    QsaVaneSelectInterface select;

private:
    size_t seen_ = 0;
};

// Finds each text in turn in the text; the first one missing, or empty.
inline std::string MissingInOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const auto& p : parts) {
        const size_t found = text.find(p, at);
        if (found == std::string::npos) return p;
        at = found + p.size();
    }
    return {};
}

} // namespace quorvine_test
