/*
 * Loads the DLL once, before the tests run, and keeps its export in one pointer that the call
 * helpers go through. The text helpers turn UTF-8 literals into the ANSI bytes of requests and
 * replies, so expected values follow the machine's code page. The pointer is null until main has
 * set it, so the helpers are of use only inside tests.
 */
#include "harness.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

PluginMain pluginMain = nullptr;

std::wstring wide(UINT codePage, const std::string& bytes)
{
    // The system call fails for a length of 0, so empty input returns before it.
    if (bytes.empty())
        return std::wstring();
    // The first call only counts the characters; the second fills a string of that size.
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
    return out;
}

std::string narrow(UINT codePage, const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

Reply call(const std::string& parameter) { return callEntry(pluginMain, parameter.c_str()); }
Reply callNull() { return callEntry(pluginMain, nullptr); }
PluginMain entryPoint() { return pluginMain; }

std::string ansi(const std::string& utf8) { return narrow(CP_ACP, wide(CP_UTF8, utf8)); }

// Only the prefix is converted here: path must already be in ANSI bytes, as the system's message
// is.
std::string failureReply(const std::string& path, unsigned long errorCode)
{
    return ansi("例外:") + path + ": " + systemMessage(errorCode);
}

bool japaneseCodePage() { return GetACP() == 932; }

Reply callWhileHeld(const wchar_t* path, const std::string& request)
{
    // Share mode 0 makes other opens for reading or writing fail until CloseHandle. If this open
    // fails, the test is marked as failed but the request still runs.
    HANDLE held = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        ADD_FAILURE() << "cannot hold the file open (error " << GetLastError() << ")";
    const Reply reply = call(request);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return reply;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // MOLU.DLL sits one level above this program (build/win64/tests).
    std::vector<wchar_t> self(32768);
    GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::filesystem::path dll = std::filesystem::path(self.data()).parent_path().parent_path() / "MOLU.DLL";
    if (const char* override = std::getenv("MOLU_DLL"))
        dll = override;
    HMODULE module = LoadLibraryW(dll.wstring().c_str());
    if (!module) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", dll.string().c_str(), GetLastError());
        // 2 keeps a failed start apart from the 1 that RUN_ALL_TESTS returns for failing tests.
        return 2;
    }
    pluginMain = reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain")));
    if (!pluginMain) {
        std::fprintf(stderr, "no NScrPlugInMain in %s\n", dll.string().c_str());
        return 2;
    }
    std::printf("code page %u\n", GetACP());
    return RUN_ALL_TESTS();
}
