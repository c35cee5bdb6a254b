// Times requests through MOLU.DLL's export against baselines measured in the
// same process, interleaved, and prints medians, ranges and ratios as a
// Markdown table, or with --curve the time per request against the file's
// size. Run under Wine by bench/run.sh. --memory shows what stays committed
// after parallel and killed requests; --compare times builds of the library
// side by side.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "molu.h"

namespace {

PluginMain pluginMain;

double now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void request(const std::string& parameter)
{
    static char buffer[4096];
    std::int32_t code = 0;
    pluginMain(0, 0, parameter.c_str(), &code, buffer);
    if (code != 1) {
        std::fprintf(stderr, "request failed: %s -> %d %s\n", parameter.substr(0, 80).c_str(), code, buffer);
        std::exit(1);
    }
}

// Committed private memory of the whole process, in bytes.
double committedPrivate()
{
    double total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += static_cast<double>(info.RegionSize);
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return total;
}

std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void writeWhole(const std::string& path, const std::string& bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

std::string readWhole(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD size = GetFileSize(h, nullptr);
    std::string bytes(size, '\0');
    DWORD got = 0;
    ReadFile(h, &bytes[0], size, &got, nullptr);
    CloseHandle(h);
    return bytes;
}

// Reused buffers: the floor pays for no fresh memory.
std::vector<char> readBuffer(64 << 20);
std::vector<wchar_t> wideBuffer(64 << 20);
std::vector<char> ansiBuffer(128 << 20);

// A baseline for getini, not a bound (getini decodes only the value it finds):
// the two attribute checks, one read of the whole file and its conversion
// from the ANSI code page.
std::size_t floorRead(const std::wstring& path)
{
    GetFileAttributesW(path.c_str());
    GetFileAttributesW(path.c_str());
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    const DWORD size = GetFileSize(h, nullptr);
    DWORD got = 0;
    ReadFile(h, readBuffer.data(), size, &got, nullptr);
    CloseHandle(h);
    return static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, readBuffer.data(), static_cast<int>(got), wideBuffer.data(),
                            static_cast<int>(wideBuffer.size())));
}

// ... and for setini: the conversion back, a temporary file written and
// flushed, and the swap.
void floorWrite(const std::wstring& path, std::size_t wideLength)
{
    const int n = WideCharToMultiByte(CP_ACP, 0, wideBuffer.data(), static_cast<int>(wideLength),
                                      ansiBuffer.data(), static_cast<int>(ansiBuffer.size()), nullptr, nullptr);
    const std::wstring temp = path + L".floor.tmp";
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(h, ansiBuffer.data(), static_cast<DWORD>(n), &written, nullptr);
    FlushFileBuffers(h);
    CloseHandle(h);
    MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// The save as a file of n lines costs when every line is its own
// open, seek, write and close.
void perLineSave(const std::string& path, const std::string& content)
{
    DeleteFileA(path.c_str());
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t end = content.find('\n', pos) + 1;
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        SetFilePointer(h, 0, nullptr, FILE_END);
        DWORD written = 0;
        WriteFile(h, content.data() + pos, static_cast<DWORD>(end - pos), &written, nullptr);
        CloseHandle(h);
        pos = end;
    }
}

// Writes what earlier runs left unwritten in the file to disk. Run untimed
// before each timed run of a measurement whose variants write: a run that
// flushes then pays for its own writes only, not for those that a run
// without a flush left behind.
void settle(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    FlushFileBuffers(h);
    CloseHandle(h);
}

void rawAppend(const std::string& path, const std::string& line)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
}

struct Stats {
    double median, low, high;
};

Stats stats(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[t.size() / 10], t[t.size() - 1 - t.size() / 10]};
}

struct Variant {
    std::string name;
    std::function<void()> setup;  // untimed, before each timed run
    std::function<void()> run;
};

// Runs the variants in turn, `reps` rounds, and gives each one's times.
std::vector<Stats> measure(std::vector<Variant>& variants, int reps)
{
    std::vector<std::vector<double>> times(variants.size());
    for (auto& v : variants) {  // warm up
        if (v.setup) v.setup();
        v.run();
    }
    for (int r = 0; r < reps; ++r)
        for (std::size_t i = 0; i < variants.size(); ++i) {
            if (variants[i].setup)
                variants[i].setup();
            const double t0 = now();
            variants[i].run();
            times[i].push_back(now() - t0);
        }
    std::vector<Stats> out;
    for (auto& t : times)
        out.push_back(stats(t));
    return out;
}

std::string ms(const Stats& s)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.3f (%.3f-%.3f)", s.median * 1e3, s.low * 1e3, s.high * 1e3);
    return text;
}

// The ANSI code page's own text for the values of the non-ASCII files.
std::string textValue()
{
    return GetACP() == 932 ? "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x92\x6C"  // 日本語の値
                           : "Gr\xF6\xDF" "e des Wertes \xE9\xE8";              // Größe des Wertes éè
}

// ", cp932" and the like in a row's label: the code page of the text values.
std::string textLabel() { return ", cp" + std::to_string(GetACP()); }

struct File {
    std::string path, section, key;
    std::string bytes;
};

// A file laid out as the plug-in saves it: entries spread over `sections`,
// values ASCII or Japanese. The target is the second-to-last entry line.
File makeFile(int entries, int sections, bool japanese)
{
    File f;
    f.path = "bench-" + std::to_string(entries) + "-" + std::to_string(sections) + (japanese ? "-ja" : "") + ".ini";
    DeleteFileA(f.path.c_str());
    std::string raw;
    for (int s = 0; s < sections; ++s) {
        raw += "[Section" + std::to_string(s) + "]\r\n";
        for (int e = s; e < entries; e += sections) {
            raw += "key" + std::to_string(e) + "=";
            raw += japanese ? textValue() + " " + std::to_string(e) : "value number " + std::to_string(e);
            raw += "\r\n";
        }
        raw += "\r\n";
    }
    writeWhole(f.path, raw);
    // Two saves through the plug-in settle the file in its saved order.
    request("setini " + f.path + ",Section0,key0,value number 0");
    request("setini " + f.path + ",Section0,key0,value number 0");
    f.bytes = readWhole(f.path);
    // The second-to-last entry line, and the section it is in.
    std::vector<std::pair<std::string, std::string>> lines;  // (section, key)
    std::string section;
    std::size_t pos = 0;
    while (pos < f.bytes.size()) {
        const std::size_t end = f.bytes.find("\r\n", pos);
        const std::string line = f.bytes.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty())
            continue;
        if (line[0] == '[')
            section = line.substr(1, line.size() - 2);
        else
            lines.push_back({section, line.substr(0, line.find('='))});
    }
    f.section = lines[lines.size() - 2].first;
    f.key = lines[lines.size() - 2].second;
    return f;
}

struct Row {
    std::string what, ours, baseline;
    double ratio;
    std::string target;
    bool met;
};
std::vector<Row> rows;

// A limit of 0: the ratio is shown for information, without a target.
void row(const std::string& what, const Stats& ours, const std::string& baselineName, const Stats& base,
         double limit, bool atMost)
{
    const double ratio = ours.median / base.median;
    char target[64] = "";
    if (limit > 0)
        std::snprintf(target, sizeof target, "%s %.2fx %s", atMost ? "<=" : ">=", limit, baselineName.c_str());
    rows.push_back({what, ms(ours), baselineName + " " + ms(base), ratio, target,
                    atMost ? ratio <= limit : ratio >= limit});
}

// Time per request against the number of entries, one section, ASCII: ours,
// the floor and the platform's INI call, for getini and for setini. Every
// size is measured in the same rounds, interleaved, so that a slow spell of
// the machine falls on all of them alike. Writes one tab-separated row per
// size to `path`: the medians, then p10 and p90 of each, in milliseconds
// rounded as the report prints them.
int curve(const char* path, bool quick)
{
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 2;
    }
    const char* const names[] = {"getini", "get_floor", "GetPrivateProfileStringA",
                                 "setini", "set_floor", "WritePrivateProfileStringA"};
    std::fprintf(out, "# entries\tfile_kb");
    for (const char* name : names)
        std::fprintf(out, "\t%s", name);
    for (const char* name : names)
        std::fprintf(out, "\t%s_p10\t%s_p90", name, name);
    std::fprintf(out, "\n");

    const std::vector<int> sizes = {10, 100, 300, 1000, 3000, 10000, 30000};
    std::vector<File> files;
    std::vector<std::wstring> wpaths;
    for (const int entries : sizes) {
        files.push_back(makeFile(entries, 1, false));
        wpaths.push_back(widen(files.back().path));
    }
    std::vector<int> flips(files.size(), 0);
    char value[4096];
    std::vector<Variant> g, s;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& f = files[i];
        const std::wstring& wpath = wpaths[i];
        const std::string ini = ".\\" + f.path;
        int& flip = flips[i];
        g.push_back({"ours", nullptr, [&f] { request("getini " + f.path + "," + f.section + "," + f.key); }});
        g.push_back({"floor", nullptr, [&wpath] { floorRead(wpath); }});
        g.push_back({"GetPrivateProfileStringA", [&f] { writeWhole(f.path, f.bytes); }, [&f, ini, &value] {
                         GetPrivateProfileStringA(f.section.c_str(), f.key.c_str(), "", value, sizeof value, ini.c_str());
                     }});
        // The platform's call saves a file of its own, as in the targets' table.
        const std::string platform = f.path + ".platform.ini";
        writeWhole(platform, f.bytes);
        const auto settled = [&f, platform] {
            settle(f.path);
            settle(platform);
        };
        s.push_back({"ours", settled, [&f, &flip] {
                         request("setini " + f.path + "," + f.section + "," + f.key + "," +
                                 ((++flip & 1) ? "changed" : "value number 1"));
                     }});
        s.push_back({"floor", settled, [&wpath] { floorWrite(wpath, floorRead(wpath)); }});
        s.push_back({"WritePrivateProfileStringA", settled, [&f, platform, &flip] {
                         WritePrivateProfileStringA(f.section.c_str(), f.key.c_str(), (flip & 1) ? "a" : "b",
                                                    (".\\" + platform).c_str());
                     }});
    }
    const int reps = quick ? 5 : 101;
    const auto gs = measure(g, reps);
    const auto ss = measure(s, reps);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Stats* row[] = {&gs[3 * i], &gs[3 * i + 1], &gs[3 * i + 2], &ss[3 * i], &ss[3 * i + 1], &ss[3 * i + 2]};
        std::fprintf(out, "%d\t%.1f", sizes[i], static_cast<double>(files[i].bytes.size()) / 1024);
        for (const Stats* st : row)
            std::fprintf(out, "\t%.3f", st->median * 1e3);
        for (const Stats* st : row)
            std::fprintf(out, "\t%.3f\t%.3f", st->low * 1e3, st->high * 1e3);
        std::fprintf(out, "\n");
        DeleteFileA(files[i].path.c_str());
        DeleteFileA((files[i].path + ".platform.ini").c_str());
    }
    return std::fclose(out) == 0 ? 0 : 2;
}

// A file of about `bytes` bytes, one section, in the layout the library saves.
void writeSized(const std::string& path, std::size_t bytes)
{
    std::string raw = "[s]\r\n";
    raw.reserve(bytes + 64);
    for (long k = 0; raw.size() < bytes; ++k)
        raw += "key" + std::to_string(k) + "=value number " + std::to_string(k) + "\r\n";
    writeWhole(path, raw + "\r\n");
}

// getini and setini of files of 10, 20, 50 and 100 MB (one section of short
// entries), the median of three each: a table with the time per MB and, for
// each step, its time over what a linear cost predicts from the step before
// (target: at most 1.3).
int large()
{
    const int sizes[] = {10, 20, 50, 100};
    std::printf("| MB | getini ms | ms/MB | step vs linear | setini ms | ms/MB | step vs linear |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    double previous[2] = {0, 0};
    int previousSize = 0;
    bool met = true;
    for (const int mb : sizes) {
        const std::string name = "large.ini";
        writeSized(name, static_cast<std::size_t>(mb) * 1000000);
        double medians[2];
        const std::string requests[2] = {"getini " + name + ",s,key7", "setini " + name + ",s,key7,changed"};
        for (int r = 0; r < 2; ++r) {
            std::vector<double> t;
            for (int rep = 0; rep < 3; ++rep) {
                const double start = now();
                request(requests[r]);
                t.push_back(now() - start);
            }
            medians[r] = stats(t).median * 1e3;
        }
        std::printf("| %d | %.0f | %.1f |", mb, medians[0], medians[0] / mb);
        for (int r = 0; r < 2; ++r) {
            if (r == 1)
                std::printf(" %.0f | %.1f |", medians[1], medians[1] / mb);
            if (previousSize) {
                const double step = (medians[r] / previous[r]) / (static_cast<double>(mb) / previousSize);
                met = met && step <= 1.3;
                std::printf(" %.2fx |", step);
            } else {
                std::printf(" - |");
            }
            previous[r] = medians[r];
        }
        std::printf("\n");
        previousSize = mb;
        DeleteFileA(name.c_str());
    }
    std::printf("\nevery step within 1.3x of linear: %s\n", met ? "met" : "NOT met");
    return 0;
}



HANDLE startThread(LPTHREAD_START_ROUTINE f, void* parameter)
{
    // A small stack reservation: a killed thread's stack is its own cost,
    // not the library's.
    const HANDLE h = CreateThread(nullptr, 256 << 10, f, parameter, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!h) {
        std::fprintf(stderr, "CreateThread: error %lu\n", GetLastError());
        std::exit(2);
    }
    return h;
}

void join(HANDLE thread)
{
    if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0 || !CloseHandle(thread)) {
        std::fprintf(stderr, "waiting for a thread: error %lu\n", GetLastError());
        std::exit(2);
    }
}

std::atomic<long> requestsDone{0};

DWORD WINAPI requestOnce(void* parameter)
{
    request(*static_cast<const std::string*>(parameter));
    return 0;
}

DWORD WINAPI requestForever(void* parameter)
{
    for (;;) {
        request(*static_cast<const std::string*>(parameter));
        ++requestsDone;
    }
}

DWORD WINAPI idle(void*)
{
    Sleep(INFINITE);
    return 0;
}

double mb(double bytes) { return bytes / (1024 * 1024); }

// One killed request, in a process of its own (the kill may leave the
// process's own locks held): loads the library, makes the file, answers one
// request of the kind to learn its time, then starts the same request on a
// thread and kills it (TerminateThread) halfway through. Prints one line: the
// committed private MB above what the process held before that first request
// (after it, and after the kill), the requests the thread finished before the
// kill, the time of the first request, and what killing an idle thread left.
int killOne(const std::string& command, long kilobytes)
{
    writeSized("killed.ini", static_cast<std::size_t>(kilobytes) * 1024);
    writeSized("next.ini", 2048);
    request("version");
    // A thread killed outside the library: what every kill costs anyway.
    const double beforeControl = committedPrivate();
    const HANDLE control = startThread(idle, nullptr);
    Sleep(10);
    if (!TerminateThread(control, 1)) {
        std::fprintf(stderr, "TerminateThread: error %lu\n", GetLastError());
        return 2;
    }
    join(control);
    const double baseline = committedPrivate();
    static const std::string text =
        command == "setini" ? "setini killed.ini,s,key7,changed" : "getini killed.ini,s,key7";
    const double t0 = now();
    request(text);
    const double took = now() - t0;
    const double afterOne = committedPrivate();
    const HANDLE worker = startThread(requestForever, const_cast<std::string*>(&text));
    Sleep(static_cast<DWORD>(took * 500) + 1);  // half a request
    if (!TerminateThread(worker, 1)) {
        std::fprintf(stderr, "TerminateThread: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(worker, INFINITE);
    const double killed = committedPrivate();
    // The next request, on a thread of its own: the killed one may have held
    // a lock of the process (its heap's, the loader's) that it now waits for.
    static const std::string next = "getini next.ini,s,key7";
    const HANDLE nextThread = startThread(requestOnce, const_cast<std::string*>(&next));
    const bool answered = WaitForSingleObject(nextThread, 20000) == WAIT_OBJECT_0;
    const double afterNext = answered ? committedPrivate() - baseline : -1;
    std::printf("%.2f %.2f %ld %.1f %.2f %.2f\n", mb(afterOne - baseline), mb(killed - baseline), requestsDone.load(),
                took * 1e3, mb(baseline - beforeControl), answered ? mb(afterNext) : -1.0);
    std::fflush(stdout);
    // Not through the runtime's exit, which may wait on what the dead thread held.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

// Runs this program with `arguments` and gives what it printed, or "hung"
// when it did not end within two minutes.
std::string runSelf(const std::string& arguments)
{
    char self[MAX_PATH];
    if (!GetModuleFileNameA(nullptr, self, sizeof self)) {
        std::fprintf(stderr, "GetModuleFileName: error %lu\n", GetLastError());
        std::exit(2);
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16) || !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
        std::fprintf(stderr, "CreatePipe: error %lu\n", GetLastError());
        std::exit(2);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::string line = std::string("\"") + self + "\" " + arguments;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "CreateProcess: error %lu\n", GetLastError());
        std::exit(2);
    }
    CloseHandle(writeEnd);
    const bool ended = WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    std::string out;
    char buffer[4096];
    DWORD got = 0;
    while (ended && ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        out.append(buffer, got);
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return ended ? out : "hung";
}

// What stays committed after requests: four setini of 10 MB files at once,
// then more requests of every size, and requests killed inside a getini or a
// setini of a 2 KB and a 10 MB file (each in a process of its own, `runs`
// times). Private bytes committed (VirtualQuery), in MB above what the
// process held before its first request.
int memory(int runs)
{
    const long tenMb = 10 * 1024;
    const std::string files[4] = {"par0.ini", "par1.ini", "par2.ini", "par3.ini"};
    for (const std::string& f : files)
        writeSized(f, static_cast<std::size_t>(tenMb) * 1024);
    writeSized("small.ini", 2048);
    request("version");
    const double baseline = committedPrivate();
    std::string texts[4];
    for (int i = 0; i < 4; ++i)
        texts[i] = "setini " + files[i] + ",s,key7,changed" + std::to_string(i);
    const auto parallel = [&] {
        HANDLE threads[4];
        for (int i = 0; i < 4; ++i)
            threads[i] = startThread(requestOnce, &texts[i]);
        for (HANDLE t : threads)
            join(t);
    };
    std::printf("| after | committed MB above the start |\n|---|---|\n");
    parallel();
    std::printf("| 4 parallel setini of 10 MB files | %.2f |\n", mb(committedPrivate() - baseline));
    parallel();
    for (int i = 0; i < 8; ++i) {
        request("getini small.ini,s,key7");
        request("setini small.ini,s,key7,v" + std::to_string(i));
        request("getini " + files[i % 4] + ",s,key7");
    }
    std::printf("| 4 more parallel, then 8 rounds of getini and setini of 2 KB and getini of 10 MB | %.2f |\n",
                mb(committedPrivate() - baseline));
    for (const std::string& f : files)
        DeleteFileA(f.c_str());
    DeleteFileA("small.ini");

    std::printf("\n| killed request | file | one request ms | committed MB after one request | after the kill "
                "(median, max of %d) | after the next request (median) | an idle thread killed | requests finished before "
                "the kill |\n"
                "|---|---|---|---|---|---|---|---|\n", runs);
    for (const char* command : {"getini", "setini"}) {
        for (const long kilobytes : {2L, tenMb}) {
            std::vector<double> one, killed, took, idleKill, afterNext;
            std::string finished, failures;
            int nextHung = 0;
            for (int r = 0; r < runs; ++r) {
                const std::string out = runSelf("--kill-one " + std::string(command) + " " + std::to_string(kilobytes));
                double a = 0, b = 0, t = 0, c = 0, d = 0;
                long n = 0;
                if (std::sscanf(out.c_str(), "%lf %lf %ld %lf %lf %lf", &a, &b, &n, &t, &c, &d) != 6) {
                    failures += " [" + out + "]";
                    continue;
                }
                one.push_back(a);
                killed.push_back(b);
                took.push_back(t);
                idleKill.push_back(c);
                if (d >= 0)
                    afterNext.push_back(d);
                else
                    nextHung += 1;
                finished += (finished.empty() ? "" : ", ") + std::to_string(n);
            }
            if (killed.empty()) {
                std::printf("| %s | %ld KB | - | - | no run answered:%s | | |\n", command, kilobytes, failures.c_str());
                continue;
            }
            const double worst = *std::max_element(killed.begin(), killed.end());
            char nextText[32] = "-";
            if (!afterNext.empty())
                std::snprintf(nextText, sizeof nextText, "%.2f", stats(afterNext).median);
            std::string next = nextText;
            if (nextHung)
                next += " (" + std::to_string(nextHung) + " waited on a lock the kill left)";
            std::printf("| %s | %ld KB | %.1f | %.2f | %.2f, %.2f%s | %s | %.2f | %s |\n", command, kilobytes,
                        stats(took).median, stats(one).median, stats(killed).median, worst,
                        failures.empty() ? "" : failures.c_str(), next.c_str(), stats(idleKill).median, finished.c_str());
        }
    }
    DeleteFileA("killed.ini");
    return 0;
}

// getini and setini through several builds of the library, loaded side by
// side under names of their own and timed in the same rounds, interleaved:
// one row per request, one column per build.
int compare(const std::vector<std::string>& dlls, bool quick)
{
    std::vector<PluginMain> mains;
    for (const std::string& path : dlls) {
        const HMODULE module = LoadLibraryA(path.c_str());
        if (!module) {
            std::fprintf(stderr, "cannot load %s: error %lu\n", path.c_str(), GetLastError());
            return 2;
        }
        mains.push_back(reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain"))));
        if (!mains.back()) {
            std::fprintf(stderr, "%s has no NScrPlugInMain\n", path.c_str());
            return 2;
        }
    }
    std::printf("| request |");
    for (const std::string& path : dlls)
        std::printf(" %s, ms median (p10-p90) |", path.c_str());
    std::printf("\n|---|");
    for (std::size_t i = 0; i < dlls.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    struct Case {
        const char* label;
        std::size_t bytes;
        int reps;
    };
    const int scale = quick ? 1 : 4;
    const Case cases[] = {{"2 KB", 2048, 41 * scale}, {"30 KB (1,000 entries)", 30 << 10, 41 * scale},
                          {"300 KB (10,000 entries)", 300 << 10, 21 * scale}, {"10 MB", 10 << 20, 3 * scale}};
    for (const Case& c : cases) {
        writeSized("compare.ini", c.bytes);
        for (const char* command : {"getini", "setini"}) {
            std::vector<Variant> variants;
            int flip = 0;
            for (const PluginMain main : mains)
                variants.push_back({"", [] { settle("compare.ini"); }, [main, command, &flip] {
                                        pluginMain = main;
                                        request(std::string(command) == "getini"
                                                    ? "getini compare.ini,s,key7"
                                                    : "setini compare.ini,s,key7," + std::to_string(++flip & 1));
                                    }});
            const auto times = measure(variants, c.reps);
            std::printf("| %s, %s |", command, c.label);
            for (const Stats& t : times)
                std::printf(" %s |", ms(t).c_str());
            std::printf("\n");
        }
    }
    DeleteFileA("compare.ini");
    {
        std::vector<Variant> variants;
        for (const PluginMain main : mains)
            variants.push_back({"", [] {}, [main] {
                                    pluginMain = main;
                                    request("putlog a line of the log, as a script writes one");
                                }});
        const auto times = measure(variants, 101 * scale);
        std::printf("| putlog |");
        for (const Stats& t : times)
            std::printf(" %s |", ms(t).c_str());
        std::printf("\n");
        DeleteFileA("log.log");
    }
    return 0;
}
}  // namespace

//   molu-bench.exe [--quick] [--reps N] [--only "LABEL,"] [--curve FILE] [--large]
//                  [--memory [RUNS]] [--compare DLL...]
// --only measures the requests whose label (e.g. "1000 entries, 1 section,")
// holds the text; --reps sets the rounds of each measurement.
int main(int argc, char** argv)
{
    bool quick = false;
    const char* curveFile = nullptr;
    const char* only = nullptr;
    int repsWanted = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick")
            quick = true;
        else if (std::string(argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (std::string(argv[i]) == "--reps" && i + 1 < argc)
            repsWanted = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--curve" && i + 1 < argc)
            curveFile = argv[++i];
    }
    const bool largeFiles = argc > 1 && std::string(argv[argc - 1]) == "--large";
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--compare")
            return compare(std::vector<std::string>(argv + i + 1, argv + argc), quick);
    HMODULE module = LoadLibraryA(std::getenv("MOLU_DLL") ? std::getenv("MOLU_DLL") : "MOLU.DLL");
    if (!module) {
        std::fprintf(stderr, "cannot load MOLU.DLL\n");
        return 2;
    }
    pluginMain = reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain")));
    if (curveFile)
        return curve(curveFile, quick);
    if (largeFiles)
        return large();
    if (argc > 1 && std::string(argv[1]) == "--memory")
        return memory(argc > 2 ? std::atoi(argv[2]) : 3);
    if (argc > 3 && std::string(argv[1]) == "--kill-one")
        return killOne(argv[2], std::atol(argv[3]));

    // Memory first, while the library has not allocated anything yet: what a
    // getini of 10,000 entries commits the first time (the allocator's own
    // set-up included) and on a later request.
    std::vector<std::string> memoryRows;
    {
        std::string raw = "[Section0]\r\n";
        for (int e = 0; e < 10000; ++e)
            raw += "key" + std::to_string(e) + "=value number " + std::to_string(e) + "\r\n";
        raw += "\r\n";
        writeWhole("memory.ini", raw);
        const double kb = static_cast<double>(raw.size()) / 1024;
        double before = committedPrivate();
        for (const char* which : {"first", "later"}) {
            request("getini memory.ini,Section0,key9998");
            const double after = committedPrivate();
            const double added = (after - before) / 1024;
            char text[512];
            std::snprintf(text, sizeof text,
                          "| getini memory, 10,000 entries, under Wine: private bytes committed by the %s request "
                          "| %.0f KB | file %.0f KB | %.2fx | %s | %s |",
                          which, added, kb, added / kb,
                          *which == 'f' ? "(the kept heap's first 3 MB and the runtime's first use included)" : "<= 3.00x file size",
                          *which == 'f' ? "" : (added <= 3 * kb ? "yes" : "no"));
            memoryRows.push_back(text);
            before = after;
        }
        DeleteFileA("memory.ini");
    }

    const int reps = repsWanted > 0 ? repsWanted : quick ? 9 : 81;
    // (entries, sections, text values, setini) -> median / entries
    std::map<std::tuple<int, int, bool, bool>, double> perEntry;
    for (const bool japanese : {false, true}) {
        for (const int sections : {1, 100}) {
            for (const int entries : {10, 1000, 10000}) {
                if (sections > entries)
                    continue;
                const std::string label = std::to_string(entries) + " entries, " + std::to_string(sections) +
                                          (sections == 1 ? " section" : " sections") + (japanese ? textLabel() : "");
                if (only && (label + ",").find(only) == std::string::npos)
                    continue;
                const File f = makeFile(entries, sections, japanese);
                const std::wstring wpath = widen(f.path);
                const std::string get = "getini " + f.path + "," + f.section + "," + f.key;
                char value[4096];
                std::vector<Variant> g = {
                    {"ours", nullptr, [&] { request(get); }},
                    {"floor", nullptr, [&] { floorRead(wpath); }},
                    {"GetPrivateProfileStringA, changed file", [&] { writeWhole(f.path, f.bytes); },
                     [&] { GetPrivateProfileStringA(f.section.c_str(), f.key.c_str(), "", value, sizeof value,
                                                    (".\\" + f.path).c_str()); }},
                };
                const auto gs = measure(g, reps);
                row("getini, " + label, gs[0], "floor", gs[1], 1.2, true);
                if (entries >= 1000)
                    row("getini, " + label, gs[0], "GetPrivateProfileStringA", gs[2], 0, true);
                perEntry[{entries, sections, japanese, false}] = gs[0].median / entries;

                int flip = 0;
                // The platform's call saves a file of its own: it drops the
                // last section's blank line, and on the shared file every
                // setini but the first would have rebuilt a file not in its
                // saved form.
                const std::string platform = f.path + ".platform.ini";
                writeWhole(platform, f.bytes);
                const auto settled = [&] {
                    settle(f.path);
                    settle(platform);
                };
                std::vector<Variant> s = {
                    {"ours", settled, [&] {
                         request("setini " + f.path + "," + f.section + "," + f.key + "," +
                                 ((++flip & 1) ? "changed" : "value number 1"));
                     }},
                    {"floor", settled, [&] { floorWrite(wpath, floorRead(wpath)); }},
                    {"WritePrivateProfileStringA", settled, [&] {
                         WritePrivateProfileStringA(f.section.c_str(), f.key.c_str(), (flip & 1) ? "a" : "b",
                                                    (".\\" + platform).c_str());
                     }},
                };
                const auto ss = measure(s, reps);
                row("setini, " + label, ss[0], "floor", ss[1], 1.3, true);
                perEntry[{entries, sections, japanese, true}] = ss[0].median / entries;
                if (entries >= 1000)
                    row("setini, " + label, ss[0], "WritePrivateProfileStringA", ss[2], 1.0, true);
                if (entries == 1000 && sections == 1 && !japanese) {
                    const auto settledBoth = [&] {
                        settle(f.path);
                        settle(f.path + ".lines");
                    };
                    std::vector<Variant> p = {
                        {"ours", settledBoth,
                         [&] { request("setini " + f.path + "," + f.section + "," + f.key + ",x"); }},
                        {"per-line", settledBoth, [&] { perLineSave(f.path + ".lines", f.bytes); }},
                    };
                    const auto ps = measure(p, quick ? 3 : 11);
                    row("setini, " + label, ps[1], "ours (per-line save / ours)", ps[0], 0, false);
                }
                writeWhole(f.path, f.bytes);
                DeleteFileA(f.path.c_str());
                DeleteFileA(platform.c_str());
                DeleteFileA((f.path + ".lines").c_str());
            }
        }
    }
    if (!only) {
        DeleteFileA("log.log");
        DeleteFileA("raw.log");
        std::vector<Variant> l = {
            {"ours", nullptr, [] { request("putlog a line of the log, as a script writes it"); }},
            {"raw append", nullptr, [] { rawAppend("raw.log", "a line of the log, as a script writes it\r\n"); }},
        };
        const auto ls = measure(l, reps * 5);
        row("putlog", ls[0], "raw append", ls[1], 1.2, true);
        DeleteFileA("log.log");
        DeleteFileA("raw.log");
    }
    for (const bool set : {false, true})
        for (const bool japanese : {false, true})
            for (const int sections : {1, 100}) {
                if (!perEntry.count({10000, sections, japanese, set}) || !perEntry.count({1000, sections, japanese, set}))
                    continue;
                const double growth = perEntry[{10000, sections, japanese, set}] / perEntry[{1000, sections, japanese, set}];
                char text[64];
                std::snprintf(text, sizeof text, "%.2fx", growth);
                rows.push_back({std::string(set ? "setini" : "getini") + " time per entry, 1,000 -> 10,000 entries, " +
                                    std::to_string(sections) + (sections == 1 ? " section" : " sections") +
                                    (japanese ? textLabel() : ""),
                                text, "", growth, "<= 1.20x", growth <= 1.2});
            }

    std::printf("| measurement | ours, ms median (p10-p90) | baseline, ms median (p10-p90) | ratio | target | within target |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s | %s | %s | %.2fx | %s | %s |\n", r.what.c_str(), r.ours.c_str(), r.baseline.c_str(),
                    r.ratio, r.target.c_str(), r.target.empty() ? "" : (r.met ? "yes" : "no"));
    for (const std::string& r : memoryRows)
        std::printf("%s\n", r.c_str());
    return 0;
}
