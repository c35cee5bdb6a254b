// End-to-end harness: MOLU.DLL loaded with LoadLibrary and called exactly as
// the host calls it, in a fresh directory per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/cells.h"
#include "../common/files.h"
#include "../common/scratch.h"
#include "../common/system_message.h"

// Calls NScrPlugInMain with `parameter` (ANSI bytes) as the host does, and
// checks the call contract: return value 0, a 0 byte within 1024 bytes,
// nothing written after it.
Reply call(const std::string& parameter);
Reply callNull();
// The export itself, for calls outside the contract's checks.
PluginMain entryPoint();

// The host's view of a UTF-8 text: converted by the system to the ANSI code page.
std::string ansi(const std::string& utf8);
// "例外:" + path + ": " + the system's message.
std::string failureReply(const std::string& path, unsigned long errorCode);

bool japaneseCodePage();

// Calls with `request` while the test holds `path` open with no sharing.
Reply callWhileHeld(const wchar_t* path, const std::string& request);

using HostTest = ScratchDirTest;

// Skips the test unless the system's code page is 932.
#define REQUIRE_932()                                   \
    do {                                                \
        if (!japaneseCodePage())                        \
            GTEST_SKIP() << "needs code page 932";      \
    } while (0)
