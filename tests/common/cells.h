// The host's two cells, filled with sentinels before a call, and the checks
// of the call contract on what a reply wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "molu.h"

struct HostCells {
    static constexpr char kSentinel = '\xCC';
    static constexpr std::int32_t kCodeSentinel = 0x5A5A5A5A;

    std::int32_t code = kCodeSentinel;
    std::vector<char> buffer = std::vector<char>(8192, kSentinel);

    // The reply up to its 0 byte. Fails the test when the reply is longer
    // than 1023 bytes or a byte after the 0 byte was touched.
    std::string reply() const
    {
        const std::size_t n = strnlen(buffer.data(), buffer.size());
        EXPECT_LE(n, 1023u) << "reply longer than the cap";
        for (std::size_t i = n + 1; i < buffer.size(); ++i)
            if (buffer[i] != kSentinel) {
                ADD_FAILURE() << "byte " << i << " written after the reply's 0 byte at " << n;
                break;
            }
        return std::string(buffer.data(), n < buffer.size() ? n : buffer.size());
    }
};

struct Reply {
    std::int32_t code;
    std::string text;  // the reply bytes, in the ANSI code page
};


// Calls the entry point as the host does and checks the contract: return
// value 0, the code cell written, the reply within its cap.
inline Reply callEntry(PluginMain entry, const char* parameter)
{
    HostCells cells;
    EXPECT_EQ(entry(0x11111111, 0x22222222, parameter, &cells.code, cells.buffer.data()), 0);
    EXPECT_NE(cells.code, HostCells::kCodeSentinel) << "code cell not written";
    return {cells.code, cells.reply()};
}
