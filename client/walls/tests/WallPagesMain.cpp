#include "BackgroundProcess.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // vkrenderd listens on its fixed port in a network of the test's own.
    if (!vktest::EnterPrivateNetwork()) return 1;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
