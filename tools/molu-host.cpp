// molu-host: sends requests to MOLU.DLL exactly as the host program does and
// prints each reply as "code<TAB>text".
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using PluginMain = std::int32_t (*)(std::int32_t, std::int32_t, const char*, std::int32_t*, char*);

// Larger than any reply the library writes (1023 bytes and a 0 byte).
constexpr std::size_t kBufferSize = 4096;

const char kUsage[] =
    "usage: molu-host [--dll PATH] [--raw] [REQUEST...]\n"
    "Sends each REQUEST (or, without any, each line of standard input) to\n"
    "MOLU.DLL as the host program does and prints \"code<TAB>reply\" per request.\n"
    "  --dll PATH  the DLL to load (default: MOLU.DLL beside this program)\n"
    "  --raw       pass requests and print replies as bytes, without converting\n"
    "              between UTF-8 and the system's ANSI code page\n"
    "Exit status: 0 when every code was 1 or 0, 1 when any was -1 or -2,\n"
    "2 when the DLL or its export cannot be loaded, or on a usage error.\n";

std::string fromWide(UINT codePage, const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr,
                            nullptr);
    return out;
}

std::wstring toWide(UINT codePage, const std::string& bytes)
{
    if (bytes.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
    return out;
}

std::wstring moduleDirectory()
{
    std::vector<wchar_t> path(32768);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring dir(path.data(), n);
    const std::size_t slash = dir.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
}

void writeOut(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// Sends one request; returns its code.
std::int32_t send(PluginMain main, const std::string& request, bool raw)
{
    std::vector<char> buffer(kBufferSize, '\0');
    std::int32_t code = 0;
    main(0, 0, request.c_str(), &code, buffer.data());
    const std::string reply(buffer.data(), strnlen(buffer.data(), buffer.size()));
    writeOut(std::to_string(code) + "\t" + (raw ? reply : fromWide(CP_UTF8, toWide(CP_ACP, reply))) + "\n");
    std::fflush(stdout);
    return code;
}

}  // namespace

int main()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);

    int argc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!wargv) {
        std::fputs("molu-host: cannot read the command line\n", stderr);
        return 2;
    }
    std::wstring dll = moduleDirectory() + L"MOLU.DLL";
    bool raw = false;
    std::vector<std::wstring> requests;
    int i = 1;
    for (; i < argc; ++i) {
        const std::wstring arg = wargv[i];
        if (arg == L"--help" || arg == L"-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == L"--raw") {
            raw = true;
        } else if (arg == L"--dll") {
            if (++i >= argc) {
                std::fputs("molu-host: --dll needs a path\n", stderr);
                return 2;
            }
            dll = wargv[i];
        } else if (arg == L"--") {
            ++i;
            break;
        } else if (arg.size() > 2 && arg.compare(0, 2, L"--") == 0) {
            std::fprintf(stderr, "molu-host: unknown option %s\n%s", fromWide(CP_UTF8, arg).c_str(), kUsage);
            return 2;
        } else {
            break;
        }
    }
    for (; i < argc; ++i)
        requests.push_back(wargv[i]);
    LocalFree(wargv);

    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) {
        std::fprintf(stderr, "molu-host: cannot load %s (error %lu)\n", fromWide(CP_UTF8, dll).c_str(),
                     GetLastError());
        return 2;
    }
    auto main = reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain")));
    if (!main) {
        std::fprintf(stderr, "molu-host: %s has no export NScrPlugInMain\n", fromWide(CP_UTF8, dll).c_str());
        return 2;
    }

    bool anyRefused = false;
    auto run = [&](const std::string& request) {
        const std::int32_t code = send(main, request, raw);
        anyRefused = anyRefused || (code != 1 && code != 0);
    };
    if (!requests.empty()) {
        // Arguments reach a Windows program as UTF-16: --raw passes their
        // UTF-8 bytes unconverted, otherwise they go in the ANSI code page.
        for (const std::wstring& request : requests)
            run(fromWide(raw ? CP_UTF8 : CP_ACP, request));
    } else {
        std::string line;
        int c;
        bool pending = false;
        while ((c = std::fgetc(stdin)) != EOF) {
            pending = true;
            if (c != '\n') {
                line.push_back(static_cast<char>(c));
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            run(raw ? line : fromWide(CP_ACP, toWide(CP_UTF8, line)));
            line.clear();
            pending = false;
        }
        if (pending)
            run(raw ? line : fromWide(CP_ACP, toWide(CP_UTF8, line)));
    }
    return anyRefused ? 1 : 0;
}
