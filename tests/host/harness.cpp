#include "harness.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

using PluginMain = std::int32_t (*)(std::int32_t, std::int32_t, const char*, std::int32_t*, char*);

PluginMain pluginMain = nullptr;

constexpr std::size_t kBufferSize = 8192;
constexpr char kSentinel = '\xCC';
constexpr std::int32_t kCodeSentinel = 0x5A5A5A5A;

Reply invoke(const char* parameter)
{
    std::vector<char> buffer(kBufferSize, kSentinel);
    std::int32_t code = kCodeSentinel;
    EXPECT_EQ(pluginMain(0x11111111, 0x22222222, parameter, &code, buffer.data()), 0);
    const std::size_t n = strnlen(buffer.data(), buffer.size());
    EXPECT_LE(n, 1023u) << "reply longer than the cap";
    for (std::size_t i = n + 1; i < buffer.size(); ++i)
        if (buffer[i] != kSentinel) {
            ADD_FAILURE() << "byte " << i << " written after the reply's 0 byte at " << n;
            break;
        }
    EXPECT_NE(code, kCodeSentinel) << "code cell not written";
    return {code, std::string(buffer.data(), std::min(n, buffer.size()))};
}

std::wstring wide(UINT codePage, const std::string& bytes)
{
    if (bytes.empty())
        return std::wstring();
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

Reply call(const std::string& parameter) { return invoke(parameter.c_str()); }
Reply callNull() { return invoke(nullptr); }

std::string ansi(const std::string& utf8) { return narrow(CP_ACP, wide(CP_UTF8, utf8)); }

std::string systemMessage(unsigned long errorCode)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                       FORMAT_MESSAGE_FROM_SYSTEM,
                                   nullptr, errorCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n >= 2 ? std::string(text, n - 2) : std::string(text ? text : "", n);
    if (text)
        LocalFree(text);
    return out;
}

std::string failureReply(const std::string& path, unsigned long errorCode)
{
    return ansi("例外:") + path + ": " + systemMessage(errorCode);
}

bool japaneseCodePage() { return GetACP() == 932; }
bool ansiCallFamily() { return (GetVersion() & 0x80000000u) != 0; }

Reply callWhileHeld(const wchar_t* path, const std::string& request)
{
    HANDLE held = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE)
        ADD_FAILURE() << "cannot hold the file open (error " << GetLastError() << ")";
    const Reply reply = call(request);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return reply;
}

void HostTest::SetUp()
{
    const std::string name = currentTestFileName();
    previous_ = std::filesystem::current_path();
    // Process id and tick count: a name no earlier run has left behind.
    dir_ = std::filesystem::temp_directory_path() /
           ("molu-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + "-" +
            name);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
}

void HostTest::TearDown()
{
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    // Trees deeper than MAX_PATH stay; tests/run-wine.sh removes them.
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> HostTest::entries() const { return sortedEntries(dir_); }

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
        return 2;
    }
    pluginMain = reinterpret_cast<PluginMain>(reinterpret_cast<void*>(GetProcAddress(module, "NScrPlugInMain")));
    if (!pluginMain) {
        std::fprintf(stderr, "no NScrPlugInMain in %s\n", dll.string().c_str());
        return 2;
    }
    std::printf("code page %u, %s calls\n", GetACP(), ansiCallFamily() ? "ANSI" : "wide");
    return RUN_ALL_TESTS();
}
