// mkdir and putlog end to end: replies and the bytes on disk.
#include <windows.h>

#include "../common/encoded_files.h"
#include "harness.h"

// Sends requests through `call` as a host would, then checks the reply's code and text against
// what is left in the working directory. The relative names and exact `entries()` lists hold only
// when a test starts in an empty directory. The codes checked here are 1 for done, 0 for a
// directory that exists, -1 for a refused path and -2 for a system error.
class Mkdir : public HostTest {};
class Putlog : public HostTest {};

TEST_F(Mkdir, CreatesOnceThenReportsTheDirectory)
{
    const Reply first = call("mkdir d");
    EXPECT_EQ(first.code, 1);
    EXPECT_EQ(first.text, "ok");
    EXPECT_TRUE(std::filesystem::is_directory("d"));
    const Reply second = call("mkdir d");
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.text, ansi("失敗：既に同名のディレクトリがあります。"));
    EXPECT_EQ(call("mkdir d\\sub").code, 1);
    EXPECT_EQ(call("mkdir d/sub2").code, 1);
    // The comma does not separate arguments here: `a,b` is one name.
    EXPECT_EQ(call("mkdir a,b").code, 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a,b", "d"}));
}

TEST_F(Mkdir, SystemRefusalsAreFailures)
{
    writeBytes("f", "x");
    // A file in the way gets the system's error text, not the reply for an existing directory.
    EXPECT_EQ(call("mkdir f").text, failureReply("f", ERROR_ALREADY_EXISTS));
    // Parents are not created: `no` is absent, so the request fails and the listing below still
    // holds only `f`.
    const Reply missing = call("mkdir no\\x");
    EXPECT_EQ(missing.code, -2);
    EXPECT_EQ(missing.text, failureReply("no\\x", ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(entries(), std::vector<std::string>{"f"});
}

TEST_F(Mkdir, RefusedPathsTouchNothing)
{
    // Two dots inside a name are enough for a refusal, so `a..b` fails although it leads nowhere
    // else.
    for (const char* p : {"mkdir ..\\up", "mkdir C:\\x", "mkdir \\\\server\\share", "mkdir /x", "mkdir a..b"})
        EXPECT_EQ(call(p).code, -1) << p;
    EXPECT_TRUE(entries().empty());
}

TEST_F(Mkdir, JapaneseName)
{
    REQUIRE_932();
    EXPECT_EQ(call(ansi("mkdir 日本語フォルダ")).code, 1);
    EXPECT_TRUE(std::filesystem::is_directory(u8path("日本語フォルダ")));
    // 表 ends in the byte 0x5C, the backslash: it must not split the name.
    EXPECT_EQ(call(ansi("mkdir 表")).code, 1);
    EXPECT_TRUE(std::filesystem::is_directory(u8path("表")));
    EXPECT_EQ(call(ansi("mkdir 表")).code, 0);
}

TEST_F(Putlog, AppendsLinesInOrder)
{
    EXPECT_EQ(call("putlog first").text, "ok");
    EXPECT_EQ(readBytes("log.log"), "first\r\n");
    EXPECT_EQ(call("putlog").code, 1);
    EXPECT_EQ(call("putlog ").code, 1);
    EXPECT_EQ(call("putlog   spaced, with,commas").code, 1);
    // Only the first space after the command is dropped: three spaces before `spaced` leave two.
    EXPECT_EQ(readBytes("log.log"), "first\r\n\r\n\r\n  spaced, with,commas\r\n");
}

TEST_F(Putlog, AnAppendKilledInItsWriteIsCutAwayByTheNext)
{
    // An append marks the log while it writes; a kill leaves the mark, and
    // with nobody waiting for its lock, the mark alone tells the next append
    // that the log's last line is a part of one. Without the mark, a log that
    // another program left without a final line end is appended to as it is.
    for (const bool marked : {true, false}) {
        writeBytes("log.log", "one\r\npar");
        if (marked) {
            ASSERT_TRUE(SetFileAttributesW(L"log.log", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
        }
        EXPECT_EQ(call("putlog next").text, "ok") << marked;
        EXPECT_EQ(readBytes("log.log"), marked ? "one\r\nnext\r\n" : "one\r\nparnext\r\n") << marked;
        // The mark goes; the log's own attributes stay.
        const DWORD attributes = GetFileAttributesW(L"log.log");
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_SYSTEM, 0u) << marked;
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0, marked) << marked;
        SetFileAttributesW(L"log.log", FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(Putlog, JapaneseTextIsWrittenInCodePage932)
{
    REQUIRE_932();
    EXPECT_EQ(call(ansi("putlog こんにちは、世界")).code, 1);
    // Eight characters, two bytes each, then the line end.
    EXPECT_EQ(readBytes("log.log"), "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x41\x90\xA2\x8A\x45\r\n");
}

TEST_F(Putlog, ALogWithAMarkGoesOnInItsEncoding)
{
    // A character of the code page beyond ASCII.
    const std::string text = japaneseCodePage() ? "あ x" : "é x";
    // Must spell the same characters as `text`, plus the line end.
    const std::u16string wide = japaneseCodePage() ? u"\u3042 x\r\n" : u"\u00E9 x\r\n";
    // `before` seeds the log and `added` is what one request must append. The UTF-8 literal is
    // split because `a` would otherwise be read as part of the hex escape.
    const struct {
        const char* what;
        std::string before, added;
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" "a\r\n", text + "\r\n"},
        {"UTF-16LE mark", encoded::le(u"\uFEFFa\r\n"), encoded::le(wide)},
        {"UTF-16BE mark: the code page", encoded::be(u"\uFEFFa\r\n"), ansi(text) + "\r\n"},
        {"part of a mark: the code page", "\xEF\xBB", ansi(text) + "\r\n"},
        {"no file: the code page", "", ansi(text) + "\r\n"},
    };
    for (const auto& c : cases) {
        // A log left by the previous case would decide this one's encoding.
        std::filesystem::remove("log.log");
        if (!c.before.empty())
            writeBytes("log.log", c.before);
        // The request is in the code page even when the log is not.
        EXPECT_EQ(call("putlog " + ansi(text)).text, "ok") << c.what;
        EXPECT_EQ(readBytes("log.log"), c.before + c.added) << c.what;
    }
}

TEST_F(Putlog, HeldLogFileFailsAndStaysAsItWas)
{
    writeBytes("log.log", "old\r\n");
    const Reply r = callWhileHeld(L"log.log", "putlog new");
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.text, failureReply("log.log", ERROR_SHARING_VIOLATION));
    EXPECT_EQ(readBytes("log.log"), "old\r\n");
}

TEST_F(Putlog, DirectoryNamedLogFails)
{
    // Windows refuses to open a directory as a file with access denied.
    std::filesystem::create_directory("log.log");
    const Reply r = call("putlog x");
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.text, failureReply("log.log", ERROR_ACCESS_DENIED));
}
