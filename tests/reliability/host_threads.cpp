// A host that calls MOLU.DLL from several threads and treats them roughly:
//   molu-host-threads DLL exit getini|setini|putlog
//                                              ExitProcess while another thread is
//                                              inside a request on a 6 MB file (or
//                                              four threads append to the log);
//                                              prints the time of the call
//   molu-host-threads DLL detach               the process-end detach sent by hand;
//                                              every request must still answer
//   molu-host-threads DLL terminate            TerminateThread inside a request, then
//                                              a version request from a new thread
//                                              must answer within 1 s
//   molu-host-threads DLL four ROUNDS          four threads at once, mixed commands
//   molu-host-threads DLL outside ROUNDS       setini while a writer that does not
//                                              take the lock rewrites the file
//   molu-host-threads DLL kill                 TerminateThread inside a setini or a
//                                              putlog; waits for another process's
//   molu-host-threads DLL ask                  turn (the files held, a setini and a
//                                              putlog, whole files), then asks the same
//                                              from a thread made before the kill
// Works in the current directory. Exit status 0 when the checks hold.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "molu.h"

namespace {

PluginMain pluginMain = nullptr;

struct Reply {
    std::int32_t code;
    std::string text;
};

Reply call(const std::string& request)
{
    std::vector<char> buffer(4096, '\0');
    std::int32_t code = 0x5A5A5A5A;
    pluginMain(0, 0, request.c_str(), &code, buffer.data());
    return {code, buffer.data()};
}

// An INI file of `entries` lines in the layout the library saves.
void makeFile(const char* name, int entries)
{
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES)
        return;
    std::ofstream out(name, std::ios::binary);
    out << "[big]\r\n";
    for (int i = 0; i < entries; ++i)
        out << "key" << i << "=value number " << i << "\r\n";
    out << "\r\n";
}

void makeBigFile() { makeFile("big.ini", 200000); }  // 6 MB

// Milliseconds since the Unix epoch, comparable with the shell's clock.
unsigned long long unixMilliseconds()
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    const unsigned long long ticks = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return ticks / 10000 - 11644473600000ull;
}

std::atomic<bool> started{false};

DWORD WINAPI requestLoop(void* parameter)
{
    const std::string request = *static_cast<const std::string*>(parameter);
    for (;;) {
        started = true;
        call(request);
    }
}

HANDLE startThread(LPTHREAD_START_ROUTINE f, void* parameter)
{
    const HANDLE h = CreateThread(nullptr, 0, f, parameter, 0, nullptr);
    if (!h) {
        std::printf("FAIL CreateThread: error %lu\n", GetLastError());
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 2);
    }
    return h;
}

// A random pause within the first requests, so the thread is inside one.
void pauseInsideARequest()
{
    while (!started)
        Sleep(1);
    Sleep(20 + GetTickCount() % 150);
}

int exitDuringRequest(const std::string& command)
{
    static const std::string request = command == "setini"   ? "setini big.ini,big,key7,changed"
                                       : command == "putlog" ? "putlog a line from a thread about to be stopped"
                                                             : "getini big.ini,big,key199999";
    if (command == "putlog") {
        // Short requests on four threads: at the exit one of them is nearly
        // always inside the library, wherever in a request that may be.
        for (int i = 0; i < 4; ++i)
            startThread(requestLoop, const_cast<std::string*>(&request));
    } else {
        makeBigFile();
        startThread(requestLoop, const_cast<std::string*>(&request));
    }
    pauseInsideARequest();
    std::printf("exit at %llu\n", unixMilliseconds());
    std::fflush(stdout);
    ExitProcess(0);
}

// A thread made before the kill: it waits for `go`, then asks once.
struct Asker {
    HANDLE go;
    std::function<void()> ask;
};

DWORD WINAPI askWhenReleased(void* parameter)
{
    Asker& asker = *static_cast<Asker*>(parameter);
    WaitForSingleObject(asker.go, INFINITE);
    asker.ask();
    return 0;
}

// A file of about 250 KB, so that many requests start and end while the
// worker loops. The asking thread exists before the kill: a thread killed
// inside a system call can leave the system's own locks held (the process
// block's, taken for every relative path), and those stop the creation and
// the end of threads, which no library can help.
int terminateDuringRequest()
{
    makeFile("mid.ini", 10000);
    static const std::string request = "setini mid.ini,big,key7,changed";
    Reply reply{0, ""};
    Asker asker{CreateEventW(nullptr, TRUE, FALSE, nullptr), [&reply] { reply = call("version"); }};
    if (!asker.go) {
        std::printf("FAIL CreateEvent: error %lu\n", GetLastError());
        return 1;
    }
    const HANDLE askerThread = startThread(askWhenReleased, &asker);
    const HANDLE worker = startThread(requestLoop, const_cast<std::string*>(&request));
    pauseInsideARequest();
    if (!TerminateThread(worker, 1)) {
        std::printf("FAIL TerminateThread: error %lu\n", GetLastError());
        return 1;
    }
    const DWORD begin = GetTickCount();
    if (!SetEvent(asker.go)) {
        std::printf("FAIL SetEvent: error %lu\n", GetLastError());
        return 1;
    }
    const bool answered = WaitForSingleObject(askerThread, 1000) == WAIT_OBJECT_0;
    const DWORD took = GetTickCount() - begin;
    const bool right = answered && reply.code == 1 && reply.text == "0.20";
    if (!answered)
        std::printf("FAIL no answer to version within 1 s after a thread was terminated\n");
    else if (!right)
        std::printf("FAIL version answered %d %s\n", reply.code, reply.text.c_str());
    else
        std::printf("ok version answered in %lu ms\n", took);
    std::fflush(stdout);
    // Not through the runtime's exit, which waits on the system the same way.
    TerminateProcess(GetCurrentProcess(), right ? 0 : 1);
    return right ? 0 : 1;
}

struct Worker {
    int id;
    int rounds;
    std::string failure;
};

DWORD WINAPI mixedRequests(void* parameter)
{
    Worker& w = *static_cast<Worker*>(parameter);
    auto expect = [&](const std::string& request, std::int32_t code, const std::string& text) {
        const Reply r = call(request);
        if (w.failure.empty() && (r.code != code || r.text != text))
            w.failure = request + " -> " + std::to_string(r.code) + " " + r.text;
    };
    const std::string t = std::to_string(w.id);
    for (int r = 0; r < w.rounds; ++r) {
        const std::string key = "t" + t + "k" + std::to_string(r);
        expect("setini shared.ini,S," + key + ",v" + std::to_string(r), 1, "ok");
        expect("getini shared.ini,S," + key, 1, "v" + std::to_string(r));
        expect("setini own" + t + ".ini,S,k,v" + std::to_string(r), 1, "ok");
        expect("getini own" + t + ".ini,S,k", 1, "v" + std::to_string(r));
        expect("putlog thread " + t + " round " + std::to_string(r), 1, "ok");
        expect("mkdir d" + t + "_" + std::to_string(r), 1, "ok");
        expect("version", 1, "0.20");
        expect("getini missing.ini,S,k", 0, "\x8e\xb8\x94\x73\x81\x46\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x82\xa0"
                                            "\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42");
    }
    return 0;
}

int fourThreads(int rounds)
{
    Worker workers[4] = {{1, rounds, ""}, {2, rounds, ""}, {3, rounds, ""}, {4, rounds, ""}};
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = startThread(mixedRequests, &workers[i]);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    int failures = 0;
    for (const Worker& w : workers)
        if (!w.failure.empty()) {
            std::printf("FAIL thread %d: %s\n", w.id, w.failure.c_str());
            ++failures;
        }
    int lost = 0;
    for (const Worker& w : workers)
        for (int r = 0; r < rounds; ++r) {
            const std::string key = "t" + std::to_string(w.id) + "k" + std::to_string(r);
            if (call("getini shared.ini,S," + key).text != "v" + std::to_string(r))
                ++lost;
        }
    std::printf("four threads x %d rounds: %d failed threads, %d lost keys\n", rounds, failures, lost);
    return failures == 0 && lost == 0 ? 0 : 1;
}

// The worker of the kill test: a setini of a 250 KB file and a 20 KB putlog
// line in turn, so that most of its time is spent with a file open.
DWORD WINAPI saveAndLogLoop(void*)
{
    const std::string line(20000, 'x');
    for (unsigned long i = 0;; ++i) {
        started = true;
        call("setini mid.ini,big,key7,changed" + std::to_string(i));
        call("putlog worker " + std::to_string(i) + " " + line);
    }
}

// How soon a request after a kill must answer: 2 s, or MOLU_ANSWER_LIMIT_MS
// where every request runs slower (the emulated guest).
long answerLimit()
{
    char value[16];
    const DWORD n = GetEnvironmentVariableA("MOLU_ANSWER_LIMIT_MS", value, sizeof value);
    return n > 0 && n < sizeof value ? std::atol(value) : 2000;
}

// A setini and a putlog, each answered `1 ok` within the limit; the slower
// time, or -1 with the failure printed.
long askBoth(const char* who)
{
    const long limit = answerLimit();
    long slowest = 0;
    for (const std::string& request : {std::string("setini mid.ini,big,asked,") + who, std::string("putlog asked ") + who}) {
        const DWORD begin = GetTickCount();
        const Reply r = call(request);
        const long took = static_cast<long>(GetTickCount() - begin);
        if (r.code != 1 || r.text != "ok" || took > limit) {
            std::printf("FAIL %s: %s -> %d %s after %ld ms\n", who, request.c_str(), r.code, r.text.c_str(), took);
            return -1;
        }
        if (took > slowest)
            slowest = took;
    }
    return slowest;
}

// The event that the other process sets when it is done, named after the
// directory both run in: test runs side by side in one Wine prefix share the
// session's names, and another run's event, set already, would release this
// one's asker too early.
std::wstring doneEventName()
{
    wchar_t dir[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (DWORD i = 0; i < n && i < MAX_PATH; ++i)
        h = (h ^ static_cast<std::uint16_t>(dir[i])) * 0x100000001b3ull;
    return L"Local\\molu-kill-test-done-" + std::to_wstring(h);
}

// Kills the worker at a random moment and stays alive, with whatever the
// dead thread holds, while another process asks; then asks from a thread
// that exists already (see terminateDuringRequest).
int killInsideSaveOrLog()
{
    makeFile("mid.ini", 10000);
    const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, doneEventName().c_str());
    long took = -2;
    Asker asker{CreateEventW(nullptr, TRUE, FALSE, nullptr), [&took] { took = askBoth("same"); }};
    if (!done || !asker.go) {
        std::printf("FAIL CreateEvent: error %lu\n", GetLastError());
        return 1;
    }
    const HANDLE askerThread = startThread(askWhenReleased, &asker);
    const HANDLE worker = startThread(saveAndLogLoop, nullptr);
    pauseInsideARequest();
    if (!TerminateThread(worker, 1)) {
        std::printf("FAIL TerminateThread: error %lu\n", GetLastError());
        return 1;
    }
    // The other process asks first, while everything the dead thread left is
    // still in place; then this one.
    std::printf("killed\n");
    std::fflush(stdout);
    WaitForSingleObject(done, 20000);
    SetEvent(asker.go);
    const bool answered = WaitForSingleObject(askerThread, 2000) == WAIT_OBJECT_0;
    std::printf(answered ? "same process %ld\n" : "same process hung\n", took);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), answered && took >= 0 ? 0 : 1);
    return 1;
}

// Whether another process has the file open: an open that shares nothing fails.
bool heldOpen(const wchar_t* name)
{
    const HANDLE h = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::string readWhole(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The INI file holds every key of makeFile, each line whole; the log holds
// whole lines only.
bool filesWhole()
{
    const std::string ini = readWhole("mid.ini");
    int keys = 0;
    std::size_t at = 0;
    bool whole = ini.compare(0, 7, "[big]\r\n") == 0;
    for (std::size_t end; whole && (end = ini.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = ini.substr(at, end - at);
        if (line.compare(0, 3, "key") == 0 && line.find('=') != std::string::npos)
            ++keys;
    }
    whole = whole && at == ini.size() && keys == 10000;
    const std::string log = readWhole("log.log");
    at = 0;
    for (std::size_t end; whole && (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = log.substr(at, end - at);
        whole = line.compare(0, 7, "worker ") == 0 ? line.size() > 20000 : line.compare(0, 6, "asked ") == 0;
    }
    whole = whole && at == log.size();
    if (!whole)
        std::printf("FAIL a file is not whole (%d keys)\n", keys);
    return whole;
}

int askFromAnotherProcess()
{
    int held = 0;
    for (const wchar_t* name : {L"mid.ini", L"log.log"})
        held += heldOpen(name) ? 1 : 0;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(L"~*.tmp", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do
            held += heldOpen(found.cFileName) ? 1 : 0;
        while (FindNextFileW(find, &found));
        FindClose(find);
    }
    const long took = askBoth("other");
    const bool whole = filesWhole();
    std::printf("other process %ld, %d files held\n", took, held);
    std::fflush(stdout);
    if (const HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, doneEventName().c_str()))
        SetEvent(done);
    return took >= 0 && whole ? 0 : 1;
}

// A program that does not take the library's lock: changes its counter in
// place once, at a random moment during a setini, keeping the file's size.
struct OutsideWrite {
    HANDLE go;
    int round;
    std::atomic<bool> wrote;
};

DWORD WINAPI writeOutsideTheLock(void* parameter)
{
    OutsideWrite& w = *static_cast<OutsideWrite*>(parameter);
    WaitForSingleObject(w.go, INFINITE);
    Sleep(GetTickCount() % 12);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", w.round);
    for (int tries = 0; tries < 100 && !w.wrote; ++tries) {
        const HANDLE h = CreateFileW(L"outside.ini", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            Sleep(1);
            continue;
        }
        std::string text(1 << 20, '\0');
        DWORD got = 0, written = 0;
        if (ReadFile(h, &text[0], static_cast<DWORD>(text.size()), &got, nullptr)) {
            text.resize(got);
            const std::size_t at = text.find("\r\nw=");
            if (at != std::string::npos && SetFilePointer(h, static_cast<LONG>(at + 4), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER)
                w.wrote = WriteFile(h, digits, 8, &written, nullptr) && written == 8;
        }
        CloseHandle(h);
    }
    return 0;
}

// Each round: a setini, and the outside write during it. Afterwards the
// write must be in the file, whatever setini replied; and after `1 ok` the
// setini's value too, unless the write came after the save and replaced it.
int writerOutsideTheLock(int rounds)
{
    {
        // Large enough that a setini takes a while.
        std::ofstream out("outside.ini", std::ios::binary);
        out << "[w]\r\nw=00000000\r\n\r\n[big]\r\n";
        for (int i = 0; i < 4000; ++i)
            out << "key" << i << "=value number " << i << "\r\n";
        out << "\r\n";
    }
    int saved = 0, refused = 0, other = 0, lost = 0, missed = 0, during = 0, valueLost = 0;
    for (int r = 1; r <= rounds; ++r) {
        OutsideWrite w{CreateEventW(nullptr, TRUE, FALSE, nullptr), r, {false}};
        const HANDLE writer = startThread(writeOutsideTheLock, &w);
        SetEvent(w.go);
        const Reply reply = call("setini outside.ini,s,k,v" + std::to_string(r));
        during += w.wrote ? 1 : 0;
        WaitForSingleObject(writer, INFINITE);
        CloseHandle(writer);
        CloseHandle(w.go);
        reply.code == 1 ? ++saved : reply.code == -2 ? ++refused : ++other;
        char expected[32];
        std::snprintf(expected, sizeof expected, "w=%08d", r);
        const std::string now = readWhole("outside.ini");
        if (!w.wrote)
            ++missed;
        else if (now.find(expected) == std::string::npos)
            ++lost;
        if (reply.code == 1 && now.find("\r\nk=v" + std::to_string(r) + "\r\n") == std::string::npos)
            ++valueLost;
    }
    std::printf("a writer outside the lock, %d setini with one outside write each (%d of them done before the setini"
                " replied): %d replied 1 ok, %d -2, %d other; outside writes lost: %d (%d could not be made);"
                " acknowledged values lost: %d\n",
                rounds, during, saved, refused, other, lost, missed, valueLost);
    return lost == 0 && other == 0 && missed == 0 && valueLost == 0 ? 0 : 1;
}

// The detach the system sends at the process's end, sent by hand: the other
// threads have been stopped wherever they were, so the library must run
// nothing then (the runtime's exit work waits on locks a stopped thread may
// hold). Work that did run would show in the requests after it: with the
// unwinder's tables given back, a failure inside a request cannot unwind.
int detachAtTheEnd(HMODULE module)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) + dos->e_lfanew);
    using Entry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(reinterpret_cast<char*>(module) + nt->OptionalHeader.AddressOfEntryPoint));
    makeFile("small.ini", 10);
    const char* const requests[] = {"setini small.ini,big,key1,before", "putlog before the detach"};
    for (const char* request : requests) {
        const Reply reply = call(request);
        if (reply.code != 1 || reply.text != "ok") {
            std::printf("FAIL %s before the detach: %d %s\n", request, reply.code, reply.text.c_str());
            return 1;
        }
    }
    if (!entry(module, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1))) {
        std::printf("FAIL the process-end detach answered FALSE\n");
        return 1;
    }
    // A directory in place of the file fails inside the save; the rest succeed.
    if (!CreateDirectoryA("dir.ini", nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        std::printf("FAIL CreateDirectory: error %lu\n", GetLastError());
        return 1;
    }
    const std::pair<const char*, Reply> after[] = {
        {"setini small.ini,big,key1,after", {1, "ok"}},
        {"getini small.ini,big,key1", {1, "after"}},
        {"putlog after the detach", {1, "ok"}},
        {"setini dir.ini,big,key1,after", {-1, ""}},  // its text is the code page's
    };
    for (const auto& [request, expected] : after) {
        const Reply reply = call(request);
        if (reply.code != expected.code || (expected.code == 1 && reply.text != expected.text) ||
            reply.text.empty()) {
            std::printf("FAIL %s after the detach: %d %s\n", request, reply.code, reply.text.c_str());
            return 1;
        }
    }
    std::printf("ok every request answered after the process-end detach\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: molu-host-threads DLL exit getini|setini|putlog | detach | terminate | four ROUNDS | kill | ask\n");
        return 2;
    }
    const HMODULE module = LoadLibraryA(argv[1]);
    if (!module) {
        std::printf("FAIL cannot load %s: error %lu\n", argv[1], GetLastError());
        return 2;
    }
    pluginMain = reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain")));
    if (!pluginMain) {
        std::printf("FAIL no NScrPlugInMain in %s\n", argv[1]);
        return 2;
    }
    const std::string mode = argv[2];
    if (mode == "exit" && argc > 3)
        return exitDuringRequest(argv[3]);
    if (mode == "terminate")
        return terminateDuringRequest();
    if (mode == "detach")
        return detachAtTheEnd(module);
    if (mode == "outside" && argc > 3)
        return writerOutsideTheLock(std::atoi(argv[3]));
    if (mode == "kill")
        return killInsideSaveOrLog();
    if (mode == "ask")
        return askFromAnotherProcess();
    if (mode == "four" && argc > 3)
        return fourThreads(std::atoi(argv[3]));
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
