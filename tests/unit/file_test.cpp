#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "file.h"
#include "testutil.h"

using namespace std::string_literals;

class FileOps : public ScratchDirTest {};

TEST_F(FileOps, ReadFile)
{
    writeBytes("empty", "");
    EXPECT_EQ(readFile("empty"), "");
    writeBytes("bytes", "a\0\r\n\xFF"s);
    EXPECT_EQ(std::string(readFile("bytes")), "a\0\r\n\xFF"s);
    const auto [code, text] = failureOf([] { readFile("missing.ini"); });
    EXPECT_EQ(code, win32error::kFileNotFound);
    EXPECT_EQ(text, "missing.ini: " + systemMessage(win32error::kFileNotFound));
    EXPECT_FALSE(systemMessage(win32error::kFileNotFound).empty());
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
    EXPECT_EQ(text, "no/such/dir.log: " + systemMessage(win32error::kPathNotFound));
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
    EXPECT_EQ(text, "no/a.ini: " + systemMessage(win32error::kPathNotFound));
}

TEST_F(FileOps, ReplaceFileTakesOverWhatADeadSaveLeft)
{
    writeBytes(temporaryFileFor("a.ini"), "half of a save that was killed");
    replaceFile("a.ini", "new");
    EXPECT_EQ(readBytes("a.ini"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(FileOps, TemporaryNamesFitWhereTheirTargetsFit)
{
    for (std::size_t length : {1u, 5u, 8u, 9u, 15u, 21u, 22u, 100u, 255u}) {
        const std::string name(length, 'n');
        const std::string temp = temporaryFileFor("sub/" + name);
        ASSERT_EQ(temp.substr(0, 5), "sub/~") << length;
        EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp") << length;
        EXPECT_LE(temp.size() - 4, std::max<std::size_t>(length, 9)) << length;
    }
    // One file, one temporary name, however the path is spelled.
    EXPECT_EQ("./" + temporaryFileFor("a.ini"), temporaryFileFor("./a.ini"));
    EXPECT_EQ(temporaryFileFor("d/a.ini").substr(2), temporaryFileFor("d/../d/a.ini").substr(7));
    EXPECT_NE(temporaryFileFor("a.ini"), temporaryFileFor("b.ini"));
    // The longest name a file system takes is saved too.
    const std::string longest(251, 'x');
    replaceFile(longest + ".ini", "x");
    EXPECT_EQ(readBytes(longest + ".ini"), "x");
    EXPECT_EQ(entries(), std::vector<std::string>{longest + ".ini"});
}

TEST_F(FileOps, ReplaceFileRefusesAReadOnlyTarget)
{
    writeBytes("ro.ini", "old");
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                               std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const auto [code, text] = failureOf([] { replaceFile("ro.ini", "new"); });
    EXPECT_EQ(code, win32error::kAccessDenied);
    EXPECT_EQ(text, "ro.ini: " + systemMessage(win32error::kAccessDenied));
    EXPECT_EQ(readBytes("ro.ini"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"ro.ini"});
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST_F(FileOps, SaveLockExcludesOtherHoldersAndTimesOut)
{
    std::optional<SaveLock> held;
    held.emplace("a.ini", 1000);
    // Another thread stands for another process: it cannot have the lock of
    // the same file, spelled differently, within its wait.
    std::uint32_t code = 0;
    std::thread([&] { code = failureOf([] { SaveLock again("./a.ini", 50); }).first; }).join();
    EXPECT_EQ(code, win32error::kWaitTimeout);
    bool other = false;
    std::thread([&] {
        SaveLock unrelated("b.ini", 50);
        other = true;
    }).join();
    EXPECT_TRUE(other) << "a lock for another file is independent";
    held.reset();
    bool after = false;
    std::thread([&] {
        SaveLock again("a.ini", 50);
        after = true;
    }).join();
    EXPECT_TRUE(after) << "released with its holder";
}

TEST_F(FileOps, ReadFileRefusesAFileOf4GBOrMore)
{
    const HugeFile huge("huge.ini");
    const auto [code, text] = failureOf([] { readFile("huge.ini"); });
    EXPECT_EQ(code, win32error::kSizeOverflow);
    EXPECT_EQ(text, "huge.ini: " + systemMessage(win32error::kSizeOverflow));
    EXPECT_FALSE(systemMessage(win32error::kSizeOverflow).empty());
    EXPECT_TRUE(huge.intact());
}
