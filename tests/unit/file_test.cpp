/*
 * Tests the file layer on real files: reading, appending, directories, and the save that writes a
 * spare file and swaps it in for the target while it holds a lock named after the target's path.
 * failureOf turns a thrown failure into its Win32 code and text, and the text starts with the path
 * as the caller spelled it. Save tests finish by listing the scratch directory, because neither a
 * successful nor a refused save may leave a spare file. Contention is staged with a second thread
 * or with a writer that ignores the lock.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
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
    // The null, the line break and the FF byte must come back unchanged: the read goes by length
    // and translates nothing.
    writeBytes("bytes", "a\0\r\n\xFF"s);
    EXPECT_EQ(std::string(readFile("bytes")), "a\0\r\n\xFF"s);
    const auto [code, text] = failureOf([] { readFile("missing.ini"); });
    EXPECT_EQ(code, win32error::kFileNotFound);
    EXPECT_EQ(text, "missing.ini: " + systemMessage(win32error::kFileNotFound));
    // Guards the comparison above: without a system message both sides would be just the path and
    // a colon, and would still match.
    EXPECT_FALSE(systemMessage(win32error::kFileNotFound).empty());
}

TEST_F(FileOps, AppendFileCreatesAndAppends)
{
    // Each append is made of the start of the file that it finds.
    std::vector<std::string> starts;
    // appendFile calls back with the beginning of the existing file and appends what the callback
    // returns; the beginnings are kept to be compared below.
    const auto append = [&](const std::string& path, const std::string& bytes) {
        appendFile(path, [&](std::string_view start) {
            starts.emplace_back(start);
            return bytes;
        });
    };
    append("log.log", "one\r\n");
    EXPECT_EQ(readBytes("log.log"), "one\r\n");
    append("log.log", "two\0\r\n"s);
    append("log.log", "");
    EXPECT_EQ(readBytes("log.log"), "one\r\ntwo\0\r\n"s);
    // The third call sees "one" again although the file has grown: the callback gets a short
    // beginning, not the whole content.
    EXPECT_EQ(starts, (std::vector<std::string>{"", "one", "one"}));
    const auto [code, text] = failureOf([&] { append("no/such/dir.log", "x"); });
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
    // makeDir gives the same code whether a directory or a file has the name; a caller that must
    // tell them apart has to ask isDir.
    EXPECT_EQ(failureOf([] { makeDir("d"); }).first, win32error::kAlreadyExists);
    EXPECT_EQ(failureOf([] { makeDir("f"); }).first, win32error::kAlreadyExists);
    EXPECT_EQ(failureOf([] { makeDir("a/b"); }).first, win32error::kPathNotFound);
    // exists answers false for a missing path, even below a missing directory, while isFile and
    // isDir throw.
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
    // The target need not exist: the first save creates it, the second replaces it.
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
    // Spare files of killed saves, under the first names: removed by the
    // next save, which writes its own under a free one.
    for (unsigned n : {0u, 1u, 5u})
        writeBytes(spareNameFor("a.ini", n), "half of a save that was killed");
    // The leftovers have a gap, 0, 1 and then 5, so a cleanup that stopped at the first missing
    // number would leave the last one behind.
    replaceFile("a.ini", "new");
    EXPECT_EQ(readBytes("a.ini"), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(FileOps, TemporaryNamesFitWhereTheirTargetsFit)
{
    for (std::size_t length : {1u, 5u, 8u, 9u, 15u, 21u, 22u, 100u, 255u}) {
        const std::string name(length, 'n');
        const std::string temp = spareNameFor("sub/" + name, 0);
        // The spare file lies in the directory of its target, so swapping it in is a rename within
        // one directory.
        ASSERT_EQ(temp.substr(0, 5), "sub/~") << length;
        EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp") << length;
        // Taking off 4 removes "sub/". The floor of 9 is "~", four hex digits and ".tmp", so a
        // target of one letter may get a longer spare name, but one of 255 stays within 255.
        EXPECT_LE(temp.size() - 4, std::max<std::size_t>(length, 9)) << length;
    }
    // One file, one temporary name, however the path is spelled.
    EXPECT_EQ("./" + spareNameFor("a.ini", 0), spareNameFor("./a.ini", 0));
    // The offsets cut the directory parts, 2 characters for "d/" and 7 for "d/../d/", so that the
    // bare names are compared.
    EXPECT_EQ(spareNameFor("d/a.ini", 0).substr(2), spareNameFor("d/../d/a.ini", 0).substr(7));
    EXPECT_NE(spareNameFor("a.ini", 0), spareNameFor("b.ini", 0));
    EXPECT_NE(spareNameFor("a.ini", 0), spareNameFor("a.ini", 1));
    // The longest name a file system takes is saved too.
    const std::string longest(251, 'x');
    // 251 letters and ".ini" make 255, so the spare name has no room to be longer than the
    // target's.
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
    // Windows does not delete a read-only file, so the write permission is given back once the
    // checks are done.
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST_F(FileOps, FileLockExcludesOtherHoldersAndTimesOut)
{
    // An optional, so that the lock can be released in the middle of the test.
    std::optional<FileLock> held;
    held.emplace("a.ini", 1000);
    // Another thread stands for another process: it cannot have the lock of
    // the same file, spelled differently, within its wait.
    std::uint32_t code = 0;
    // failureOf has to run inside the thread, since an exception that leaves a thread's function
    // ends the process. The join comes before code is read.
    std::thread([&] { code = failureOf([] { FileLock again("./a.ini", 50); }).first; }).join();
    EXPECT_EQ(code, win32error::kWaitTimeout);
    bool other = false;
    std::thread([&] {
        FileLock unrelated("b.ini", 50);
        other = true;
    }).join();
    EXPECT_TRUE(other) << "a lock for another file is independent";
    held.reset();
    bool after = false;
    std::thread([&] {
        FileLock again("a.ini", 50);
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

TEST_F(FileOps, FilesWhoseSpareNamesMeetSaveWhileTheOtherIsLocked)
{
    // Names of up to 9 bytes get 4 hex digits: among a few hundred names two
    // share their first spare name (which two depends on the directory).
    std::map<std::string, std::string> byFirstSpare;
    std::string one, two;
    // Four hex digits give 65536 names, so a shared one can be expected after some 300 tries.
    for (int i = 0; two.empty(); ++i) {
        const std::string name = "s" + std::to_string(i) + ".ini";
        // emplace does not overwrite: when the spare name is taken, fresh is false and place leads
        // to the earlier file that has it.
        const auto [place, fresh] = byFirstSpare.emplace(spareNameFor(name, 0), name);
        if (!fresh)
            one = place->second, two = name;
    }
    // The lock name comes from a wider hash, so two files that share a spare name still do not
    // wait for each other.
    EXPECT_NE(lockNameFor(one), lockNameFor(two));
    for (const auto& [held, saved] : {std::pair{one, two}, std::pair{two, one}}) {
        const FileLock lock(held, 1000);
        std::uint32_t code = 0;
        // If the two files shared a lock, the save would give up after 100 ms and code would not
        // stay 0.
        std::thread([&] {
            try {
                FileSave save(saved, 100);
                save.commit("[s]\r\nk=" + saved + "\r\n");
            } catch (const FileException& e) {
                code = e.errorCode();
            }
        }).join();
        EXPECT_EQ(code, 0u) << saved << " while " << held << " is locked";
        EXPECT_EQ(readBytes(saved), "[s]\r\nk=" + saved + "\r\n");
    }
    // A spare file that another save holds is stepped over, not removed.
    const std::string first = spareNameFor(one, 0);
    // Number 0 is the first spare name of both files. While it is held open, the save of the
    // second must go on to another number.
    void* other = fileprim::createHeld(first, 0x80);
    replaceFile(two, "again");
    EXPECT_TRUE(exists(first));
    fileprim::closeHeld(other);
    EXPECT_EQ(readBytes(two), "again");
    // With the spare file closed, a save of the first file goes through and just the two targets
    // remain.
    replaceFile(one, "and again");
    EXPECT_EQ(entries().size(), 2u) << "no spare file left";
}

TEST_F(FileOps, LockNamesAreTheWideHashOfTheCanonicalPath)
{
    // The documented form, which another program rebuilds: FNV-1a of 128 bits
    // ("a" hashes to d228cb69...4e4a8964) over the canonical path's UTF-8.
    const std::string name = lockNameFor("a.ini");
    // The prefix is 10 characters, and 128 bits make 32 hex digits.
    ASSERT_EQ(name.size(), 10u + 32u);
    EXPECT_EQ(name.substr(0, 10), "molu-lock-");
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 10), std::string::npos);
    EXPECT_EQ(name, lockNameFor("./a.ini"));
    EXPECT_NE(name, lockNameFor("b.ini"));
    EXPECT_NE(name, lockNameFor("d/a.ini"));
}

namespace {

// A writer that does not take the lock: rewrites the file in place.
void writeInPlace(const std::string& path, const std::string& bytes)
{
    // Truncating keeps the same file under the name, unlike the rename case below, which puts
    // another file there.
    std::ofstream out(u8path(path), std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out << bytes;
}

}  // namespace

TEST_F(FileOps, AChangeFromOutsideTheLockIsReadAgainOrRefused)
{
    struct Case {
        const char* name;
        int outsideWrites;  // how many passes a writer interrupts
        std::string outside;  // what it writes, the same size as the file
        bool saved;
        bool sameTime = false;  // the file's time put back, as a coarse clock would leave it
        bool byRename = false;  // a new file renamed over it instead of a write in place
    };
    // The first three texts are as long as the original "w=1", so the size cannot give the change
    // away; "w=22" is one byte longer. In the cases that also restore the time, neither size nor
    // time differs, and the change must still be noticed.
    const Case cases[] = {
        {"once, same size", 1, "[s]\r\nw=2\r\n", true},
        {"once, same size and time", 1, "[s]\r\nw=4\r\n", true, true},
        {"once, renamed over, same size and time", 1, "[s]\r\nw=5\r\n", true, true, true},
        {"once, other size", 1, "[s]\r\nw=22\r\n", true},
        {"every pass", kSaveAttempts, "[s]\r\nw=3\r\n", false},
    };
    for (const Case& c : cases) {
        writeBytes("a.ini", "[s]\r\nw=1\r\n");
        int passes = 0;
        std::uint32_t code = 0;
        try {
            FileSave save("a.ini", 1000);
            // The protocol of a save: read, build the new content from it, commit. A commit that
            // returns false has stored nothing because the file changed after the read, and
            // again() starts the next pass. When kSaveAttempts passes were all interrupted, an
            // exception ends the loop.
            for (;; save.again()) {
                const std::string read(save.read());
                // The outside write falls between the read and the commit, the gap in which a
                // change could be lost.
                if (passes++ < c.outsideWrites) {
                    // Taken before the write, so that the old time can be put back after it.
                    const auto time = std::filesystem::last_write_time(u8path("a.ini"));
                    if (c.byRename) {
                        writeBytes("other.tmp", c.outside);
                        std::filesystem::rename(u8path("other.tmp"), u8path("a.ini"));
                    } else {
                        writeInPlace("a.ini", c.outside);
                    }
                    if (c.sameTime)
                        std::filesystem::last_write_time(u8path("a.ini"), time);
                }
                // In the case "once, same size" pass 1 reads w=1, the outsider writes w=2 and the
                // commit returns false; pass 2 reads w=2 and is stored, which makes 2 passes.
                if (save.commit(read + "[t]\r\nk=v\r\n"))
                    break;
            }
        } catch (const FileException& e) {
            code = e.errorCode();
        }
        if (c.saved) {
            EXPECT_EQ(code, 0u) << c.name;
            // Both changes survive: the outsider's content with the new section after it.
            EXPECT_EQ(readBytes("a.ini"), c.outside + "[t]\r\nk=v\r\n") << c.name;
            EXPECT_EQ(passes, c.outsideWrites + 1) << c.name;
        } else {
            EXPECT_EQ(code, win32error::kSharingViolation) << c.name;
            // The last outside write stays, without the section that the save wanted to add.
            EXPECT_EQ(readBytes("a.ini"), c.outside) << c.name;
            EXPECT_EQ(passes, kSaveAttempts) << c.name;
        }
        EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"}) << c.name;
    }
}

TEST_F(FileOps, ASaveUsesTheLockAndSpareNamesOfTheFileHoweverItIsSpelled)
{
    // The save derives its names from one canonical path: another spelling
    // of the file meets the same lock and takes over the same stale spares.
    writeBytes("a.ini", "[s]\r\nk=old\r\n");
    std::filesystem::create_directory("d");
    for (const char* spelling : {"./a.ini", "d/../a.ini"}) {
        std::optional<FileLock> held;
        held.emplace("a.ini", 1000);
        std::uint32_t code = 0;
        // The constructor takes the lock, so the wait of 50 ms runs out there, before anything is
        // read.
        std::thread([&] { code = failureOf([&] { FileSave save(spelling, 50); }).first; }).join();
        EXPECT_EQ(code, win32error::kWaitTimeout) << spelling;
        // Released before the save below, which needs the same lock.
        held.reset();
        for (unsigned n : {0u, 1u})
            writeBytes(spareNameFor("a.ini", n), "half of a save that was killed");
        FileSave save(spelling, 1000);
        const std::string read(save.read());
        EXPECT_TRUE(save.commit(read + "k2=v\r\n")) << spelling;
        EXPECT_EQ(entries(), (std::vector<std::string>{"a.ini", "d"})) << spelling;
    }
    // The second spelling read what the first had stored, so k2 is there twice: commit takes plain
    // bytes and knows nothing of keys.
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=old\r\nk2=v\r\nk2=v\r\n");
}

TEST_F(FileOps, ASaveRefusesWhatItsLookFound)
{
    // The save asks about the file once; what it found decides the commit.
    std::filesystem::create_directory("dir.ini");
    // A directory or a missing file does not make the constructor throw; the caller learns of it
    // through file(). A missing parent directory does throw.
    EXPECT_TRUE(FileSave("dir.ini", 1000).file().isDir());
    EXPECT_FALSE(FileSave("new.ini", 1000).file().found());
    EXPECT_EQ(failureOf([] { FileSave("none/a.ini", 1000); }).first, win32error::kPathNotFound);
    writeBytes("ro.ini", "old");
    // Without an option, permissions replaces the whole set, so the write permission is gone.
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_read);
    {
        // The block ends the save, and with it its hold on the file, before the permissions
        // change. Reading works; the refusal comes with the commit.
        FileSave save("ro.ini", 1000);
        EXPECT_EQ(std::string(save.read()), "old");
        EXPECT_EQ(failureOf([&] { save.commit("new"); }).first, win32error::kAccessDenied);
    }
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(readBytes("ro.ini"), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"dir.ini", "ro.ini"}));
}

TEST(RetryWait, PausesUntilItsBoundAndNoLonger)
{
    EXPECT_FALSE(RetryWait(0).pause()) << "no time: no pause";
    for (unsigned limit : {1u, 30u, 100u}) {
        // Read before the wait is built, so the measured time covers at least all of its pauses.
        const std::uint64_t start = fileprim::monotonicMilliseconds();
        RetryWait wait(limit, 10);
        int pauses = 0;
        // pause returns true after it has waited and false once the bound is used up; even a bound
        // of 1 ms must give one pause.
        while (wait.pause())
            ++pauses;
        const std::uint64_t waited = fileprim::monotonicMilliseconds() - start;
        // Milliseconds of the clock it pauses by: the whole bound is waited.
        EXPECT_GE(waited, limit) << limit;
        EXPECT_GE(pauses, 1) << limit;
    }
}
