// File and scratch-directory helpers shared by the unit and end-to-end tests.
#pragma once

#include "sparse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A UTF-8 literal as a path (std::filesystem on Windows takes UTF-16).
inline std::filesystem::path u8path(const std::string& utf8) { return std::filesystem::u8path(utf8); }

// "Suite.Test" of the running test, usable as a file name.
inline std::string currentTestFileName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Names of the entries of a directory, as UTF-8, sorted.
inline std::vector<std::string> sortedEntries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

// A sparse INI file 27 bytes longer than 32 bits can count, its first and
// last bytes marked: a size read through 32 bits sees 27 bytes.
class HugeFile {
public:
    static constexpr std::uintmax_t kSize = (std::uintmax_t{1} << 32) + 27;
    static constexpr const char* kHead = "[s]\r\nk=v\r\n";

    explicit HugeFile(const std::string& name) : name_(name) { makeSparseFile(name, kHead, kSize, "tail"); }
    // Size, head and tail as made.
    bool intact() const { return sparseFileIs(name_, kHead, kSize, "tail"); }

private:
    std::string name_;
};
