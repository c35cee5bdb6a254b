#include <gtest/gtest.h>

#include "file.h"
#include "testutil.h"

using namespace std::string_literals;

class FileOps : public ScratchDirTest {};

namespace {

// The error code and text of the FileException that `f` raises.
template <typename F>
std::pair<std::uint32_t, std::string> failureOf(F&& f)
{
    try {
        f();
    } catch (const FileException& e) {
        return {e.errorCode(), e.what()};
    }
    ADD_FAILURE() << "no FileException";
    return {0, ""};
}

}  // namespace

TEST_F(FileOps, ReadFile)
{
    writeBytes("empty", "");
    EXPECT_EQ(readFile("empty"), "");
    writeBytes("bytes", "a\0\r\n\xFF"s);
    EXPECT_EQ(readFile("bytes"), "a\0\r\n\xFF"s);
    const auto [code, text] = failureOf([] { readFile("missing.ini"); });
    EXPECT_EQ(code, win32error::kFileNotFound);
    EXPECT_EQ(text, "missing.ini: " + systemErrorText(win32error::kFileNotFound));
    EXPECT_FALSE(systemErrorText(win32error::kFileNotFound).empty());
}

TEST_F(FileOps, AppendFileCreatesAndAppends)
{
    appendFile("log.log", "one\r\n");
    EXPECT_EQ(readBytes("log.log"), "one\r\n");
    appendFile("log.log", "two\0\r\n"s);
    appendFile("log.log", "");
    EXPECT_EQ(readBytes("log.log"), "one\r\ntwo\0\r\n"s);
    const auto [code, text] = failureOf([] { appendFile("no/such/dir.log", "x"); });
    EXPECT_EQ(code, win32error::kPathNotFound);
    EXPECT_EQ(text, "no/such/dir.log: " + systemErrorText(win32error::kPathNotFound));
    EXPECT_FALSE(std::filesystem::exists("no"));
}

TEST_F(FileOps, MakeDirAndKinds)
{
    makeDir("d");
    writeBytes("f", "x");
    EXPECT_TRUE(exists("d"));
    EXPECT_TRUE(isDir("d"));
    EXPECT_FALSE(isFile("d"));
    EXPECT_TRUE(isFile("f"));
    EXPECT_FALSE(isDir("f"));
    EXPECT_EQ(failureOf([] { makeDir("d"); }).first, win32error::kAlreadyExists);
    EXPECT_EQ(failureOf([] { makeDir("f"); }).first, win32error::kAlreadyExists);
    EXPECT_EQ(failureOf([] { makeDir("a/b"); }).first, win32error::kPathNotFound);
    EXPECT_FALSE(exists("missing"));
    EXPECT_FALSE(exists("missing/x"));
    EXPECT_EQ(failureOf([] { isFile("missing"); }).first, win32error::kFileNotFound);
    EXPECT_EQ(failureOf([] { isDir("missing"); }).first, win32error::kFileNotFound);
    EXPECT_EQ(failureOf([] { readFile("d"); }).first, win32error::kAccessDenied);
    makeDir(u8"日本語");
    EXPECT_TRUE(std::filesystem::is_directory(u8path("日本語")));
}

TEST_F(FileOps, RemoveFile)
{
    writeBytes("f", "x");
    removeFile("f");
    EXPECT_FALSE(exists("f"));
    EXPECT_EQ(failureOf([] { removeFile("f"); }).first, win32error::kFileNotFound);
}

TEST_F(FileOps, ReplaceFileSwapsInWholeAndLeavesNothingBehind)
{
    replaceFile("a.ini", "new\r\n");
    EXPECT_EQ(readBytes("a.ini"), "new\r\n");
    replaceFile("a.ini", "newer\r\n");
    EXPECT_EQ(readBytes("a.ini"), "newer\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
    const auto [code, text] = failureOf([] { replaceFile("no/a.ini", "x"); });
    EXPECT_EQ(code, win32error::kPathNotFound);
    EXPECT_EQ(text, "no/a.ini: " + systemErrorText(win32error::kPathNotFound));
}

TEST(TemporaryNames, RoundTripAndStrictParsing)
{
    EXPECT_EQ(temporaryNameFor("d/a.ini", 0x1f4, 0xab), "d/a.ini.1f4-ab.tmp");
    EXPECT_EQ(temporaryOwner("a.ini.1f4-ab.tmp", "a.ini"), 0x1f4u);
    for (const char* name : {"a.ini", "a.ini.tmp", "a.ini.1f4.tmp", "a.ini.-ab.tmp", "a.ini.1f4-.tmp",
                             "a.ini.1F4-ab.tmp", "a.ini.1f4-ab.tmpx", "b.ini.1f4-ab.tmp", "a.ini.x1-2.tmp",
                             "a.ini.1f4-ab.tm", "a.ini.123456789012345678-1.tmp"})
        EXPECT_EQ(temporaryOwner(name, "a.ini"), 0u) << name;
}

TEST_F(FileOps, ReplaceFileRemovesTemporariesOfDeadProcesses)
{
    // No process has this id; a temporary of another file stays too.
    const std::string stale = temporaryNameFor("a.ini", 0x7ffffff0, 1);
    const std::string other = temporaryNameFor("b.ini", 0x7ffffff0, 1);
    writeBytes(stale, "half");
    writeBytes(other, "half");
    writeBytes("a.ini.keep.tmp", "mine");
    replaceFile("a.ini", "new");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.ini", "a.ini.keep.tmp", other}));
}
