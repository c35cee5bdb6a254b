// Where a test makes a file primitive fail on purpose, as an I/O error test
// fails each call in turn. The shipped library's body answers "no failure"
// (nofaults.cpp); a test build's body counts the calls (faults.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace faults {
// Asked at the start of every primitive that can fail (named `primitive`):
// the Win32 error that this call is to fail with before it does anything,
// or 0.
std::uint32_t injected(const char* primitive);
// Asked by every write of `size` bytes: how many of them it writes before it
// fails with the disk-full error; `size` writes them all.
std::size_t writable(std::size_t size);

// Test builds only: the call numbered `call` (from 1) of the primitives
// fails with `error`; with `shortWrite`, the write numbered `call` writes
// half of its bytes and then fails. `plan(0, 0, false)` makes none fail.
void plan(unsigned call, std::uint32_t error, bool shortWrite);
// The calls (or writes, for a short write) counted since the last plan, and
// the primitive that the planned one reached (nullptr: none).
unsigned counted();
const char* reached();
}  // namespace faults
