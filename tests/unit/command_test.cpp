/*
 * Calls the request handlers and the path check directly and compares the reply's code and text,
 * then the bytes left on disk. A handler answers in two ways that are checked apart: a Result for
 * outcomes it can name, and a FileException for other file system failures. The tests use relative
 * names and compare whole directory listings, so they need a working directory that starts empty,
 * and a stray spare file fails them. Within a test the order matters, since later calls run on the
 * files earlier ones left.
 */
#include <gtest/gtest.h>

#include <functional>

#include "command.h"
#include "file.h"
#include "inicheck.h"
#include "../common/abandon.h"
#include "../common/encoded_files.h"
#include "testutil.h"

// When a path breaks both rules, the absolute error wins: C:..\x.ini and /.. show it. Both rules
// are broad: a colon after a file name counts as absolute, as in x.ini:stream, and two dots in a
// row count as parent even inside a name, as in a..b.ini.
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
    // A file has the name, so the 0 reply for an existing directory does not apply; on the next
    // line the parent x is missing and is not created.
    EXPECT_THROW(doMkdir("f"), FileException);
    EXPECT_THROW(doMkdir("x/y"), FileException);
    EXPECT_EQ(entries(), (std::vector<std::string>{"d", "f"}));
}

TEST_F(Commands, PutlogAppendsOneLine)
{
    EXPECT_EQ(doPutlog("").text(), "ok");
    EXPECT_EQ(doPutlog("  a,b").code(), 1);
    EXPECT_EQ(doPutlog("x\ny").code(), 1);
    // Empty text still adds a bare line end, leading spaces stay, and the LF inside the third text
    // is written as it is, not widened to CR LF.
    EXPECT_EQ(readBytes("log.log"), "\r\n  a,b\r\nx\ny\r\n");
}

TEST_F(Commands, APutlogAfterADeadAppenderCutsWhatItLeft)
{
    // An appender that died holding the log's lock may have left part of a
    // line: it goes, back to the last line end (or the mark), and the new
    // line starts on a line of its own. Without a dead owner, a log that
    // another program left without a final line end is appended to as it is.
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes; a plain literal would end at the first one.
    const std::string utf16Next = "n\0e\0x\0t\0\r\0\n\0"s;
    const struct {
        const char* what;
        // In UTF-16 a line end counts only as a whole unit at an even offset. In the LF byte case,
        // 0A 00 at offset 4 is one; the later 0A 00 at offset 7 straddles two units, so the cut
        // falls at offset 6.
        std::string before, after;
    } cases[] = {
        {"part of a line", "one\r\ntwo\r\npar", "one\r\ntwo\r\nnext\r\n"},
        {"a line end last", "one\r\n", "one\r\nnext\r\n"},
        {"a lone LF", "one\npar", "one\nnext\r\n"},
        {"no line end at all", "part", "next\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBFone\r\npa", "\xEF\xBB\xBFone\r\nnext\r\n"},
        {"UTF-8, the mark alone left", "\xEF\xBB\xBFpart", "\xEF\xBB\xBFnext\r\n"},
        {"UTF-16LE, cut inside a unit", "\xFF\xFEo\0\r\0\n\0p\0\n"s, "\xFF\xFEo\0\r\0\n\0"s + utf16Next},
        {"UTF-16LE, an LF byte that is no LF unit", "\xFF\xFEo\0\n\0\0\n\0"s, "\xFF\xFEo\0\n\0"s + utf16Next},
        {"a long part across pieces", "a\r\n" + std::string(9000, 'x') + "\n" + std::string(9000, 'y'),
         "a\r\n" + std::string(9000, 'x') + "\nnext\r\n"},
    };
    for (const auto& c : cases) {
        writeBytes("log.log", c.before);
        dieHoldingLock("log.log");
        EXPECT_EQ(doPutlog("next").text(), "ok") << c.what;
        EXPECT_EQ(readBytes("log.log"), c.after) << c.what;
    }
    // No appender dies this time, and the successful putlog that ended the loop has left no trace
    // of the earlier deaths, so par stays and next is joined to it.
    writeBytes("log.log", "one\r\npar");
    EXPECT_EQ(doPutlog("next").text(), "ok");
    EXPECT_EQ(readBytes("log.log"), "one\r\nparnext\r\n");
}

TEST_F(Commands, GetiniAndSetini)
{
    EXPECT_EQ(doGetini("a.ini", "s", "k").code(), 0);
    EXPECT_EQ(doGetini("none/a.ini", "s", "k").code(), 0);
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
    // A missing directory is a plain 0 for a read, as with none/a.ini above, but an exception for
    // a write, while a directory in the file's place gets an error reply for both.
    EXPECT_THROW(doSetini("none/a.ini", "s", "k", "v"), FileException);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.ini", "d.ini"}));
}

TEST_F(Commands, FilesAreReadAndSavedInTheirOwnEncoding)
{
    const bool cp932 = japaneseCodePage();
    for (const encoded::File& f : encoded::files()) {
        const encoded::At& at = cp932 ? f.at932 : f.at1252;
        writeBytes("a.ini", f.bytes);
        EXPECT_EQ(doGetini("a.ini", "s", "k").text(), at.value) << f.what;
        if (cp932) {
            EXPECT_EQ(doGetini("a.ini", "s", "名").text(), f.named) << f.what;
        }
        // The check tool's verdict, from the same decision.
        const std::string verdict = checkIni("a.ini", f.bytes, cp932 ? "code page 932" : "code page 1252").lines.at(0);
        const std::string encoding = cp932 ? f.encoding932 : f.encoding1252;
        EXPECT_EQ(verdict.rfind("a.ini: " + encoding, 0), 0u) << f.what << ": " << verdict;
        // An empty saved marks a file that setini must refuse, so the tool's warning has to appear
        // exactly then.
        EXPECT_EQ(verdict.find("a setini refuses it") != std::string::npos, at.saved.empty()) << f.what << ": " << verdict;
        const Result set = doSetini("a.ini", "s", "n", "v");
        if (at.saved.empty()) {
            EXPECT_EQ(set.code(), -1) << f.what;
            EXPECT_EQ(set.text(), "エラー：文字コードが違うため書き込めません。") << f.what;
            EXPECT_EQ(readBytes("a.ini"), f.bytes) << f.what;
            continue;
        }
        EXPECT_EQ(set.text(), "ok") << f.what;
        EXPECT_EQ(readBytes("a.ini"), at.saved) << f.what;
        // Saved once, saved again; the next request reads what was stored.
        EXPECT_EQ(doSetini("a.ini", "s", "n2", "w").text(), "ok") << f.what;
        EXPECT_EQ(doGetini("a.ini", "s", "n").text(), "v") << f.what;
        EXPECT_EQ(doGetini("a.ini", "s", "n2").text(), "w") << f.what;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(Commands, ASaveThatWouldReadAsUtf8IsRefused)
{
    // 爭ｱ in code page 932 is E0 A5 B1: UTF-8 too.
    if (!japaneseCodePage())
        GTEST_SKIP() << "needs code page 932";
    const std::string value = CharCnv::fromAnsi("\xE0\xA5\xB1");
    EXPECT_EQ(doSetini("new.ini", "s", "k", value).code(), -1);
    EXPECT_TRUE(entries().empty());
    writeBytes("a.ini", "[s]\r\nk=v\r\n\r\n");
    EXPECT_EQ(doSetini("a.ini", "s", "k", value).text(), "エラー：文字コードが違うため書き込めません。");
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=v\r\n\r\n");
    // Beside text that shows the file is not UTF-8 it is just a value.
    writeBytes("a.ini", "[s]\r\nk=\x82\xA0\r\n\r\n");
    // The byte 82 cannot start a UTF-8 sequence, so the stored あ rules UTF-8 out for the whole
    // file and the same three bytes are accepted.
    EXPECT_EQ(doSetini("a.ini", "s", "k2", value).text(), "ok");
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=\x82\xA0\r\nk2=\xE0\xA5\xB1\r\n\r\n");
}

TEST_F(Commands, FilesOf4GBOrMoreAreRefusedAndKept)
{
    const HugeFile huge("huge.ini");
    // Each lambda has a type of its own, so both are wrapped in std::function to share one list.
    for (const auto& request : {std::function<void()>([] { doGetini("huge.ini", "s", "k"); }),
                                std::function<void()>([] { doSetini("huge.ini", "s", "k", "w"); })}) {
        EXPECT_EQ(failureOf(request).first, win32error::kSizeOverflow);
    }
    EXPECT_TRUE(huge.intact());
    EXPECT_EQ(entries(), std::vector<std::string>{"huge.ini"});
}
