// The unit of the byte scans that go a machine word a step: eight bytes on
// x86_64, four on i686, where a 64-bit word is two registers and a loop of
// them runs out of registers.
#pragma once

#include <cstdint>

using Word = std::uintptr_t;
constexpr Word kOnes = ~Word(0) / 0xFF;  // 0x01 in every byte
constexpr Word kHighs = kOnes * 0x80;    // 0x80 in every byte

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word-at-a-time scans read bytes little-endian");
