// End-to-end harness: MOLU.DLL loaded with LoadLibrary and called exactly as
// the host calls it, in a fresh directory per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/files.h"

struct Reply {
    std::int32_t code;
    std::string text;  // the reply bytes, in the ANSI code page
};

// Calls NScrPlugInMain with `parameter` (ANSI bytes) as the host does, and
// checks the call contract: return value 0, a 0 byte within 1024 bytes,
// nothing written after it.
Reply call(const std::string& parameter);
Reply callNull();

// The host's view of a UTF-8 text: converted by the system to the ANSI code page.
std::string ansi(const std::string& utf8);
// The system's own message for an error code, as the library must give it.
std::string systemMessage(unsigned long errorCode);
// "例外:" + path + ": " + the system's message.
std::string failureReply(const std::string& path, unsigned long errorCode);

bool japaneseCodePage();
bool ansiCallFamily();

// Calls with `request` while the test holds `path` open with no sharing.
Reply callWhileHeld(const wchar_t* path, const std::string& request);

// Each test runs in a fresh empty directory that is the current directory.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<std::string> entries() const;  // UTF-8 names, sorted
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// Skips the test unless the system's code page is 932.
#define REQUIRE_932()                                   \
    do {                                                \
        if (!japaneseCodePage())                        \
            GTEST_SKIP() << "needs code page 932";      \
    } while (0)
