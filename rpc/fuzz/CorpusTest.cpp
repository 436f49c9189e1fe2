// Runs the fuzz target over its seed corpus, so the sanitizer builds check the parsers on it.
#include "FuzzEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(RpcCorpus, EverySeedRunsCleanly) {
    const char* dir = RPC_CORPUS_DIR;
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                   std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().string());
        RpcFuzzOne(bytes.data(), bytes.size());
        ++n;
    }
    EXPECT_GE(n, 30);
}
