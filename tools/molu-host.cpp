// molu-host: sends requests to MOLU.DLL exactly as the host program does and
// prints each reply as "code<TAB>text"; `molu-host check FILE.ini` tells what
// a save through the plug-in would do to an INI file.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostio.h"
#include "inicheck.h"
#include "molu.h"

namespace {


// Larger than any reply the library writes (1023 bytes and a 0 byte).
constexpr std::size_t kBufferSize = 4096;

const char kUsage[] =
    "usage: molu-host [OPTIONS] [REQUEST...]\n"
    "       molu-host check FILE.ini...\n"
    "Sends each REQUEST (or, without any, each line of standard input) to\n"
    "MOLU.DLL as the host program does and prints \"code<TAB>reply\" per request.\n"
    "\"check\" tells what a setini would do to an INI file, changing nothing.\n"
    "  --dll PATH   the DLL to load (default: MOLU.DLL beside this program)\n"
    "  --ansi       read and write redirected text in the ANSI code page\n"
    "               instead of UTF-8 (a console always shows the text right)\n"
    "  --raw        like --ansi, and arguments are sent as their UTF-8 bytes\n"
    "  --version    this program's version and the DLL's\n"
    "  -h, --help, /?  this text\n"
    "Exit status: 0 when every code was 1 or 0, 1 when any was -1 or -2,\n"
    "2 when the DLL cannot be loaded, on a usage error, or for a line of\n"
    "standard input that is not in the expected encoding.\n"
    "check: 0 when a save loses nothing, 1 when it would, 2 when the file\n"
    "cannot be read.\n";

struct Options {
    std::wstring dll;
    bool defaultDll = true;
    Encoding encoding = Encoding::Utf8;
    bool raw = false;
    bool help = false;
    bool version = false;
    std::vector<std::wstring> arguments;  // requests, or "check" and files
};

std::string utf8(const std::wstring& text) { return fromWide(CP_UTF8, text); }

std::wstring moduleDirectory()
{
    std::vector<wchar_t> path(32768);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size())
        return std::wstring();
    std::wstring dir(path.data(), n);
    const std::size_t slash = dir.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
}

// The system's message for an error code, without its line break.
std::string systemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0 || !text)
        return "error " + std::to_string(error);
    std::wstring message(text, n);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return utf8(message) + " (error " + std::to_string(error) + ")";
}

// The machine field of a PE file's header: 0x14C i386, 0x8664 x86-64; 0
// when the file is not a PE image or cannot be read.
unsigned peMachine(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    unsigned char head[4096] = {};
    DWORD got = 0;
    const BOOL read = ReadFile(h, head, sizeof head, &got, nullptr);
    CloseHandle(h);
    if (!read || got < 0x40 || head[0] != 'M' || head[1] != 'Z')
        return 0;
    std::uint32_t pe;
    std::memcpy(&pe, head + 0x3C, 4);
    if (pe > got - 6 || std::memcmp(head + pe, "PE\0\0", 4) != 0)
        return 0;
    return head[pe + 4] | (head[pe + 5] << 8);
}

std::string bitsOf(unsigned machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386:
        return "32-bit";
    case IMAGE_FILE_MACHINE_AMD64:
        return "64-bit";
    default:
        return std::string();
    }
}

// What to do about a DLL that LoadLibraryW refused with `error`.
std::string loadFailure(const Options& options, DWORD error)
{
    const std::string path = utf8(options.dll);
    if (GetFileAttributesW(options.dll.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (options.defaultDll)
            return "molu-host: MOLU.DLL is not beside molu-host.exe (looked for " + path +
                   ").\nPut MOLU.DLL in the folder of molu-host.exe, or name it with --dll PATH.\n";
        return "molu-host: " + path + " not found.\n";
    }
    const std::string theirs = bitsOf(peMachine(options.dll));
    const std::string ours = sizeof(void*) == 8 ? "64-bit" : "32-bit";
    if (error == ERROR_BAD_EXE_FORMAT && !theirs.empty() && theirs != ours)
        return "molu-host: " + path + " is a " + theirs + " DLL, and this molu-host.exe is " + ours +
               ": a program loads DLLs of its own kind only.\nUse the " + theirs +
               " molu-host.exe that comes with the DLL.\n";
    return "molu-host: cannot load " + path + ": " + systemMessage(error) + "\n";
}

// Sends one request and prints its reply; returns its code.
std::int32_t send(PluginMain main, const std::string& request, Output& out)
{
    std::vector<char> buffer(kBufferSize, '\0');
    std::int32_t code = 0;
    main(0, 0, request.c_str(), &code, buffer.data());
    // One write per reply, so replies of processes sharing a pipe never mix;
    // the code and the tab are ASCII, the same in every ANSI code page.
    out.ansi(std::to_string(code) + "\t" + std::string(buffer.data(), strnlen(buffer.data(), buffer.size())) + "\n");
    return code;
}

bool readWhole(const std::wstring& path, std::string& bytes, DWORD& error)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return false;
    }
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(h, &size) != 0;
    if (ok && size.QuadPart > (1 << 30)) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        ok = false;
    }
    if (ok) {
        bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
        for (std::size_t done = 0; ok && done < bytes.size();) {
            DWORD got = 0;
            ok = ReadFile(h, &bytes[done], static_cast<DWORD>(bytes.size() - done), &got, nullptr) != 0 && got > 0;
            done += got;
        }
    }
    error = ok ? 0 : GetLastError();
    CloseHandle(h);
    return ok;
}

// check FILE...: 0 when a save of every file loses nothing.
int check(const std::vector<std::wstring>& files, Output& out, Output& err)
{
    if (files.empty()) {
        err.text(std::string("molu-host: check needs a file\n") + kUsage);
        return 2;
    }
    const std::string codePage = "code page " + std::to_string(GetACP());
    int status = 0;
    for (const std::wstring& file : files) {
        std::string bytes;
        DWORD error = 0;
        if (!readWhole(file, bytes, error)) {
            err.text("molu-host: cannot read " + utf8(file) + ": " + systemMessage(error) + "\n");
            status = 2;
            continue;
        }
        const CheckReport report = checkIni(utf8(file), bytes, codePage);
        for (const std::string& line : report.lines)
            out.text(line + "\n");
        if (!report.lossless && status == 0)
            status = 1;
    }
    return status;
}

// Reads the options; false on a usage error (already reported).
bool parseOptions(int argc, wchar_t** argv, Options& options, Output& err)
{
    options.dll = moduleDirectory() + L"MOLU.DLL";
    bool literal = false;  // after "--" every argument is a request
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (literal) {
            options.arguments.push_back(arg);
        } else if (arg == L"--") {
            literal = true;
        } else if (arg == L"/?" || arg == L"-?" || arg == L"-h" || arg == L"--help") {
            options.help = true;
        } else if (arg == L"--version") {
            options.version = true;
        } else if (arg == L"--ansi") {
            options.encoding = Encoding::Ansi;
        } else if (arg == L"--raw") {
            options.encoding = Encoding::Ansi;
            options.raw = true;
        } else if (arg == L"--dll") {
            if (++i >= argc) {
                err.text("molu-host: --dll needs a path\n");
                return false;
            }
            options.dll = argv[i];
            options.defaultDll = false;
        } else if (arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-') {
            err.text("molu-host: unknown option " + utf8(arg) + "\n" + kUsage);
            return false;
        } else {
            options.arguments.push_back(arg);
        }
    }
    return true;
}

int run(int argc, wchar_t** argv)
{
    Options options;
    Output err(STD_ERROR_HANDLE, Encoding::Utf8);
    if (!parseOptions(argc, argv, options, err))
        return 2;
    Output out(STD_OUTPUT_HANDLE, options.encoding);
    if (options.help) {
        out.text(kUsage);
        return out.good() ? 0 : 2;
    }
    if (options.version)
        out.text("molu-host " MOLU_VERSION "\n");
    if (!options.arguments.empty() && options.arguments[0] == L"check" && !options.version)
        return check(std::vector<std::wstring>(options.arguments.begin() + 1, options.arguments.end()), out, err);

    HMODULE module = LoadLibraryW(options.dll.c_str());
    if (!module) {
        err.text(loadFailure(options, GetLastError()));
        return 2;
    }
    auto main = reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain")));
    if (!main) {
        err.text("molu-host: " + utf8(options.dll) + " has no export NScrPlugInMain: it is not the plug-in\n");
        return 2;
    }
    if (options.version) {
        std::vector<char> reply(kBufferSize, '\0');
        std::int32_t code = 0;
        main(0, 0, "version", &code, reply.data());
        out.text("MOLU.DLL " + utf8(toWide(CP_ACP, reply.data())) + " (" + utf8(options.dll) + ")\n");
        return out.good() ? 0 : 2;
    }

    int status = 0;
    auto sendOne = [&](const std::string& request) {
        const std::int32_t code = send(main, request, out);
        if (code != 1 && code != 0 && status == 0)
            status = 1;
    };
    if (!options.arguments.empty()) {
        // Arguments reach a Windows program as UTF-16: they go to the DLL in
        // the ANSI code page, or with --raw as their UTF-8 bytes.
        for (const std::wstring& request : options.arguments)
            sendOne(fromWide(options.raw ? CP_UTF8 : CP_ACP, request));
    } else {
        Input in(options.encoding);
        std::string line;
        for (Input::Status s; (s = in.next(line)) != Input::kEnd;) {
            if (s == Input::kReadFailed) {
                err.text("molu-host: cannot read standard input: " + systemMessage(GetLastError()) + "\n");
                return 2;
            }
            if (s == Input::kNotInEncoding) {
                err.text("molu-host: line " + std::to_string(in.number()) +
                         " of standard input is not UTF-8 and was not sent; --ansi reads text in the ANSI "
                         "code page\n");
                status = 2;
                continue;
            }
            sendOne(line);
        }
    }
    return out.good() ? status : 2;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) {
        Output(STD_ERROR_HANDLE, Encoding::Utf8).text("molu-host: cannot read the command line\n");
        return 2;
    }
    const int status = run(argc, argv);
    LocalFree(argv);
    return status;
}
