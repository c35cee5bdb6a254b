// molu-host: sends requests to MOLU.DLL exactly as the host program does and
// prints each reply as "code<TAB>text"; `molu-host check FILE.ini` tells what
// a save through the plug-in would do to an INI file.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostio.h"
#include "inicheck.h"
#include "messages.h"
#include "molu.h"
#include "requestargs.h"

namespace {


// Larger than any reply the library writes (1023 bytes and a 0 byte).
constexpr std::size_t kBufferSize = 4096;

struct Options {
    std::wstring dll;
    bool defaultDll = true;
    Encoding encoding = Encoding::Ansi;
    bool raw = false;
    bool echo = false;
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
        return say(Msg::ErrorCode, {std::to_string(error)});
    std::wstring message(text, n);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return utf8(message) + " (" + say(Msg::ErrorCode, {std::to_string(error)}) + ")";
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
        return say(Msg::Bits32);
    case IMAGE_FILE_MACHINE_AMD64:
        return say(Msg::Bits64);
    default:
        return std::string();
    }
}

// What to do about a DLL that LoadLibraryW refused with `error`.
std::string loadFailure(const Options& options, DWORD error)
{
    const std::string path = utf8(options.dll);
    if (GetFileAttributesW(options.dll.c_str()) == INVALID_FILE_ATTRIBUTES)
        return say(options.defaultDll ? Msg::NotBeside : Msg::NotFound, {path});
    const std::string theirs = bitsOf(peMachine(options.dll));
    const std::string ours = say(sizeof(void*) == 8 ? Msg::Bits64 : Msg::Bits32);
    if (error == ERROR_BAD_EXE_FORMAT && !theirs.empty() && theirs != ours)
        // The release ships a 32-bit molu-host only: a 64-bit DLL needs no
        // other molu-host but the release's own DLL.
        return sizeof(void*) == 4 ? say(Msg::DllIs64, {path}) : say(Msg::WrongBits, {path, theirs, ours});
    return say(Msg::CannotLoad, {path, systemMessage(error)});
}

// Sends one request and prints its reply (after the request itself with
// --echo); returns its code.
std::int32_t send(PluginMain main, const std::string& request, bool echo, Output& out)
{
    std::vector<char> buffer(kBufferSize, '\0');
    std::int32_t code = 0;
    main(0, 0, request.c_str(), &code, buffer.data());
    // One write per reply, so replies of processes sharing a pipe never mix;
    // the code and the tab are ASCII, the same in every ANSI code page.
    out.ansi((echo ? "> " + request + "\n" : std::string()) + std::to_string(code) + "\t" +
             std::string(buffer.data(), strnlen(buffer.data(), buffer.size())) + "\n");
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
        err.text(say(Msg::CheckNeedsFile) + say(Msg::Usage));
        return 2;
    }
    const std::string codePage = say(Msg::CodePage, {std::to_string(GetACP())});
    int status = 0;
    for (const std::wstring& file : files) {
        std::string bytes;
        DWORD error = 0;
        if (!readWhole(file, bytes, error)) {
            err.text(say(Msg::CannotRead, {utf8(file), systemMessage(error)}));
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

// The option an argument names, as its long name ("help" for -h, /? and
// /HELP alike); empty for a request. Options begin with "-" or "/", and
// requests never do.
std::wstring optionName(const std::wstring& arg)
{
    if (arg.empty() || (arg[0] != L'-' && arg[0] != L'/'))
        return std::wstring();
    std::wstring name = arg.substr(arg.compare(0, 2, L"--") == 0 ? 2 : 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; });
    if (name == L"?" || name == L"h")
        return L"help";
    if (name == L"v")
        return L"version";
    return name.empty() ? arg : name;
}

const wchar_t* const kOptions[] = {L"help", L"version", L"utf8", L"ansi", L"raw", L"echo", L"dll"};

// Edits (insertions, deletions, substitutions) from one word to another.
std::size_t distance(const std::wstring& a, const std::wstring& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The message for an option we do not have, with the nearest one we have.
std::string unknownOption(const std::wstring& arg, const std::wstring& name)
{
    std::string text = say(Msg::UnknownOption, {utf8(arg)});
    for (const wchar_t* option : kOptions)
        if (distance(name, option) <= 2 && std::wstring(option).size() > 2) {
            text += say(Msg::DidYouMean, {"--" + utf8(option)});
            break;
        }
    return text + say(Msg::OptionsHint);
}

// Reads the options; false on a usage error (already reported).
bool parseOptions(int argc, wchar_t** argv, Options& options, Output& err)
{
    options.dll = moduleDirectory() + L"MOLU.DLL";
    bool literal = false;  // after "--" every argument is a request
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const std::wstring name = literal ? std::wstring() : optionName(arg);
        if (name.empty()) {
            options.arguments.push_back(arg);
        } else if (arg == L"--") {
            literal = true;
        } else if (name == L"help") {
            options.help = true;
        } else if (name == L"version") {
            options.version = true;
        } else if (name == L"utf8") {
            options.encoding = Encoding::Utf8;
            options.raw = false;
        } else if (name == L"ansi") {
            options.encoding = Encoding::Ansi;
        } else if (name == L"raw") {
            options.encoding = Encoding::Ansi;
            options.raw = true;
        } else if (name == L"echo") {
            options.echo = true;
        } else if (name == L"dll") {
            if (++i >= argc) {
                err.text(say(Msg::DllNeedsPath));
                return false;
            }
            options.dll = argv[i];
            options.defaultDll = false;
        } else {
            err.text(unknownOption(arg, name));
            return false;
        }
    }
    return true;
}

std::string usage() { return say(Msg::Usage) + requestsHelp() + say(Msg::UsageOptions); }

// The release in the version resource of a loaded module's file, "0.20.1";
// empty when it has none.
std::string releaseOf(HMODULE module)
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD got = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0)
            return std::string();
        if (got < path.size())
            break;
        path.resize(path.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
    std::vector<unsigned char> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(path.data(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || length < sizeof *info)
        return std::string();
    std::string release = std::to_string(HIWORD(info->dwProductVersionMS)) + "." +
                          std::to_string(LOWORD(info->dwProductVersionMS)) + "." +
                          std::to_string(HIWORD(info->dwProductVersionLS));
    if (LOWORD(info->dwProductVersionLS) != 0)
        release += "." + std::to_string(LOWORD(info->dwProductVersionLS));
    return release;
}

// The language of our own messages: Japanese for a Japanese user interface
// or a Japanese ANSI code page, English otherwise.
bool userReadsJapanese()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE || GetACP() == 932;
}

// Whether an argument asks for UTF-8, so that even a usage error before it
// is written the way the caller reads.
Encoding encodingAsked(int argc, wchar_t** argv)
{
    Encoding encoding = Encoding::Ansi;
    for (int i = 1; i < argc && std::wstring(argv[i]) != L"--"; ++i) {
        const std::wstring name = optionName(argv[i]);
        if (name == L"utf8")
            encoding = Encoding::Utf8;
        else if (name == L"ansi" || name == L"raw")
            encoding = Encoding::Ansi;
        else if (name == L"dll")
            ++i;
    }
    return encoding;
}

int run(int argc, wchar_t** argv)
{
    Options options;
    Output err(STD_ERROR_HANDLE, encodingAsked(argc, argv));
    if (!parseOptions(argc, argv, options, err))
        return 2;
    Output out(STD_OUTPUT_HANDLE, options.encoding);
    if (options.help) {
        out.text(usage());
        return out.good() ? 0 : 2;
    }
    if (options.version)
        out.text("molu-host " MOLU_VERSION "\n");
    const bool checking = !options.arguments.empty() && options.arguments[0] == L"check";
    if (checking && !options.version)
        return check(std::vector<std::wstring>(options.arguments.begin() + 1, options.arguments.end()), out, err);
    std::vector<std::string> arguments;
    for (const std::wstring& argument : options.arguments)
        arguments.push_back(utf8(argument));
    const Requests requests = checking ? Requests() : requestsOf(arguments);
    if (requests.problem.kind != ArgumentProblem::none) {
        err.text(problemText(requests.problem));
        return 2;
    }

    HMODULE module = LoadLibraryW(options.dll.c_str());
    if (!module) {
        err.text(loadFailure(options, GetLastError()));
        return 2;
    }
    auto main = reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain")));
    if (!main) {
        err.text(say(Msg::NoExport, {utf8(options.dll)}));
        return 2;
    }
    if (options.version) {
        std::vector<char> reply(kBufferSize, '\0');
        std::int32_t code = 0;
        main(0, 0, "version", &code, reply.data());
        const std::string release = releaseOf(module);
        out.text(say(release.empty() ? Msg::DllProtocol : Msg::DllVersion,
                     {release, utf8(toWide(CP_ACP, reply.data())), utf8(options.dll)}));
        return out.good() ? 0 : 2;
    }

    int status = 0;
    auto sendOne = [&](const std::string& request) {
        const std::int32_t code = send(main, request, options.echo, out);
        if (code != 1 && code != 0 && status == 0)
            status = 1;
    };
    if (!options.arguments.empty()) {
        // Arguments reach a Windows program as UTF-16: they go to the DLL in
        // the ANSI code page, or with --raw as their UTF-8 bytes.
        for (const std::string& request : requests.requests)
            sendOne(options.raw ? request : fromWide(CP_ACP, toWide(CP_UTF8, request)));
    } else {
        Input in(options.encoding);
        if (in.console()) {
            err.text(say(Msg::ConsolePrompt));
            in.onConsoleRead([&err] { err.text("> "); });
        }
        bool toldUtf8 = false;
        std::string line;
        for (Input::Status s; (s = in.next(line)) != Input::kEnd;) {
            if (s == Input::kReadFailed) {
                err.text(say(Msg::CannotReadStdin, {systemMessage(GetLastError())}));
                return 2;
            }
            if (s == Input::kNotInEncoding) {
                err.text(say(Msg::LineNotUtf8, {std::to_string(in.number())}));
                status = 2;
                continue;
            }
            if (s == Input::kUtf8NotAnsi && !toldUtf8) {
                err.text(say(Msg::LineUtf8NotAnsi, {std::to_string(in.number()), std::to_string(GetACP())}));
                toldUtf8 = true;
            }
            // What is typed at a console is answered; a redirected line that
            // is not sent is a failure, as one in another encoding is.
            const std::string mistake =
                mistakeText(lineMistake(utf8(toWide(CP_ACP, line))), in.console(),
                            in.console() ? "molu-host: " : say(Msg::LineNotSent, {std::to_string(in.number())}));
            if (!mistake.empty()) {
                err.text(mistake);
                if (!in.console())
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
    setJapanese(userReadsJapanese());
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) {
        Output(STD_ERROR_HANDLE, Encoding::Ansi).text(say(Msg::NoCommandLine, {systemMessage(GetLastError())}));
        return 2;
    }
    const int status = run(argc, argv);
    LocalFree(argv);
    return status;
}
