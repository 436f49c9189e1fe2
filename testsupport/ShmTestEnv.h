// Test fixture that gives each test its own shared-memory name prefix and checks that every
// object the test made is gone when it ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vktest {

class ShmTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix_ = "vkt" + std::to_string(getpid()) + "_" + info->name() + "_";
        setenv("VK_SHM_PREFIX", prefix_.c_str(), 1);
    }

    void TearDown() override {
        const auto left = Objects();
        for (const auto& name : left) shm_unlink(("/" + name).c_str());
        unsetenv("VK_SHM_PREFIX");
        if (expectClean_) {
            EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
        }
    }

    // Names in /dev/shm that carry this test's prefix.
    std::vector<std::string> Objects() const {
        std::vector<std::string> names;
        if (DIR* d = opendir("/dev/shm")) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name).rfind(prefix_, 0) == 0) names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

    // Size of an object, -1 when it does not exist.
    long long ObjectSize(const std::string& base) const {
        struct stat st {};
        if (stat(("/dev/shm/" + prefix_ + base).c_str(), &st) != 0) return -1;
        return st.st_size;
    }

    std::string prefix_;
    bool expectClean_ = true;
};

} // namespace vktest
