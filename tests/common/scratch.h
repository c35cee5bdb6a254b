// Each test runs in a fresh empty directory that is the current directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files.h"

class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        // One name per process too, so that two test processes never share a
        // directory; a runner that cleans up after the process names it.
        static const std::string run = std::getenv("MOLU_TEST_RUN") ? std::getenv("MOLU_TEST_RUN")
                                                                    : std::to_string(std::random_device{}());
        dir_ = std::filesystem::temp_directory_path() / ("molu-test-" + run + "-" + currentTestFileName());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        // Windows cannot remove trees deeper than MAX_PATH this way; the
        // Wine runner removes what stays.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Names of the entries in the scratch directory, UTF-8, sorted.
    std::vector<std::string> entries() const { return sortedEntries(dir_); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
