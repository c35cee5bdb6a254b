// Every failure of every step of a setini and a putlog, tried: the k-th call
// of the file primitives fails, for every k the request reaches, with each
// error a save meets (a sharing violation, access denied, a full disk, a
// short write). After each: the request failed with that error, or retried
// and succeeded; the file is the old one or the new one, byte for byte; no
// spare file or second name is left; the lock is free; the next request
// succeeds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../common/hold.h"
#include "../common/scratch.h"
#include "command.h"
#include "faults.h"
#include "file.h"

namespace {

struct Fault {
    const char* name;
    std::uint32_t error;  // what the request fails with
    bool shortWrite;
};

const Fault kFaults[] = {
    {"sharing violation", win32error::kSharingViolation, false},
    {"access denied", win32error::kAccessDenied, false},
    {"disk full", win32error::kDiskFull, false},
    {"short write", win32error::kDiskFull, true},
};

// A file of `bytes`, written long enough ago that its stamp alone tells a
// change (or now, for a file written within the stamp's resolution).
void writeFile(const std::string& path, const std::string& bytes, bool recently)
{
    writeBytes(path, bytes);
    if (!recently)
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

bool lockIsFree(const std::string& path)
{
    try {
        const FileLock lock(path, 0);
        return true;
    } catch (const FileException&) {
        return false;
    }
}

struct Outcome {
    std::optional<Result> result;
    std::uint32_t error = 0;  // of the failure, when there was one
};

Outcome attempt(const std::function<Result()>& request)
{
    Outcome out;
    try {
        out.result = request();
    } catch (const FileException& e) {
        out.error = e.errorCode();
    }
    return out;
}

class Faults : public ScratchDirTest {
protected:
    void TearDown() override
    {
        faults::plan(0, 0, false);
        ScratchDirTest::TearDown();
    }
};

}  // namespace

TEST_F(Faults, EveryFailureOfASetiniLeavesTheOldFileOrTheNew)
{
    const std::string old = "[s]\r\nk=old\r\n\r\n", fresh = "[s]\r\nk=new\r\n\r\n";
    const struct {
        const char* name;
        bool exists, recently, held;
    } starts[] = {
        {"a new file", false, false, false},
        {"an existing file", true, false, false},
        {"a file written just now", true, true, false},
        {"a file a reader holds open", true, false, true},
    };
    unsigned tried = 0;
    for (const auto& start : starts) {
        for (const Fault& fault : kFaults) {
            // A reader that the save steps around costs it a second's wait
            // a try, in which it asks the same two calls again and again: the
            // calls before that wait and after it are tried, with one error
            // and a short write.
            unsigned calls = 0;
            if (start.held) {
                if (fault.error != win32error::kSharingViolation && !fault.shortWrite)
                    continue;
                std::filesystem::remove("a.ini");
                writeFile("a.ini", old, false);
                void* const held = holdSharingAll("a.ini");
                faults::plan(~0u, fault.error, fault.shortWrite);
                doSetini("a.ini", "s", "k", "new");
                calls = faults::counted();
                faults::plan(0, 0, false);
                letGo(held);
            }
            for (unsigned k = 1;; ++k) {
                if (calls > 24 && k == 13)
                    k = calls - 11;
                std::filesystem::remove("a.ini");
                if (start.exists)
                    writeFile("a.ini", old, start.recently);
                void* const held = start.held ? holdSharingAll("a.ini") : nullptr;
                faults::plan(k, fault.error, fault.shortWrite);
                const Outcome got = attempt([] { return doSetini("a.ini", "s", "k", "new"); });
                const char* const reached = faults::reached();
                faults::plan(0, 0, false);
                letGo(held);
                const std::string where = std::string(start.name) + ", " + fault.name + ", call " + std::to_string(k) +
                                          " (" + (reached ? reached : "none") + ")";
                if (!reached) {
                    EXPECT_TRUE(got.result && got.result->code() == 1) << where << ": no failure, and no ok";
                    EXPECT_GT(k, fault.shortWrite ? 1u : 3u) << where << ": a setini makes more calls than that";
                    break;
                }
                ++tried;
                if (got.result) {
                    EXPECT_EQ(got.result->code(), 1) << where << ": " << got.result->text();
                } else {
                    EXPECT_EQ(got.error, fault.error) << where;
                }
                const bool saved = got.result && got.result->code() == 1;
                if (std::filesystem::exists("a.ini")) {
                    const std::string now = readBytes("a.ini");
                    EXPECT_TRUE(now == fresh || (now == old && !saved)) << where << ": " << now;
                } else {
                    EXPECT_FALSE(start.exists || saved) << where << ": the file is gone";
                }
                const std::vector<std::string> left = entries();
                EXPECT_LE(left.size(), 1u) << where << ": a spare file or a second name is left";
                EXPECT_TRUE(lockIsFree("a.ini")) << where;
                const Result next = doSetini("a.ini", "s", "k", "next");
                EXPECT_EQ(next.text(), "ok") << where;
                EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=next\r\n\r\n") << where;
                ASSERT_LT(k, calls + 200u) << where;
            }
        }
    }
    std::printf("setini: %u failure points tried\n", tried);
}

TEST_F(Faults, EveryFailureOfAPutlogLeavesTheOldLogOrTheLineAdded)
{
    const std::string old = "one\r\ntwo\r\n";
    unsigned tried = 0;
    for (const bool exists : {false, true}) {
        for (const Fault& fault : kFaults) {
            for (unsigned k = 1;; ++k) {
                std::filesystem::remove("log.log");
                if (exists)
                    writeFile("log.log", old, false);
                faults::plan(k, fault.error, fault.shortWrite);
                const Outcome got = attempt([] { return doPutlog("line"); });
                const char* const reached = faults::reached();
                faults::plan(0, 0, false);
                const std::string where = std::string(exists ? "a log" : "no log") + ", " + fault.name + ", call " +
                                          std::to_string(k) + " (" + (reached ? reached : "none") + ")";
                if (!reached) {
                    EXPECT_TRUE(got.result && got.result->code() == 1) << where;
                    break;
                }
                ++tried;
                if (!got.result) {
                    EXPECT_EQ(got.error, fault.error) << where;
                }
                const std::string before = exists ? old : "";
                const std::string now = std::filesystem::exists("log.log") ? readBytes("log.log") : "";
                EXPECT_EQ(now, got.result ? before + "line\r\n" : before) << where;
                EXPECT_TRUE(lockIsFree("log.log")) << where;
                EXPECT_EQ(doPutlog("next").text(), "ok") << where;
                EXPECT_EQ(readBytes("log.log"), now + "next\r\n") << where;
                ASSERT_LT(k, 100u) << where;
            }
        }
    }
    std::printf("putlog: %u failure points tried\n", tried);
}
