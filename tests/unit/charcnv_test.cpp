#include <gtest/gtest.h>

#include "charcnv.h"
#include "testutil.h"

using namespace std::string_literals;

TEST(Utf8ToWide, WellFormedInput)
{
    const struct {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"0.20", u"0.20"},
        {"a\0b"s, u"a\0b"s},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xE3\x81\x82", u"\u3042"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharCnv::utf8ToWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(CharCnv::wideToUtf8(c.wide), c.utf8) << c.utf8;
    }
}

// Runs of ASCII of every length up to past two steps of the fast loops,
// broken by one character of each length, or by an ill-formed byte.
TEST(Utf8ToWide, AsciiRunsAroundOtherCharacters)
{
    const struct {
        std::string utf8;
        std::u16string wide;
    } others[] = {{"\xC3\xA9", u"\u00E9"}, {"\xE6\x97\xA5", u"\u65E5"}, {"\xF0\x9F\x98\x80", u"\U0001F600"}};
    for (std::size_t before = 0; before <= 18; ++before) {
        for (std::size_t after = 0; after <= 18; after += 3) {
            const std::string letters = "abcdefghijklmnopqrstuvwxyz";
            const std::string a = letters.substr(0, before), b = letters.substr(26 - after);
            const std::u16string wa(a.begin(), a.end()), wb(b.begin(), b.end());
            for (const auto& o : others) {
                EXPECT_EQ(CharCnv::utf8ToWide(a + o.utf8 + b), wa + o.wide + wb) << before << " " << after;
                EXPECT_EQ(CharCnv::wideToUtf8(wa + o.wide + wb), a + o.utf8 + b) << before << " " << after;
            }
            EXPECT_THROW(CharCnv::utf8ToWide(a + "\x80" + b), EncodingError) << before << " " << after;
            EXPECT_THROW(CharCnv::wideToUtf8(wa + u'\xD800' + wb), EncodingError) << before << " " << after;
        }
    }
}

TEST(Utf8ToWide, IllFormedInputIsRejected)
{
    const std::string cases[] = {
        "\x80",              // lone continuation byte
        "a\xBF",             // continuation after ASCII
        "\xE3\x81",          // cut off at the end
        "\xE3\x81" "a",      // cut off by another character
        "\xC0\xAF",          // overlong two-byte
        "\xC1\xBF",          // overlong two-byte
        "\xE0\x80\xAF",      // overlong three-byte
        "\xF0\x8F\xBF\xBF",  // overlong four-byte
        "\xED\xA0\x80",      // encoded high surrogate
        "\xED\xBF\xBF",      // encoded low surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",  // lead byte beyond the range
        "\xFF",
        "\xFE",
    };
    for (const std::string& c : cases) {
        EXPECT_THROW(CharCnv::utf8ToWide(c), EncodingError) << testing::PrintToString(c);
        EXPECT_THROW(CharCnv::toAnsi(c), EncodingError) << testing::PrintToString(c);
    }
}

TEST(Utf8ToWide, EveryThreeByteSequence)
{
    // Well-formed three-byte sequences as in the Unicode Standard, table 3-7;
    // every lead byte with following bytes at and around each range limit.
    const unsigned follow[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F, 0xA0, 0xA1, 0xBE, 0xBF, 0xC0, 0xFF};
    for (unsigned b0 = 0xE0; b0 <= 0xEF; ++b0) {
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        for (const unsigned b1 : follow) {
            for (const unsigned b2 : follow) {
                const std::string text{static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2)};
                if (b1 >= lo && b1 <= hi && b2 >= 0x80 && b2 <= 0xBF) {
                    const char16_t unit = static_cast<char16_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
                    ASSERT_EQ(CharCnv::utf8ToWide(text), std::u16string(1, unit)) << b0 << " " << b1 << " " << b2;
                } else {
                    ASSERT_THROW(CharCnv::utf8ToWide(text), EncodingError) << b0 << " " << b1 << " " << b2;
                }
            }
        }
    }
}

TEST(WideToUtf8, UnpairedSurrogatesAreRejected)
{
    for (const std::u16string& c : {u"\xD800"s, u"\xDC00"s, u"\xD800" u"a"s, u"a\xDFFF"s, u"\xDC00\xD800"s})
        EXPECT_THROW(CharCnv::wideToUtf8(c), EncodingError);
}

TEST(CharCnv, AsciiAndEmptyPassUnchanged)
{
    for (const std::string& s : {""s, "0.20"s, "a\0b"s, "\x01\x7F"s}) {
        EXPECT_EQ(CharCnv::toAnsi(s), s);
        EXPECT_EQ(CharCnv::fromAnsi(s), s);
    }
    EXPECT_EQ(CharCnv::ansiToWide(""), u"");
    EXPECT_EQ(CharCnv::wideToAnsi(u""), "");
}

TEST(CharCnv, CodePage932)
{
    if (!japaneseCodePage())
        GTEST_SKIP() << "needs code page 932";
    // "例外:" is two double-byte characters and the ASCII colon.
    EXPECT_EQ(CharCnv::toAnsi("例外:"), "\x97\xE1\x8A\x4F\x3A");
    EXPECT_EQ(CharCnv::fromAnsi("\x97\xE1\x8A\x4F\x3A"), "例外:");
    EXPECT_EQ(CharCnv::fromAnsi("\x82\xA0\0\x82\xA2"s), "あ\0い"s);
    EXPECT_EQ(CharCnv::toAnsi("あ\0い"s), "\x82\xA0\0\x82\xA2"s);
    // A trailing lead byte is substituted, not an error.
    EXPECT_EQ(CharCnv::fromAnsi("a\x82"), "a\xE3\x83\xBB");
    // Half-width katakana are single bytes.
    EXPECT_EQ(CharCnv::toAnsi("ｱ"), "\xB1");
    // A character that 932 lacks comes back as the default character.
    const std::string hangul = CharCnv::toAnsi("\xED\x95\x9C");
    EXPECT_EQ(hangul, "?");
    EXPECT_NE(CharCnv::fromAnsi(hangul), "\xED\x95\x9C");
}

TEST(CharCnv, CodePage1252)
{
    if (japaneseCodePage())
        GTEST_SKIP() << "needs code page 1252";
    EXPECT_EQ(CharCnv::toAnsi("\xC3\xA9\xE2\x82\xAC"), "\xE9\x80");  // é €
    EXPECT_EQ(CharCnv::fromAnsi("\xE9\x80"), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(CharCnv::toAnsi("あ"), "?");
}

TEST(CharCnv, ToAnsiWithinKeepsWholeCharacters)
{
    const std::u16string ascii(2000, u'x');
    EXPECT_EQ(CharCnv::toAnsiWithin(ascii, 1023), std::string(1023, 'x'));
    EXPECT_EQ(CharCnv::toAnsiWithin(u"abc", 1023), "abc");
    EXPECT_EQ(CharCnv::toAnsiWithin(u"abc", 0), "");
    if (japaneseCodePage()) {
        const std::u16string wide(600, u'\u3042');
        const std::string cut = CharCnv::toAnsiWithin(wide, 1023);
        EXPECT_EQ(cut.size(), 1022u);
        EXPECT_EQ(cut.substr(1020), "\x82\xA0");
        EXPECT_EQ(CharCnv::toAnsiWithin(u"a\u3042", 2), "a");
    }
}

TEST(CharCnv, LargeInputsConvertAsAWhole)
{
    // Over the piece size, with double-byte characters on every side of the
    // line feeds, long lines without any, and a trailing lead byte.
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) {
        bytes += i % 7 == 0 ? std::string(70000, 'x') : "k=\x82\xA0\x93\xFA\x96\x7B\xE9";
        bytes += i % 3 == 0 ? "\r\n" : "\n";
        bytes += "\x95\x5C\xB1";
    }
    bytes += "\x82";
    EXPECT_EQ(CharCnv::fromAnsi(bytes), CharCnv::wideToUtf8(CharCnv::ansiToWide(bytes)));
}
