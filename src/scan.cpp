#include "scan.h"

#include <algorithm>
#include <cstring>

#include "words.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define MOLU_SSE2 1
#endif

namespace scan {
namespace {

// High bit set in each byte of v that is zero; exact for the lowest one,
// which is all the scans use.
Word zeroBytes(Word v) { return (v - kOnes) & ~v & kHighs; }

unsigned lowestLane(Word flags) { return static_cast<unsigned>(__builtin_ctzll(flags)) / 8; }

// The word scans from `i` on; the vector scans finish with them.
std::size_t findEitherFrom(std::string_view s, std::size_t i, char a, char b)
{
    const char* p = s.data() + i;
    const char* const end = s.data() + s.size();
    const Word va = kOnes * static_cast<unsigned char>(a);
    const Word vb = kOnes * static_cast<unsigned char>(b);
    for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word)) {
        Word v;
        std::memcpy(&v, p, sizeof v);
        if (const Word flags = zeroBytes(v ^ va) | zeroBytes(v ^ vb))
            return static_cast<std::size_t>(p - s.data()) + lowestLane(flags);
    }
    while (p < end && *p != a && *p != b)
        ++p;
    return static_cast<std::size_t>(p - s.data());
}

// Only a place whose byte is the needle's first and whose byte
// needle.size() - 1 further on is its last is compared whole: in the lines
// of a file, where every key starts with the same letters, a search by the
// first byte alone compared at every line. Precondition: the needle fits in
// s from i on.
std::size_t findTextFrom(std::string_view s, std::size_t i, std::string_view needle, char stop)
{
    const std::size_t n = needle.size();
    const char* const p = s.data();
    const std::size_t last = s.size() - n;  // the last place the needle can start
    const auto at = [&](std::size_t j) { return std::memcmp(p + j, needle.data(), n) == 0; };
    const Word vf = kOnes * static_cast<unsigned char>(needle.front());
    const Word vl = kOnes * static_cast<unsigned char>(needle.back());
    const Word vs = kOnes * static_cast<unsigned char>(stop);
    for (; i + sizeof(Word) - 1 <= last; i += sizeof(Word)) {  // both words lie within s
        Word first, lastBytes;
        std::memcpy(&first, p + i, sizeof first);
        std::memcpy(&lastBytes, p + i + n - 1, sizeof lastBytes);
        // The lowest stop flagged is one; the places below it that may hold
        // the needle (a lane above a match may be flagged too) are compared.
        const Word stops = zeroBytes(first ^ vs);
        Word places = zeroBytes(first ^ vf) & zeroBytes(lastBytes ^ vl);
        if (stops)
            places &= (stops & (~stops + 1)) - 1;
        for (; places; places &= places - 1) {
            const std::size_t j = i + lowestLane(places);
            if (at(j))
                return j;
        }
        if (stops)
            return i + lowestLane(stops);
    }
    for (; i < s.size(); ++i) {
        if (p[i] == stop)
            return i;
        if (i <= last && p[i] == needle.front() && at(i))
            return i;
    }
    return s.size();
}

bool noHighBitFrom(std::string_view s, std::size_t i)
{
    const char* p = s.data() + i;
    std::size_t n = s.size() - i;
    Word bits = 0;
    for (; n >= sizeof(Word); p += sizeof(Word), n -= sizeof(Word)) {
        Word word;
        std::memcpy(&word, p, sizeof word);
        bits |= word;
    }
    for (; n > 0; ++p, --n)
        bits |= static_cast<unsigned char>(*p);
    return (bits & kHighs) == 0;
}

bool tooLate(std::string_view s, std::size_t from, std::string_view needle)
{
    return needle.size() > s.size() || from > s.size() - needle.size();
}

std::size_t wordFindEither(std::string_view s, std::size_t from, char a, char b)
{
    return findEitherFrom(s, std::min(from, s.size()), a, b);
}

std::size_t wordFindTextOrByte(std::string_view s, std::size_t from, std::string_view needle, char stop)
{
    return tooLate(s, from, needle) ? wordFindEither(s, from, stop, stop) : findTextFrom(s, from, needle, stop);
}

bool wordIsAscii(std::string_view s) { return noHighBitFrom(s, 0); }

// From `i`, a place where a character starts.
bool markCharactersFrom(std::string_view s, std::size_t i, const bool (&lead)[256], std::bitset<0x10000>& codes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (; i < s.size(); ++i) {
        if (p[i] < 0x80)
            continue;
        if (!lead[p[i]]) {
            codes.set(p[i]);
        } else if (i + 1 == s.size()) {
            return false;
        } else {
            codes.set(static_cast<std::size_t>(p[i]) << 8 | p[i + 1]);
            ++i;
        }
    }
    return true;
}

bool wordMarkCharacters(std::string_view s, const bool (&lead)[256], std::bitset<0x10000>& codes)
{
    return markCharactersFrom(s, 0, lead, codes);
}

#ifdef MOLU_SSE2
#define SSE2 __attribute__((target("sse2")))

SSE2 __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
SSE2 unsigned equalLanes(__m128i v, __m128i c) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))); }

SSE2 std::size_t vectorFindEither(std::string_view s, std::size_t from, char a, char b)
{
    std::size_t i = std::min(from, s.size());
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    for (; s.size() - i >= 16; i += 16) {
        const __m128i v = load(s.data() + i);
        if (const unsigned lanes = equalLanes(v, va) | equalLanes(v, vb))
            return i + static_cast<unsigned>(__builtin_ctz(lanes));
    }
    return findEitherFrom(s, i, a, b);
}

SSE2 std::size_t vectorFindTextOrByte(std::string_view s, std::size_t from, std::string_view needle, char stop)
{
    if (tooLate(s, from, needle))
        return vectorFindEither(s, from, stop, stop);
    const std::size_t n = needle.size();
    const std::size_t last = s.size() - n;
    const __m128i vf = _mm_set1_epi8(needle.front()), vl = _mm_set1_epi8(needle.back()), vs = _mm_set1_epi8(stop);
    std::size_t i = from;
    for (; i <= last && last - i >= 15; i += 16) {  // both blocks lie within s
        const __m128i first = load(s.data() + i);
        const unsigned stops = equalLanes(first, vs);
        unsigned lanes = stops | (equalLanes(first, vf) & equalLanes(load(s.data() + i + n - 1), vl));
        for (; lanes; lanes &= lanes - 1) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(lanes));
            if ((stops >> lane) & 1 || std::memcmp(s.data() + i + lane, needle.data(), n) == 0)
                return i + lane;
        }
    }
    return findTextFrom(s, i, needle, stop);
}

SSE2 bool vectorIsAscii(std::string_view s)
{
    std::size_t i = 0;
    __m128i bits = _mm_setzero_si128();
    for (; s.size() - i >= 16; i += 16)
        bits = _mm_or_si128(bits, load(s.data() + i));
    return _mm_movemask_epi8(bits) == 0 && noHighBitFrom(s, i);
}

// Only the bytes above 0x7F are looked at, a block's worth at a time: a
// block of ASCII is passed over whole. A lead byte takes the byte after it,
// which may be the next block's first.
SSE2 bool vectorMarkCharacters(std::string_view s, const bool (&lead)[256], std::bitset<0x10000>& codes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    unsigned taken = 0;  // the block's first byte, taken by the last block's lead byte
    for (; s.size() - i >= 17; i += 16) {
        unsigned high = static_cast<unsigned>(_mm_movemask_epi8(load(s.data() + i))) & ~taken;
        taken = 0;
        while (high) {
            const unsigned lane = static_cast<unsigned>(__builtin_ctz(high));
            const std::size_t at = i + lane;
            high &= high - 1;
            if (!lead[p[at]]) {
                codes.set(p[at]);
                continue;
            }
            codes.set(static_cast<std::size_t>(p[at]) << 8 | p[at + 1]);  // at + 1 < s.size()
            if (lane == 15)
                taken = 1;
            else
                high &= ~(1u << (lane + 1));
        }
    }
    return markCharactersFrom(s, i + taken, lead, codes);
}

const Scans kVectorScans = {vectorFindEither, vectorFindTextOrByte, vectorIsAscii, vectorMarkCharacters};
#endif

const Scans& fastest()
{
#if defined(__x86_64__)
    return kVectorScans;
#elif defined(MOLU_SSE2)
    // The processor's own answer (CPUID), read once at load by the compiler's runtime.
    return __builtin_cpu_supports("sse2") ? kVectorScans : kWordScans;
#else
    return kWordScans;
#endif
}

}  // namespace

const Scans kWordScans = {wordFindEither, wordFindTextOrByte, wordIsAscii, wordMarkCharacters};

const Scans* vectorScans()
{
#ifdef MOLU_SSE2
    return &fastest() == &kVectorScans ? &kVectorScans : nullptr;
#else
    return nullptr;
#endif
}

std::size_t findEither(std::string_view s, std::size_t from, char a, char b) { return fastest().findEither(s, from, a, b); }
std::size_t findTextOrByte(std::string_view s, std::size_t from, std::string_view needle, char stop)
{
    return fastest().findTextOrByte(s, from, needle, stop);
}
bool isAscii(std::string_view s) { return fastest().isAscii(s); }
bool markCharacters(std::string_view s, const bool (&lead)[256], std::bitset<0x10000>& codes)
{
    return fastest().markCharacters(s, lead, codes);
}

}  // namespace scan
