// Tests that run the rendering server on its fixed port do so in a network of their own.
#include "BackgroundProcess.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!vktest::EnterPrivateNetwork()) return 1;
    return RUN_ALL_TESTS();
}
