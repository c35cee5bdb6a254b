// Helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../common/files.h"
#include "../common/scratch.h"
#include "../common/system_message.h"
#include "charcnv.h"

// True when the active ANSI code page is 932 (a Japanese system).
inline bool japaneseCodePage() { return CharCnv::wideToAnsi(u"\u3042") == "\x82\xa0"; }
