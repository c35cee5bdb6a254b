// Prints the version resource of each file named, as Explorer reads it
// through GetFileVersionInfoW: the fixed versions and file type, then every
// string of every language block listed under Translation. UTF-8 output.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts a null-terminated wide string in two calls: the first measures, the second writes.
std::string utf8(const wchar_t* text)
{
    // A source length of -1 counts the terminating null, so an empty string gives 1 and a failure
    // 0; both return an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    // The buffer has room for the null that the second call writes: L"abc" gives n = 4, and
    // pop_back leaves 3 bytes.
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::string dotted(DWORD high, DWORD low)
{
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
           "." + std::to_string(LOWORD(low));
}

const wchar_t* const kNames[] = {L"CompanyName",      L"FileDescription", L"FileVersion", L"InternalName",
                                 L"LegalCopyright",   L"OriginalFilename", L"ProductName", L"ProductVersion"};

// False when the resource or its fixed part cannot be read; a missing string is printed as such
// and does not count.
bool show(const wchar_t* path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) {
        std::printf("no version resource (error %lu)\n", GetLastError());
        return false;
    }
    // Must outlive the pointers below: VerQueryValueW returns addresses inside this buffer.
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data())) {
        std::printf("GetFileVersionInfoW failed (error %lu)\n", GetLastError());
        return false;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        std::printf("no fixed file information\n");
        return false;
    }
    std::printf("file %s product %s type %s\n", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS).c_str(),
                dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS).c_str(),
                fixed->dwFileType == VFT_DLL ? "dll" : fixed->dwFileType == VFT_APP ? "app" : "other");
    WORD* translations = nullptr;
    // A file without the table still passes: length 0 keeps the loop from running.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length))
        length = 0;
    // The table holds pairs of language and code page, and length is in bytes: 8 bytes are 4
    // words, so i takes 0 and 2.
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
        wchar_t block[64];
        swprintf(block, 64, L"%04x%04x", translations[i], translations[i + 1]);
        for (const wchar_t* name : kNames) {
            const std::wstring query = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
            wchar_t* value = nullptr;
            UINT chars = 0;
            const bool found = VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars);
            std::printf("%s %s=%s\n", utf8(block).c_str(), utf8(name).c_str(),
                        found && value ? utf8(value).c_str() : "(missing)");
        }
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    bool ok = true;
    // show stands before && so that a failed file does not keep the later ones from being printed.
    for (int i = 1; i < argc; ++i)
        ok = show(argv[i]) && ok;
    return ok ? 0 : 1;
}
