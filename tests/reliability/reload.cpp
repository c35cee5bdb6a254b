// A host that loads MOLU.DLL for every call: LoadLibrary, a setini and a
// request that fails with -2, FreeLibrary, CYCLES times in one process.
// Prints the next free TLS index and the committed private memory before
// the first load, after the first cycle and after the last, and exits
// non-zero when a slot was kept per cycle or memory grew by LIMIT_KB or more.
//   molu-reload.exe DLL CYCLES LIMIT_KB
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "molu.h"

namespace {


// The index TlsAlloc would hand out now.
DWORD nextTlsIndex()
{
    const DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) {
        std::fprintf(stderr, "TlsAlloc failed: no free TLS index (error %lu)\n", GetLastError());
        std::exit(1);
    }
    if (!TlsFree(index)) {
        std::fprintf(stderr, "TlsFree failed (error %lu)\n", GetLastError());
        std::exit(1);
    }
    return index;
}

// Committed private memory: every committed page that belongs to this
// process alone (heaps, stacks, TLS blocks, the modules' written pages).
// Walked with VirtualQuery, which every Windows and Wine answers.
SIZE_T privateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* p = nullptr; VirtualQuery(p, &info, sizeof info) == sizeof info;) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return total;
}

struct Sample {
    DWORD tls;
    SIZE_T memory;
};

Sample sample() { return {nextTlsIndex(), privateBytes()}; }

void print(const char* when, const Sample& s)
{
    std::printf("%-22s next TLS index %lu, private memory %llu KB\n", when, s.tls,
                static_cast<unsigned long long>(s.memory / 1024));
}

// One cycle; false (with the reason on stderr) when anything went wrong.
bool cycle(const wchar_t* dll, long n)
{
    const HMODULE module = LoadLibraryW(dll);
    if (!module) {
        std::fprintf(stderr, "cycle %ld: LoadLibrary failed (error %lu)\n", n, GetLastError());
        return false;
    }
    const auto entry = reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain")));
    bool ok = entry != nullptr;
    if (ok) {
        // A -2 reply: the directory of the file does not exist.
        const struct {
            const char* parameter;
            std::int32_t code;
        } requests[] = {{"setini reload.ini,cycle,n,1", 1}, {"setini no-such-dir\\x.ini,s,k,v", -2}};
        for (const auto& r : requests) {
            std::int32_t code = 0;
            char text[1024] = "";
            entry(0, 0, r.parameter, &code, text);
            if (code != r.code) {
                std::fprintf(stderr, "cycle %ld: \"%s\" replied %d %s\n", n, r.parameter, code, text);
                ok = false;
            }
        }
    } else {
        std::fprintf(stderr, "cycle %ld: no NScrPlugInMain\n", n);
    }
    if (!FreeLibrary(module)) {
        std::fprintf(stderr, "cycle %ld: FreeLibrary failed (error %lu)\n", n, GetLastError());
        return false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: molu-reload DLL CYCLES LIMIT_KB\n", stderr);
        return 2;
    }
    wchar_t dll[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, argv[1], -1, dll, MAX_PATH)) {
        std::fprintf(stderr, "bad DLL path (error %lu)\n", GetLastError());
        return 2;
    }
    const long cycles = std::atol(argv[2]);
    const long long limitKb = std::atoll(argv[3]);

    const Sample before = sample();
    print("before the first load", before);
    if (!cycle(dll, 1))
        return 1;
    const Sample first = sample();
    print("after cycle 1", first);
    for (long n = 2; n <= cycles; ++n) {
        if (!cycle(dll, n))
            return 1;
        if (n % 1000 == 0) {
            std::printf("%ld cycles survived\n", n);
            std::fflush(stdout);
        }
    }
    const Sample last = sample();
    print("after the last cycle", last);
    const long long grownKb = (static_cast<long long>(last.memory) - static_cast<long long>(first.memory)) / 1024;
    std::printf("%ld cycles; TLS index %lu -> %lu; private memory grew %lld KB after the first cycle\n", cycles,
                first.tls, last.tls, grownKb);
    bool pass = true;
    if (last.tls != first.tls) {
        std::printf("FAIL: %ld TLS slots kept\n", static_cast<long>(last.tls) - static_cast<long>(first.tls));
        pass = false;
    }
    if (grownKb >= limitKb) {
        std::printf("FAIL: memory grew by %lld KB (limit %lld KB)\n", grownKb, limitKb);
        pass = false;
    }
    return pass ? 0 : 1;
}
