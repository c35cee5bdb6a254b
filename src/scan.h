// The byte scans under the INI reader and the encoding checks. Sixteen bytes
// a step where the processor has SSE2 (every x86_64 one; an i686 one is
// asked), a machine word a step otherwise: the C runtime's memchr and
// strstr under Wine take a byte a step.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>

namespace scan {

// The first byte equal to a or b in [from, s.size()), or s.size().
std::size_t findEither(std::string_view s, std::size_t from, char a, char b);
// The first place at or after `from` where `needle` (not empty) stands in
// `s` or the byte `stop` is, or s.size(): one pass for a key and the next
// section's "[".
std::size_t findTextOrByte(std::string_view s, std::size_t from, std::string_view needle, char stop);
// No byte has its top bit set.
bool isAscii(std::string_view s);
// Marks in `codes` each character of `s` that is not ASCII, read as a code
// page reads it: a byte marked in `lead` and the byte after it (lead * 256 +
// trail), any other byte above 0x7F alone. False when a lead byte ends `s`.
bool markCharacters(std::string_view s, const bool (&lead)[256], std::bitset<0x10000>& codes);

// One way of making the scans; the functions above take the fastest
// that the processor runs. Both are named for the tests.
struct Scans {
    std::size_t (*findEither)(std::string_view s, std::size_t from, char a, char b);
    std::size_t (*findTextOrByte)(std::string_view s, std::size_t from, std::string_view needle, char stop);
    bool (*isAscii)(std::string_view s);
    bool (*markCharacters)(std::string_view s, const bool (&lead)[256], std::bitset<0x10000>& codes);
};
extern const Scans kWordScans;
// Null where the processor has no SSE2.
const Scans* vectorScans();

}  // namespace scan
