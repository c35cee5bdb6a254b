// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../common/files.h"
#include "charcnv.h"

// True when the active ANSI code page is 932 (a Japanese system).
inline bool japaneseCodePage() { return CharCnv::wideToAnsi(u"\u3042") == "\x82\xa0"; }

// Each test runs in a fresh empty directory that is the current directory.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        // One name per process too, so that two test processes never share a directory.
        static const std::string run = std::to_string(std::random_device{}());
        dir_ = std::filesystem::temp_directory_path() / ("molu-unit-" + run + "-" + currentTestFileName());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Names of the entries in the scratch directory.
    std::vector<std::string> entries() const { return sortedEntries(dir_); }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
