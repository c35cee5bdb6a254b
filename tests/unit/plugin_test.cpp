/*
 * Checks how a Plugin splits its parameter string, and how results, texts and failures reach the
 * host through a code cell and a reply buffer. The Plugin tests pass the cells of a HostCells
 * object to a Plugin, call a setter and read the cells back. Text goes in as UTF-8 and is expected
 * in the ANSI code page, so expectations with non-ASCII text depend on japaneseCodePage().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "charcnv.h"
#include "plugin.h"
#include "../common/cells.h"
#include "testutil.h"

using namespace std::string_literals;

using Cells = HostCells;

// Tabs and line breaks do not separate, and a second space belongs to the argument.
TEST(Plugin, SplitsCommandAndArgumentAtTheFirstSpace)
{
    const struct {
        const char* parameter;
        std::string command, argument;
    } cases[] = {
        {"version", "version", ""},
        {"version ", "version", ""},
        {"version  x", "version", " x"},
        {" version", "", "version"},
        {" ", "", ""},
        {"putlog a b,c", "putlog", "a b,c"},
        {"putlog\ta", "putlog\ta", ""},
        {"a\r\nb c", "a\r\nb", "c"},
    };
    for (const auto& c : cases) {
        Cells cells;
        Plugin plugin(c.parameter, &cells.code, cells.buffer.data());
        EXPECT_EQ(plugin.command(), c.command) << c.parameter;
        EXPECT_EQ(plugin.argument(), c.argument) << c.parameter;
        // Even " ", which gives neither command nor argument, is not empty: isEmpty() is true for
        // a null or zero-length parameter.
        EXPECT_FALSE(plugin.isEmpty());
    }
}

TEST(Plugin, ConstructorEmptiesTheBufferOnly)
{
    Cells cells;
    Plugin plugin(nullptr, &cells.code, cells.buffer.data());
    EXPECT_TRUE(plugin.isEmpty());
    EXPECT_EQ(cells.reply(), "");
    // The code cell must keep its earlier value until a result is set.
    EXPECT_EQ(cells.code, 0x5A5A5A5A);
    Plugin empty("", &cells.code, cells.buffer.data());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Plugin, SetResultWritesCodeAndTerminatedText)
{
    Cells cells;
    // The filler shows how far the writes go. "0.20" takes bytes 0 to 3 and its terminator byte 4,
    // so byte 5 must still be 'z'.
    std::memset(cells.buffer.data(), 'z', 100);
    Plugin plugin("x", &cells.code, cells.buffer.data());
    plugin.setResult(1, "0.20");
    EXPECT_EQ(cells.code, 1);
    // Five bytes are compared so that the terminator counts too; the s suffix keeps the zero byte
    // in the expected string.
    EXPECT_EQ(std::string(cells.buffer.data(), 5), "0.20\0"s);
    EXPECT_EQ(cells.buffer[5], 'z');  // nothing after the 0 byte
}

TEST(Plugin, SetTextLeavesTheBufferOnAnEncodingFailure)
{
    Cells cells;
    Plugin plugin("x", &cells.code, cells.buffer.data());
    plugin.setText("kept");
    // The byte 0xFF occurs nowhere in UTF-8. The conversion has to fail before the buffer is
    // touched, or "kept" would be lost.
    EXPECT_THROW(plugin.setText("\xFF"), EncodingError);
    EXPECT_EQ(cells.reply(), "kept");
}

TEST(Plugin, LongRepliesAreCutToTheCapacity)
{
    Cells cells;
    Plugin plugin("x", &cells.code, cells.buffer.data());
    plugin.setText(std::string(5000, 'v'));
    EXPECT_EQ(cells.reply(), std::string(kReplyCapacity, 'v'));
    if (japaneseCodePage()) {
        std::string value;
        // In code page 932 the 600 characters need 1200 bytes. 511 whole pairs make 1022 bytes,
        // and a 512th would need 1024. The same 511 characters take three bytes each in UTF-8,
        // hence the 511 * 3.
        for (int i = 0; i < 600; ++i)
            value += "あ";
        Cells fresh;
        Plugin other("x", &fresh.code, fresh.buffer.data());
        other.setText(value);
        const std::string reply = fresh.reply();
        EXPECT_EQ(reply.size(), 1022u);
        EXPECT_EQ(CharCnv::fromAnsi(reply), value.substr(0, 511 * 3));
    }
}

TEST(Plugin, SetFailureConvertsThePathAndKeepsTheMessage)
{
    // The path reaches the host in its code page; the system's message goes
    // out byte for byte, whatever its encoding.
    const std::string path = japaneseCodePage() ? "設定/x.ini: " : "d\xC3\xA9/x.ini: ";
    // The expected path is spelled out in bytes instead of made with toAnsi, so that the
    // conversion is checked against something independent. Outside Japanese systems this counts on
    // a code page where é is 0xE9, such as 1252.
    const std::string ansiPath = japaneseCodePage() ? "\x90\xDD\x92\xE8/x.ini: " : "d\xE9/x.ini: ";
    Cells cells;
    Plugin plugin("x", &cells.code, cells.buffer.data());
    plugin.setFailure({path, "\x82\xA0\xFF"});
    EXPECT_EQ(cells.code, -2);
    EXPECT_EQ(cells.reply(), CharCnv::toAnsi("例外:") + ansiPath + "\x82\xA0\xFF");
    // Text that is not UTF-8 (no path is) goes as it is.
    Cells raw;
    Plugin other("x", &raw.code, raw.buffer.data());
    // setText throws on this same byte, but a failure must still produce a reply.
    other.setFailure({"\xFF.ini: ", "m"});
    EXPECT_EQ(raw.reply(), CharCnv::toAnsi("例外:") + "\xFF.ini: m");
}

TEST(Plugin, LongFailuresAreCutAtCharacterBoundaries)
{
    const std::string prefix = CharCnv::toAnsi("例外:");
    {
        // A path too long to fit: cut in the code page, never inside a
        // character.
        Cells cells;
        Plugin plugin("x", &cells.code, cells.buffer.data());
        // あ is two bytes in code page 932, é one in 1252; as many whole
        // characters as fit after "例外:" and "a".
        const bool japanese = japaneseCodePage();
        std::string path;
        // 1200 characters exceed the reply in either code page, at one byte each as well as at
        // two.
        for (int i = 0; i < 1200; ++i)
            path += japanese ? "あ" : "\xC3\xA9";
        plugin.setFailure({"a" + path + ": ", "message"});
        const std::string reply = cells.reply();
        // The division drops a trailing half pair. In code page 932 the prefix takes 5 bytes and
        // "a" one, which leaves room for 508 pairs: 5 + 1 + 1016 = 1022 bytes.
        const std::size_t characters = (kReplyCapacity - prefix.size() - 1) / (japanese ? 2 : 1);
        EXPECT_EQ(reply.size(), prefix.size() + 1 + characters * (japanese ? 2 : 1));
        EXPECT_EQ(reply.substr(0, prefix.size() + 1), prefix + "a");
        // The cut is the same in characters but not in bytes: あ has three bytes in UTF-8 and é
        // two. Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
        EXPECT_TRUE(CharCnv::fromAnsi(reply.substr(prefix.size() + 1)) == path.substr(0, characters * (japanese ? 3 : 2)));
    }
    if (japaneseCodePage()) {
        // The path fits; the ANSI message is cut at a double-byte boundary.
        Cells cells;
        Plugin plugin("x", &cells.code, cells.buffer.data());
        // Prefix and path fill exactly 1000 bytes, so the message starts at offset 1000. Of its 60
        // bytes 22 fit, which is 11 pairs. This path has no ": ", and none is expected: the
        // separator belongs to the path that the caller passes.
        const std::string path(1000 - prefix.size(), 'p');
        std::string message;
        for (int i = 0; i < 30; ++i)
            message += "\x82\xA0";
        plugin.setFailure({path, message});
        const std::string reply = cells.reply();
        EXPECT_EQ(reply.size(), 1022u);
        EXPECT_EQ(reply.substr(1000), message.substr(0, 22));
    }
}

// set() replaces code and text together, while setText() and setCode() each leave the other alone.
// The text stays in UTF-8 here, and an empty text replaces the old one.
TEST(Result, StoresWhatItIsGiven)
{
    Result result(1, "ok");
    result.set(0, "失敗：既に同名のディレクトリがあります。");
    EXPECT_EQ(result.code(), 0);
    EXPECT_EQ(result.text(), "失敗：既に同名のディレクトリがあります。");
    result.setText("");
    result.setCode(-7);
    EXPECT_EQ(result.text(), "");
    EXPECT_EQ(result.code(), -7);
}

TEST(Plugin, ReplyEndsAtAZeroByteInsideTheText)
{
    Cells cells;
    Plugin plugin("x", &cells.code, cells.buffer.data());
    // The s suffix makes this a three-byte string; a plain literal would already end at "a" and
    // test nothing.
    plugin.setText("a\0b"s);
    EXPECT_EQ(cells.reply(), "a");  // and nothing written after the first 0 byte
}
