/*
 * Calls initFileCalls before any test, then runs them all.
 */
#include <gtest/gtest.h>

#include "file.h"

int main(int argc, char** argv)
{
    initFileCalls();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
