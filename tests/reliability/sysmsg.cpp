// Prints the system's message for each error code given, in UTF-8, one per
// line, as the library quotes it (without the trailing line break).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        char* text = nullptr;
        const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                           FORMAT_MESSAGE_FROM_SYSTEM,
                                       nullptr, std::strtoul(argv[i], nullptr, 10),
                                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text),
                                       0, nullptr);
        const std::string ansi = n >= 2 ? std::string(text, n - 2) : std::string();
        if (text)
            LocalFree(text);
        wchar_t wide[1024];
        const int w = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide, 1024);
        char utf8[4096];
        const int u = WideCharToMultiByte(CP_UTF8, 0, wide, w, utf8, sizeof utf8, nullptr, nullptr);
        std::fwrite(utf8, 1, static_cast<std::size_t>(u), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
