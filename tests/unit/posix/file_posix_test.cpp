// The POSIX stand-in behaves like the Win32 calls where POSIX alone would not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include "command.h"
#include "file.h"
#include "../testutil.h"

class StandIn : public ScratchDirTest {};

TEST_F(StandIn, RenameRefusesAReadOnlyTargetOrADirectory)
{
    // rename(2) replaces both, for root even a file without write bits.
    writeBytes("ro.ini", "old");
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_read);
    std::filesystem::create_directory("dir.ini");
    for (const char* target : {"ro.ini", "dir.ini"}) {
        writeBytes("new", "new");
        const auto [code, text] = failureOf([&] { fileprim::moveOver("new", target); });
        EXPECT_EQ(code, win32error::kAccessDenied) << target;
        EXPECT_EQ(text, target + (": " + systemMessage(win32error::kAccessDenied)));
    }
    EXPECT_EQ(readBytes("ro.ini"), "old");
    EXPECT_TRUE(std::filesystem::is_directory("dir.ini"));
    std::filesystem::permissions("ro.ini", std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

namespace {

// Files written meanwhile may not grow past `bytes`: a write that crosses the
// limit writes part and returns its count, the next fails (EFBIG), as on a
// disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_;
    void (*previous_)(int);
};

}  // namespace

TEST_F(StandIn, ShortWritesFailAsADiskFullAndLeaveNothingPartial)
{
    const std::string old = "[s]\r\nk=v\r\n";
    writeBytes("a.ini", old);
    writeBytes("log.log", "first\r\n");
    {
        const FileSizeLimit limit(4096);
        for (const auto& write : {std::function<void()>([] { replaceFile("a.ini", std::string(10000, 'x')); }),
                                  std::function<void()>([] { doPutlog(std::string(10000, 'y')); })}) {
            const auto [code, text] = failureOf(write);
            EXPECT_EQ(code, win32error::kDiskFull);
            EXPECT_EQ(text.substr(text.find(": ") + 2), systemMessage(win32error::kDiskFull));
        }
    }
    EXPECT_EQ(readBytes("a.ini"), old);
    EXPECT_EQ(readBytes("log.log"), "first\r\n");
    EXPECT_EQ(doPutlog("next").code(), 1);
    EXPECT_EQ(readBytes("log.log"), "first\r\nnext\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.ini", "log.log"}));
}

TEST_F(StandIn, PutlogWaitsForAnotherAppenderUpToASecond)
{
    // Another appender holds the log's lock for a while.
    const auto holdLog = [](std::chrono::milliseconds time) {
        std::atomic<bool> held{false};
        std::thread holder([&held, time] {
            const FileLock lock("log.log", 1000);
            held = true;
            std::this_thread::sleep_for(time);
        });
        while (!held)
            std::this_thread::yield();
        return holder;
    };
    std::thread brief = holdLog(std::chrono::milliseconds(300));
    EXPECT_EQ(doPutlog("after a wait").code(), 1);
    brief.join();
    EXPECT_EQ(readBytes("log.log"), "after a wait\r\n");

    std::thread longer = holdLog(std::chrono::milliseconds(3000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([] { doPutlog("refused"); }).first, win32error::kWaitTimeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    longer.join();
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(readBytes("log.log"), "after a wait\r\n");
}

TEST_F(StandIn, FileLocksExcludeEachOtherAndLeaveNoFileBehind)
{
    // The lock files go where TMPDIR says: here, to be counted.
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", dir().c_str(), 1);
    // Four threads take the lock of one file in turn, as four processes
    // would; a holder that removes the lock file must not let two in at once.
    std::atomic<int> inside{0}, overlaps{0}, taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                FileLock lock("a.ini", 5000);
                if (++inside != 1)
                    ++overlaps;
                std::this_thread::yield();
                --inside;
                ++taken;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    previous ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    EXPECT_EQ(taken, 800);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(entries(), std::vector<std::string>{});
}
