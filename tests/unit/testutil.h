// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "../common/files.h"
#include "../common/scratch.h"
#include "../common/system_message.h"
#include "charcnv.h"
#include "file.h"

// True when the active ANSI code page is 932 (a Japanese system).
inline bool japaneseCodePage() { return CharCnv::wideToAnsi(u"\u3042") == "\x82\xa0"; }

// The error code and text ("path: system message") of the FileException that
// `f` raises; a failure of the calling test when it raises none.
template <typename F>
std::pair<std::uint32_t, std::string> failureOf(F&& f)
{
    try {
        f();
    } catch (const FileException& e) {
        return {e.errorCode(), e.what()};
    }
    ADD_FAILURE() << "no FileException";
    return {0, ""};
}
