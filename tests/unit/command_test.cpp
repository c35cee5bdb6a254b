#include <gtest/gtest.h>

#include <functional>

#include "command.h"
#include "file.h"
#include "testutil.h"

TEST(CheckPath, Rule)
{
    const char* const absolute = "エラー:絶対パスは指定できません。";
    const char* const parent = "エラー:上位階層へのパスは指定できません。";
    const struct {
        const char* path;
        std::int32_t code;
        const char* text;
    } cases[] = {
        {"", -1, "エラー:パスがありません。"},
        {" ", 1, "ok"},
        {"x.ini", 1, "ok"},
        {"sub/dir/x.ini", 1, "ok"},
        {"sub\\dir\\x.ini", 1, "ok"},
        {".\\x.ini", 1, "ok"},
        {"./x.ini", 1, "ok"},
        {"a.b.ini", 1, "ok"},
        {"日本語.ini", 1, "ok"},
        {"C:\\x.ini", -1, absolute},
        {"c:x.ini", -1, absolute},
        {"x.ini:stream", -1, absolute},
        {"\\x.ini", -1, absolute},
        {"/x.ini", -1, absolute},
        {"\\\\server\\share\\x.ini", -1, absolute},
        {"//server/share/x.ini", -1, absolute},
        {"C:..\\x.ini", -1, absolute},
        {"/..", -1, absolute},
        {"..\\x.ini", -1, parent},
        {"../x.ini", -1, parent},
        {"a\\..\\..\\x.ini", -1, parent},
        {"a..b.ini", -1, parent},
        {"..", -1, parent},
    };
    for (const auto& c : cases) {
        const Result r = checkPath(c.path);
        EXPECT_EQ(r.code(), c.code) << c.path;
        EXPECT_EQ(r.text(), c.text) << c.path;
    }
}

class Commands : public ScratchDirTest {};

TEST_F(Commands, MkdirReplies)
{
    EXPECT_EQ(doMkdir("d").text(), "ok");
    const Result again = doMkdir("d");
    EXPECT_EQ(again.code(), 0);
    EXPECT_EQ(again.text(), "失敗：既に同名のディレクトリがあります。");
    EXPECT_EQ(doMkdir("../up").code(), -1);
    writeBytes("f", "");
    EXPECT_THROW(doMkdir("f"), FileException);
    EXPECT_THROW(doMkdir("x/y"), FileException);
    EXPECT_EQ(entries(), (std::vector<std::string>{"d", "f"}));
}

TEST_F(Commands, PutlogAppendsOneLine)
{
    EXPECT_EQ(doPutlog("").text(), "ok");
    EXPECT_EQ(doPutlog("  a,b").code(), 1);
    EXPECT_EQ(doPutlog("x\ny").code(), 1);
    EXPECT_EQ(readBytes("log.log"), "\r\n  a,b\r\nx\ny\r\n");
}

TEST_F(Commands, GetiniAndSetini)
{
    EXPECT_EQ(doGetini("a.ini", "s", "k").code(), 0);
    EXPECT_EQ(doSetini("a.ini", "s", "k", "v").text(), "ok");
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=v\r\n\r\n");
    const Result got = doGetini("a.ini", "s", "k");
    EXPECT_EQ(got.code(), 1);
    EXPECT_EQ(got.text(), "v");
    EXPECT_EQ(doGetini("a.ini", "S", "k").text(), "");
    EXPECT_EQ(doGetini("a.ini", "s", "K").text(), "");
    std::filesystem::create_directory("d.ini");
    EXPECT_EQ(doGetini("d.ini", "s", "k").text(), "エラー：読み込めません。");
    EXPECT_EQ(doSetini("d.ini", "s", "k", "v").text(), "エラー：書き込めません。");
    EXPECT_EQ(doGetini("d.ini", "s", "k").code(), -1);
    EXPECT_THROW(doSetini("none/a.ini", "s", "k", "v"), FileException);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.ini", "d.ini"}));
}

TEST_F(Commands, SetiniLeavesFilesInOtherEncodingsAlone)
{
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with a mark", "\xEF\xBB\xBF[s]\r\nk=\xE3\x81\x82\r\n"},
        {"UTF-8 with a mark, ASCII only", "\xEF\xBB\xBF[s]\r\nk=v\r\n"},
        {"UTF-8 without a mark", "[s]\r\nk=\xE3\x81\x82\r\n"},
        {"UTF-16LE", "\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0B0\r\0\n\0"s},
        {"UTF-16BE", "\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=0B\0\r\0\n"s},
    };
    for (const auto& c : cases) {
        writeBytes("a.ini", c.bytes);
        const Result set = doSetini("a.ini", "s", "k", "v");
        EXPECT_EQ(set.code(), -1) << c.what;
        EXPECT_EQ(set.text(), "エラー：文字コードが違うため書き込めません。") << c.what;
        EXPECT_EQ(readBytes("a.ini"), c.bytes) << c.what;
        EXPECT_EQ(doGetini("a.ini", "s", "x").code(), 1) << c.what << ": getini reads it as before";
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(Commands, FilesOf4GBOrMoreAreRefusedAndKept)
{
    const HugeFile huge("huge.ini");
    for (const auto& request : {std::function<void()>([] { doGetini("huge.ini", "s", "k"); }),
                                std::function<void()>([] { doSetini("huge.ini", "s", "k", "w"); })}) {
        EXPECT_EQ(failureOf(request).first, win32error::kSizeOverflow);
    }
    EXPECT_TRUE(huge.intact());
    EXPECT_EQ(entries(), std::vector<std::string>{"huge.ini"});
}
