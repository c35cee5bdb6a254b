#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "scan.h"

namespace {

// Every way this processor runs the scans: the word one, and the vector one
// where there is one.
std::vector<const scan::Scans*> ways()
{
    std::vector<const scan::Scans*> out = {&scan::kWordScans};
    if (scan::vectorScans())
        out.push_back(scan::vectorScans());
    return out;
}

std::size_t naiveFindEither(const std::string& s, std::size_t from, char a, char b)
{
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] == a || s[i] == b)
            return i;
    return s.size();
}

std::size_t naiveFindTextOrByte(const std::string& s, std::size_t from, const std::string& needle, char stop)
{
    const std::size_t at = std::min(s.find(needle, from), s.find(stop, from));
    return at == std::string::npos ? s.size() : at;
}

}  // namespace

// Lengths around the word's and the block's edges, a match (or a high byte)
// at each place, and starts before, at and past the end.
TEST(Scans, AgreeWithTheStandardLibrary)
{
    for (const scan::Scans* way : ways()) {
        for (std::size_t size = 0; size <= 40; ++size) {
            for (std::size_t mark = 0; mark <= size; ++mark) {
                std::string s(size, 'k');  // the needle's first letter everywhere, as in a file's keys
                if (mark < size)
                    s[mark] = '=';
                for (std::size_t from : {std::size_t(0), mark, mark + 1, size, size + 5}) {
                    ASSERT_EQ(way->findEither(s, from, '=', '\n'), std::min(naiveFindEither(s, from, '=', '\n'), s.size()))
                        << size << " " << mark << " " << from;
                }
                std::string high = std::string(size, 'a');
                if (mark < size)
                    high[mark] = '\x80';
                ASSERT_EQ(way->isAscii(high), mark == size) << size << " " << mark;
                // The stop byte after the mark, or nowhere; needles that do
                // and do not fit.
                for (const std::size_t stopAt : {mark + 3, size}) {
                    std::string t = s;
                    if (stopAt < size)
                        t[stopAt] = '[';
                    for (const std::string needle : {"k=", "=k", "kk=kk", "k", "=", "kkkkkkkkkkkkkkkkk=k", "k["}) {
                        for (std::size_t from : {std::size_t(0), mark, size}) {
                            ASSERT_EQ(way->findTextOrByte(t, from, needle, '['), naiveFindTextOrByte(t, from, needle, '['))
                                << size << " " << mark << " " << stopAt << " " << from << " " << needle;
                        }
                    }
                }
            }
        }
        // The characters of a code page of two-byte characters (932's lead
        // bytes), made of ASCII, single bytes above 0x7F and pairs whose
        // second byte is ASCII or not, at every place around the steps.
        bool lead[256] = {};
        for (int b = 0x81; b <= 0xFC; ++b)
            lead[b] = b <= 0x9F || b >= 0xE0;
        std::uint32_t random = 12345;
        const auto next = [&] { return (random = random * 1103515245u + 12345u) >> 16; };
        for (int round = 0; round < 300; ++round) {
            std::string text;
            std::bitset<0x10000> expected;
            const std::size_t characters = next() % 40;
            for (std::size_t c = 0; c < characters; ++c) {
                switch (next() % 3) {
                case 0:
                    text += static_cast<char>('a' + next() % 26);
                    break;
                case 1: {
                    const unsigned b = 0xA1 + next() % 0x3F;  // half-width katakana
                    text += static_cast<char>(b);
                    expected.set(b);
                    break;
                }
                default: {
                    const unsigned l = next() % 2 ? 0x81 + next() % 0x1F : 0xE0 + next() % 0x1D;
                    const unsigned t = next() % 2 ? 0x40 + next() % 0x3F : 0x80 + next() % 0x7D;
                    text += static_cast<char>(l);
                    text += static_cast<char>(t);
                    expected.set(l << 8 | t);
                }
                }
            }
            std::bitset<0x10000> codes;
            ASSERT_TRUE(way->markCharacters(text, lead, codes)) << round;
            ASSERT_EQ(codes, expected) << round;
            codes.reset();
            ASSERT_FALSE(way->markCharacters(text + "\x82", lead, codes)) << round;
        }
        // Bytes that only agree once read as unsigned.
        const std::string bytes = "\x81\x40\xFF\x5B[]\x80";
        EXPECT_EQ(way->findEither(bytes, 0, '\xFF', '['), 2u);
        EXPECT_EQ(way->findTextOrByte(bytes, 0, "[]\x80", '\xFF'), 2u);
        EXPECT_EQ(way->findTextOrByte(bytes, 3, "[]\x80", '\xFF'), 4u);
        // The needle just after the stop byte, within one step.
        EXPECT_EQ(way->findTextOrByte("x[k=yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", 0, "k=", '['), 1u);
    }
}
