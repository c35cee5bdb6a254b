#include "fileencoding.h"

#include <gtest/gtest.h>

#include "../common/encoded_files.h"
#include "ini.h"
#include "testutil.h"

using namespace std::string_literals;

TEST(FileEncoding, TheDecision)
{
    using E = FileEncoding;
    const struct {
        const char* what;
        std::string bytes;
        E at932, at1252;
    } cases[] = {
        {"empty", "", {}, {}},
        {"ASCII", "[s]\r\nk=v\r\n", {}, {}},
        {"UTF-16LE mark", "\xFF\xFE[\0"s, {E::utf16le, true}, {E::utf16le, true}},
        {"UTF-16BE mark", "\xFE\xFF\0["s, {E::utf16be, true}, {E::utf16be, true}},
        {"UTF-8 mark", "\xEF\xBB\xBF[s]", {E::utf8, true}, {E::utf8, true}},
        {"a three-byte sequence", "k=\xE3\x81\x82", {E::utf8}, {E::utf8}},
        {"a four-byte sequence", "k=\xF0\x9F\x98\x80", {E::utf8}, {E::utf8}},
        {"two-byte sequences that both code pages read", "k=\xC6\xBF", {}, {}},
        {"two-byte sequences that 932 cannot read", "k=Gr\xC3\xB6\xC3\x9F", {E::utf8}, {}},
        {"not UTF-8", "k=\x82\xA0\xE3\x81\x82", {}, {}},
        {"a mark is only a mark at the start", "k=\xEF\xBB\xBF\x82\xA0", {}, {}},
    };
    for (const auto& c : cases) {
        const FileEncoding expected = japaneseCodePage() ? c.at932 : c.at1252;
        const FileEncoding found = detectEncoding(c.bytes);
        EXPECT_EQ(found.kind, expected.kind) << c.what;
        EXPECT_EQ(found.mark, expected.mark) << c.what;
    }
}

TEST(FileEncoding, DecodersReplaceEachIllFormedPartOnce)
{
    const struct {
        const char* what;
        std::string bytes;
        FileEncoding encoding;
        std::string text;
    } cases[] = {
        {"UTF-8, a truncated sequence", "\xEF\xBB\xBF" "a\xE3\x81" "b", {FileEncoding::utf8, true}, "a\uFFFDb"},
        {"UTF-8, stray bytes", "a\x80\xFF" "b", {FileEncoding::utf8}, "a\uFFFD\uFFFDb"},
        {"UTF-8, an encoded surrogate", "\xED\xA0\x80", {FileEncoding::utf8}, "\uFFFD\uFFFD\uFFFD"},
        {"UTF-16LE, a pair", encoded::le(u"\uFEFFa\U0001F600"), {FileEncoding::utf16le, true}, "a\U0001F600"},
        {"UTF-16LE, a lone surrogate", "\xFF\xFE\x00\xD8" "a\0"s, {FileEncoding::utf16le, true}, "\uFFFDa"},
        {"UTF-16BE, an odd last byte", "\xFE\xFF\0a\0"s, {FileEncoding::utf16be, true}, "a\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(codecFor(c.encoding).decode(std::pmr::string(c.bytes))), c.text) << c.what;
        EXPECT_FALSE(isWellFormed(c.bytes, c.encoding) && c.text.find("\uFFFD") != std::string::npos) << c.what;
    }
    std::pmr::string utf16;
    codecFor({FileEncoding::utf16be, true}).encode("a\U0001F600", utf16);
    EXPECT_EQ(std::string(utf16), encoded::be(u"a\U0001F600"));
}

TEST(FileEncoding, EveryFileThePluginWritesReadsBackAsItWasWritten)
{
    // A value of one or two characters of the code page, as the host sends
    // it, saved as the plug-in saves it: the file is read in the ANSI code
    // page again, and saved again without refusal. Only a file that would
    // read as UTF-8 is refused, and the plug-in never writes that one.
    std::vector<std::string> values;
    for (int b = 0x20; b <= 0xFF; ++b)
        values.push_back(std::string(1, static_cast<char>(b)));
    for (int a = 0xA1; a <= 0xFF; ++a)
        for (int b = 0x80; b <= 0xFF; ++b)
            values.push_back({static_cast<char>(a), static_cast<char>(b)});
    std::size_t refused = 0;
    for (const std::string& value : values) {
        const TextCodec codec = codecFor({});
        ConfigIni ini(codec.encode, codec.decode);
        ini.parse("[s]\r\nk=" + value + "\r\n");
        std::pmr::string saved;
        ini.serializeInto(saved);
        const FileEncoding read = detectEncoding(saved);
        if (read.kind != FileEncoding::ansi) {
            ++refused;
            continue;
        }
        EXPECT_TRUE(isWellFormed(saved, read)) << testing::PrintToString(value);
    }
    // Three-byte UTF-8 sequences need three bytes: no value of two bytes
    // here makes one, so none is refused.
    EXPECT_EQ(refused, 0u);
}

TEST(FileEncoding, ReadsAsAnsi)
{
    // Every byte part of a character: one the strict decoding takes, or one
    // that comes back as the same bytes. 1252 gives every byte a character.
    // A round trip gives the bytes back as they are (`back932`) but for
    // characters with two codes, which come back in the preferred one, and
    // what is not a character; in 1252 every byte comes back as itself.
    const struct {
        std::string bytes;
        bool in932, in1252, back932;
    } cases[] = {
        {"", true, true, true},
        {"[s]\r\nk=v\r\n", true, true, true},
        {"k=\x82\xA0\x8A\xBF\x8E\x9A\xB1\r\nj=\x82\xA0", true, true, true},  // あ漢字ｱ in 932, あ again
        {"k=\xC6\xBF", true, true, true},                            // ﾆｿ in 932
        {"k=\xE3\x81\x82", false, true, false},                     // UTF-8 あ: a lead byte left over in 932
        {"k=\xE9t\xE9 \x80", false, true, false},                   // été € in 1252
        {"k=\x82", false, true, false},                               // a lead byte without its trail
        {"k=\x81\x7F", false, true, false},                          // a trail byte out of range
        {"\x80", true, true, true},                                  // mapped to U+0080 by 932
        {"\xA0\xFD\xFE\xFF", true, true, true},                    // refused by the strict decoding, but come back
        {"k=\x81\xE0", true, true, true},                            // the preferred code of a character
        {"k=\x87\x90", true, true, false},                           // its other code
        {"\xED\x40\x87\x90", true, true, false},                    // characters with two codes in 932
        {"\xED\x40\xA0\r\nk=\x87\x90\xFD", true, true, false},      // both kinds in one line
        {"\xED\x40\xA0\x82", false, true, false},                   // ... and a lead byte left over
        {"a\x81\x8D\x8F\x90\x9D", false, true, false},              // 1252's unassigned bytes: mapped too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readsAsAnsi(c.bytes), japaneseCodePage() ? c.in932 : c.in1252)
            << testing::PrintToString(c.bytes);
        // What comes back as it is is text of the code page too: a setini
        // takes it without the check above.
        EXPECT_EQ(readsBackAsIs(c.bytes), japaneseCodePage() ? c.back932 : c.in1252)
            << testing::PrintToString(c.bytes);
    }
    // Large text is checked piece by piece, up to its last byte.
    std::string large;
    while (large.size() < 300000)
        large += "k=\x82\xA0\x93\xFA\xA0\r\n";
    EXPECT_TRUE(readsAsAnsi(large));
    EXPECT_EQ(readsAsAnsi(large + "x=\x82"), !japaneseCodePage());
}
