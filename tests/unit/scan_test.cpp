#include <gtest/gtest.h>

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
        // Bytes that only agree once read as unsigned.
        const std::string bytes = "\x81\x40\xFF\x5B[]\x80";
        EXPECT_EQ(way->findEither(bytes, 0, '\xFF', '['), 2u);
        EXPECT_EQ(way->findTextOrByte(bytes, 0, "[]\x80", '\xFF'), 2u);
        EXPECT_EQ(way->findTextOrByte(bytes, 3, "[]\x80", '\xFF'), 4u);
        // The needle just after the stop byte, within one step.
        EXPECT_EQ(way->findTextOrByte("x[k=yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", 0, "k=", '['), 1u);
    }
}
