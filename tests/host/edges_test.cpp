// The edges of a call in the host's process: null cells, the longest names,
// files of 4 GB or more, a log held by another appender.
#include <windows.h>

#include <chrono>
#include <thread>

#include "harness.h"

using namespace std::string_literals;

class Edges : public HostTest {};

TEST_F(Edges, NullCellsEndTheCallWithoutWritingAnything)
{
    for (const char* parameter : {"version", "setini a.ini,s,k,v", "putlog x", "mkdir d", "", "bogus"}) {
        HostCells cells;
        EXPECT_EQ(entryPoint()(0, 0, parameter, nullptr, cells.buffer.data()), 0) << parameter;
        EXPECT_EQ(cells.buffer, std::vector<char>(cells.buffer.size(), HostCells::kSentinel)) << parameter;
        EXPECT_EQ(entryPoint()(0, 0, parameter, &cells.code, nullptr), 0) << parameter;
        EXPECT_EQ(cells.code, HostCells::kCodeSentinel) << parameter;
        EXPECT_EQ(entryPoint()(0, 0, parameter, nullptr, nullptr), 0) << parameter;
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(Edges, EveryNameThatCanBeReadCanBeSaved)
{
    // The longest names this file system holds: 255 characters, and as many
    // Japanese characters as fit in its 255 bytes; also one inside a
    // directory whose name is as long.
    const std::string ascii = std::string(251, 'n') + ".ini";
    std::string japanese;
    for (int i = 0; i < 83; ++i)
        japanese += "設";
    japanese += ".ini";
    const std::string folder(255, 'd');
    std::filesystem::create_directory(folder);
    std::vector<std::string> names = {ascii, folder + "\\" + ascii};
    if (japaneseCodePage())
        names.push_back(japanese);
    for (const std::string& name : names) {
        writeBytes(u8path(name), "[s]\r\nk=v\r\n\r\n");
        const std::string request = ansi(name) + ",s,k";
        EXPECT_EQ(call("getini " + request).text, "v") << name.size();
        EXPECT_EQ(call("setini " + request + ",w").text, "ok") << name.size();
        EXPECT_EQ(call("getini " + request).text, "w") << name.size();
        EXPECT_EQ(readBytes(u8path(name)), "[s]\r\nk=w\r\n\r\n") << name.size();
    }
    std::vector<std::string> expected = {ascii, folder};
    if (japaneseCodePage())
        expected.push_back(japanese);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    // The C runtime's directory listing cuts paths at MAX_PATH: the system's own.
    std::vector<std::string> inFolder;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((u8path(folder) / L"*").wstring().c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        const std::string name = std::filesystem::path(found.cFileName).u8string();
        if (name != "." && name != "..")
            inFolder.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(inFolder, std::vector<std::string>{ascii});
}

TEST_F(Edges, FilesOf4GBOrMoreAreRefusedAndKept)
{
    const HugeFile huge("huge.ini");
    for (const char* request : {"getini huge.ini,s,k", "setini huge.ini,s,k,w"}) {
        const Reply r = call(request);
        EXPECT_EQ(r.code, -2) << request;
        EXPECT_EQ(r.text, failureReply("huge.ini", ERROR_ARITHMETIC_OVERFLOW)) << request;
    }
    EXPECT_TRUE(huge.intact());
    EXPECT_EQ(entries(), std::vector<std::string>{"huge.ini"});
}

namespace {

// Holds `path` open for `time`: for writing without sharing, as another
// appender does, or for reading as the library's readers do.
std::thread hold(const wchar_t* path, std::chrono::milliseconds time, bool reader = false)
{
    const HANDLE held = reader ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                               : CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    return std::thread([held, time] {
        std::this_thread::sleep_for(time);
        CloseHandle(held);
    });
}

}  // namespace

TEST_F(Edges, PutlogWaitsForAnotherAppenderUpToASecond)
{
    std::thread brief = hold(L"log.log", std::chrono::milliseconds(300));
    EXPECT_EQ(call("putlog after a wait").code, 1);
    brief.join();
    EXPECT_EQ(readBytes("log.log"), "after a wait\r\n");

    std::thread longer = hold(L"log.log", std::chrono::milliseconds(3000));
    const auto start = std::chrono::steady_clock::now();
    const Reply r = call("putlog refused");
    const auto waited = std::chrono::steady_clock::now() - start;
    longer.join();
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.text, failureReply("log.log", ERROR_SHARING_VIOLATION));
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_EQ(readBytes("log.log"), "after a wait\r\n");
}

TEST_F(Edges, GetiniOfAFileHeldWithoutSharingRepliesWithTheReason)
{
    writeBytes("a.ini", "[s]\r\nk=v\r\n\r\n");
    std::thread held = hold(L"a.ini", std::chrono::milliseconds(500));
    const Reply r = call("getini a.ini,s,k");
    held.join();
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.text, failureReply("a.ini", ERROR_SHARING_VIOLATION));
    EXPECT_EQ(call("getini a.ini,s,k").text, "v");
}

TEST_F(Edges, SetiniWaitsForAReaderAndThenStepsAroundIt)
{
    writeBytes("a.ini", "[s]\r\nk=old\r\n\r\n");
    std::thread brief = hold(L"a.ini", std::chrono::milliseconds(300), true);
    EXPECT_EQ(call("setini a.ini,s,k,new").code, 1);
    brief.join();
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=new\r\n\r\n");

    // A handle that stays open (a killed reader's) does not stop the save: the
    // file it holds is moved aside and goes when the handle closes. A writer
    // that has the file open does, and nothing it writes is lost.
    struct Case {
        const char* name;
        DWORD access, share;
        std::int32_t code;
        DWORD error;
    };
    const Case cases[] = {
        {"a reader that shares deletion", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 1, 0},
        {"a reader that shares everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 1, 0},
        {"a writer that shares everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, -2,
         ERROR_SHARING_VIOLATION},
        {"a reader that does not share deletion", GENERIC_READ, FILE_SHARE_READ, -2, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        writeBytes("a.ini", "[s]\r\nk=old\r\n\r\n");
        const HANDLE held = CreateFileW(L"a.ini", c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.name;
        const Reply r = call("setini a.ini,s,k,newer");
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.text, c.code == 1 ? "ok" : failureReply("a.ini", c.error)) << c.name;
        EXPECT_EQ(readBytes("a.ini"), c.code == 1 ? "[s]\r\nk=newer\r\n\r\n" : "[s]\r\nk=old\r\n\r\n") << c.name;
        // The held handle still reads the old file.
        char first[4] = {};
        DWORD got = 0;
        if (c.access == GENERIC_READ) {
            EXPECT_TRUE(ReadFile(held, first, 3, &got, nullptr) && std::string(first, got) == "[s]") << c.name;
        }
        CloseHandle(held);
        EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"}) << c.name;
    }
}
