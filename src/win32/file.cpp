// File-system operations on Win32, through the wide-character calls (the
// library runs on NT-family Windows only).
#include "../file.h"

#include <windows.h>

#include <new>
#include <vector>

#include "../charcnv.h"

namespace {

std::wstring widePath(const std::string& path)
{
    const std::u16string wide = CharCnv::utf8ToWide(path);
    return std::wstring(wide.begin(), wide.end());
}

std::string utf8Of(const std::wstring& wide)
{
    return CharCnv::wideToUtf8(std::u16string(wide.begin(), wide.end()));
}

[[noreturn]] void fail(const std::string& path, DWORD error) { throw FileException(path, error); }

// Owns a file handle.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

    // Closes the handle and fails with `error`, or with the close's own
    // error when `error` is 0: the error is read before the close can
    // change it.
    [[noreturn]] void closeAndFail(const std::string& path, DWORD error = 0)
    {
        const DWORD first = error ? error : GetLastError();
        release();
        fail(path, first);
    }
    // Closes the handle on the normal path; a failed close is a failure.
    void close(const std::string& path)
    {
        if (!release())
            fail(path, GetLastError());
    }

    // Closes the handle now; false when the close failed.
    bool release()
    {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

// Releases a buffer that the system allocated with LocalAlloc.
class LocalBuffer {
public:
    LocalBuffer() = default;
    LocalBuffer(const LocalBuffer&) = delete;
    LocalBuffer& operator=(const LocalBuffer&) = delete;
    ~LocalBuffer()
    {
        if (p_)
            LocalFree(p_);
    }
    char** out() { return &p_; }
    const char* get() const { return p_; }

private:
    char* p_ = nullptr;
};

HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    return CreateFileW(widePath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Writes all of `bytes` with one call; false when the system wrote less.
// A write that reports success with fewer bytes (Wine's, on a full disk)
// leaves the last error as it was: it is made the disk-full error here, so
// no earlier call's error is reported for it.
bool writeAll(HANDLE h, std::string_view bytes)
{
    if (bytes.size() > static_cast<std::size_t>(MAXDWORD)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return false;
    if (written != bytes.size()) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return true;
}

}  // namespace

std::string systemErrorText(std::uint32_t errorCode)
{
    LocalBuffer buffer;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                       FORMAT_MESSAGE_FROM_SYSTEM,
                                   nullptr, errorCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<char*>(buffer.out()), 0, nullptr);
    if (n == 0 || buffer.get() == nullptr)
        return std::string();
    return std::string(buffer.get(), n >= 2 ? n - 2 : n);
}

bool exists(const std::string& path)
{
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::uint32_t getAttributes(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        fail(path, GetLastError());
    return attributes;
}

void makeDir(const std::string& path)
{
    if (!CreateDirectoryW(widePath(path).c_str(), nullptr))
        fail(path, GetLastError());
}

void removeFile(const std::string& path)
{
    if (!DeleteFileW(widePath(path).c_str()))
        fail(path, GetLastError());
}

// Readers share the file with each other and with a save's delete access:
// a save is not refused for a reader, it waits for the reader to close.
std::pmr::string readFile(const std::string& path, std::pmr::memory_resource* memory)
{
    Handle file(openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid())
        fail(path, GetLastError());
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size))
        file.closeAndFail(path);
    // One ReadFile call takes a 32-bit count, and the text must fit in memory.
    if (static_cast<ULONGLONG>(size.QuadPart) > MAXDWORD)
        file.closeAndFail(path, ERROR_ARITHMETIC_OVERFLOW);
    std::pmr::string buffer(memory);
    if (static_cast<ULONGLONG>(size.QuadPart) > buffer.max_size())
        file.closeAndFail(path, ERROR_NOT_ENOUGH_MEMORY);
    const DWORD wanted = static_cast<DWORD>(size.QuadPart);
    try {
        buffer.resize(wanted);
    } catch (const std::bad_alloc&) {
        file.closeAndFail(path, ERROR_NOT_ENOUGH_MEMORY);
    }
    DWORD got = 0;
    if (!ReadFile(file.get(), &buffer[0], wanted, &got, nullptr))
        file.closeAndFail(path);
    if (got != wanted)
        file.closeAndFail(path, ERROR_HANDLE_EOF);  // shorter than its size said
    file.close(path);
    return buffer;
}

// Nobody else may write the log while a line goes in, so a failed write can
// be taken back: the file is cut to its old length and never holds part of
// a line.
void appendFile(const std::string& path, const std::string& bytes)
{
    Handle file(openFile(path, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid())
        fail(path, GetLastError());
    // Never write anywhere but at the end: a failed seek would overwrite the log.
    LARGE_INTEGER end;
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END))
        file.closeAndFail(path);
    if (!writeAll(file.get(), bytes)) {
        const DWORD error = GetLastError();
        // The write's error is the one reported, whether or not the cut works.
        if (SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN))
            SetEndOfFile(file.get());
        file.closeAndFail(path, error);
    }
    file.close(path);
}

namespace fileprim {

std::string canonicalPath(const std::string& path)
{
    const std::wstring wide = widePath(path);
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            fail(path, GetLastError());
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    // The file system ignores case: one name in any case is one file.
    std::wstring folded(full.size(), L'\0');
    if (!full.empty() &&
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, full.data(), static_cast<int>(full.size()), &folded[0],
                     static_cast<int>(folded.size())) != static_cast<int>(folded.size()))
        fail(path, GetLastError());
    return utf8Of(folded);
}

void writeNewFile(const std::string& path, std::string_view bytes, std::uint32_t attributes)
{
    Handle file(openFile(path, GENERIC_WRITE, 0, CREATE_NEW, attributes));
    if (!file.valid())
        fail(path, GetLastError());
    if (!writeAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError();
        file.release();
        removeQuietly(path);
        fail(path, error);
    }
    if (!file.release()) {
        const DWORD error = GetLastError();
        removeQuietly(path);
        fail(path, error);
    }
}

void checkReplaceable(const std::string& path)
{
    Handle probe(openFile(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!probe.valid())
        fail(path, GetLastError());
    probe.close(path);
}

void moveOver(const std::string& from, const std::string& to)
{
    if (!MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(to, GetLastError());
}

void removeQuietly(const std::string& path) { DeleteFileW(widePath(path).c_str()); }

void* lockNamed(const std::string& name, const std::string& path, unsigned waitMilliseconds)
{
    // "Local\": the session's namespace, shared by every process of the session.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + widePath(name)).c_str());
    if (!mutex)
        fail(path, GetLastError());
    switch (WaitForSingleObject(mutex, waitMilliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its owner died; what it guarded is checked by the save
        return mutex;
    case WAIT_TIMEOUT:
        CloseHandle(mutex);
        fail(path, WAIT_TIMEOUT);
    default: {
        const DWORD error = GetLastError();
        CloseHandle(mutex);
        fail(path, error);
    }
    }
}

void unlock(void* handle)
{
    ReleaseMutex(static_cast<HANDLE>(handle));
    CloseHandle(static_cast<HANDLE>(handle));
}

}  // namespace fileprim

// Opened with every sharing: a look at the start never stands in anyone's way.
std::string readStart(const std::string& path, std::size_t count)
{
    Handle file(openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return std::string();
        fail(path, error);
    }
    std::string buffer(count, '\0');
    DWORD got = 0;
    if (!ReadFile(file.get(), &buffer[0], static_cast<DWORD>(count), &got, nullptr))
        file.closeAndFail(path);
    file.close(path);
    buffer.resize(got);
    return buffer;
}
