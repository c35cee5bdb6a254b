// File-system operations on Win32, through the wide-character calls (the
// library runs on NT-family Windows only).
#include "../file.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "../charcnv.h"
#include "../faults.h"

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

// The error that the failed call set, or `fallback` where it set none. The
// caller clears the last error before the call, so that no earlier call's
// error is ever reported for it.
DWORD errorOr(DWORD fallback)
{
    const DWORD error = GetLastError();
    return error ? error : fallback;
}

[[noreturn]] void failLast(const std::string& path, DWORD fallback) { fail(path, errorOr(fallback)); }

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

    // Closes the handle and fails with `error`.
    [[noreturn]] void closeAndFail(const std::string& path, DWORD error)
    {
        release();
        fail(path, error);
    }
    // Closes the handle and fails with the last call's error (`fallback`
    // where it set none), read before the close can change it.
    [[noreturn]] void closeAndFailLast(const std::string& path, DWORD fallback)
    {
        closeAndFail(path, errorOr(fallback));
    }
    // Closes the handle on the normal path; a failed close is a failure.
    void close(const std::string& path)
    {
        SetLastError(0);
        if (!release())
            failLast(path, ERROR_INVALID_HANDLE);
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

// Every sharing: a handle that a killed request leaves open stops no other.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The last error is cleared first: a failure reports its own error or none.
HANDLE openFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    const std::wstring wide = widePath(path);
    SetLastError(0);
    return CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

HANDLE handleOf(void* file) { return static_cast<HANDLE>(file); }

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
    SetLastError(0);
    const std::size_t writable = faults::writable(bytes.size());
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(writable), &written, nullptr)) {
        if (!GetLastError())
            SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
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
    return !faults::injected(__func__) && GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::uint32_t getAttributes(const std::string& path)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    const std::wstring wide = widePath(path);
    SetLastError(0);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        failLast(path, ERROR_INVALID_NAME);
    return attributes;
}

void makeDir(const std::string& path)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    const std::wstring wide = widePath(path);
    SetLastError(0);
    if (!CreateDirectoryW(wide.c_str(), nullptr))
        failLast(path, ERROR_INVALID_NAME);
}

void removeFile(const std::string& path)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    const std::wstring wide = widePath(path);
    SetLastError(0);
    if (!DeleteFileW(wide.c_str()))
        failLast(path, ERROR_INVALID_NAME);
}

// Readers share the file with everyone, so a reader that was killed with the
// file open stops no writer: a save waits for a reader to close, and moves
// aside a file that stays open. A save's read asks for deletion too, which is
// what a rename over the file needs: an open that another process's sharing
// refuses tells the save's refusal without a second open before the rename.
std::pmr::string readFile(const std::string& path, std::pmr::memory_resource* memory, std::uint32_t* replaceBlocked)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    constexpr DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (replaceBlocked) {
        *replaceBlocked = 0;
        opened = openFile(path, GENERIC_READ | DELETE, kShareAll, OPEN_EXISTING, flags);
        if (opened == INVALID_HANDLE_VALUE) {
            const DWORD error = errorOr(ERROR_INVALID_NAME);
            if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
                fail(path, error);
            *replaceBlocked = error;  // the file is read all the same, as a getini would
        }
    }
    if (opened == INVALID_HANDLE_VALUE)
        opened = openFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING, flags);
    Handle file(opened);
    if (!file.valid())
        failLast(path, ERROR_INVALID_NAME);
    LARGE_INTEGER size;
    SetLastError(0);
    if (!GetFileSizeEx(file.get(), &size))
        file.closeAndFailLast(path, ERROR_READ_FAULT);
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
    SetLastError(0);
    if (!ReadFile(file.get(), &buffer[0], wanted, &got, nullptr))
        file.closeAndFailLast(path, ERROR_READ_FAULT);
    if (got != wanted)
        file.closeAndFail(path, ERROR_HANDLE_EOF);  // shorter than its size said
    file.close(path);
    return buffer;
}

// The caller holds the file's lock, so nobody else appends meanwhile and a
// failed write can be taken back: the file is cut to its old length and
// never holds part of a line. The handle shares everything, so one that a
// killed appender left open stops nobody. One open both reads the start and
// appends.
namespace {

// The length that a log whose last appender died part-way is cut back to:
// just after its last line end, read a piece at a time from its end, or the
// length of its mark when it has none.
std::uint64_t lastLineCut(Handle& file, const std::string& path, std::string_view start, std::uint64_t size)
{
    bool utf16 = false;
    const std::uint64_t floor = logTextStart(start, utf16);
    constexpr std::uint64_t kPiece = 4096;
    char piece[kPiece + 1];
    for (std::uint64_t pos = size; pos > floor;) {
        const std::uint64_t n = pos - floor < kPiece ? pos - floor : kPiece;
        pos -= n;
        // One byte more where there is one: the second byte of an LF unit.
        const DWORD wanted = static_cast<DWORD>(n + (pos + n < size ? 1 : 0));
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(pos);
        DWORD got = 0;
        SetLastError(0);
        if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) || !ReadFile(file.get(), piece, wanted, &got, nullptr))
            file.closeAndFailLast(path, ERROR_READ_FAULT);
        const std::size_t after = afterLastLineEnd(std::string_view(piece, got), pos, utf16);
        if (after != std::string_view::npos)
            return pos + after;
    }
    return floor;
}

}  // namespace

void appendFile(const std::string& path, const std::function<std::string(std::string_view start)>& bytesFor,
                bool cutToLastLine)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    Handle file(openFile(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid())
        failLast(path, ERROR_INVALID_NAME);
    char start[kMarkBytes];
    DWORD got = 0;
    SetLastError(0);
    if (!ReadFile(file.get(), start, static_cast<DWORD>(kMarkBytes), &got, nullptr))
        file.closeAndFailLast(path, ERROR_READ_FAULT);
    const std::string bytes = bytesFor(std::string_view(start, got));
    // Never write anywhere but at the end: a failed seek would overwrite the log.
    LARGE_INTEGER end;
    SetLastError(0);
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END))
        file.closeAndFailLast(path, ERROR_SEEK);
    // An append marks the log with the system attribute while it writes: a
    // kill inside the write leaves the mark, which the next append finds and
    // cuts the part line for. The lock does not always tell: a mutex whose
    // owner died with nobody waiting for it is gone, and the next one is new.
    // (The system attribute is one that Wine keeps.)
    FILE_BASIC_INFO info{};
    SetLastError(0);
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &info, sizeof info))
        file.closeAndFailLast(path, ERROR_READ_FAULT);
    const DWORD attributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM);
    if (cutToLastLine || (info.FileAttributes & FILE_ATTRIBUTE_SYSTEM)) {
        const std::uint64_t cut = lastLineCut(file, path, std::string_view(start, got), static_cast<std::uint64_t>(end.QuadPart));
        end.QuadPart = static_cast<LONGLONG>(cut);
        SetLastError(0);
        if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get()))
            file.closeAndFailLast(path, ERROR_WRITE_FAULT);
    }
    const auto mark = [&](DWORD value) {
        FILE_BASIC_INFO set{};  // times of 0: left as they are
        set.FileAttributes = value ? value : FILE_ATTRIBUTE_NORMAL;
        SetLastError(0);
        return SetFileInformationByHandle(file.get(), FileBasicInfo, &set, sizeof set) != 0;
    };
    if (!mark(attributes | FILE_ATTRIBUTE_SYSTEM))
        file.closeAndFailLast(path, ERROR_WRITE_FAULT);
    if (!writeAll(file.get(), bytes)) {
        const DWORD error = GetLastError();
        // The write's error is the one reported, whether or not the cut works;
        // the mark stays where the cut fails, for the next append.
        if (SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()))
            mark(attributes);
        file.closeAndFail(path, error);
    }
    // The line is whole: a mark left by a failure here makes the next append
    // look for a part line, and find none.
    mark(attributes);
    file.close(path);
}

namespace fileprim {

namespace {

// The full path of a name, as the system makes a relative path absolute.
std::wstring fullPathOf(const std::wstring& wide, const std::string& path)
{
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        SetLastError(0);
        const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            failLast(path, ERROR_INVALID_NAME);  // a name of spaces fails without an error
        if (n < full.size())
            return std::wstring(full.data(), n);
        full.resize(n);
    }
}

// The path the system resolves an existing entry to, through short names,
// links and junctions, without the "\\?\" that it begins with; false when
// there is no such entry or the system cannot tell. The entry is opened for
// no access at all, which no other holder's sharing refuses.
bool finalPathOf(const std::wstring& wide, std::wstring& out)
{
    Handle entry(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid())
        return false;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(entry.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return false;
        if (n < buffer.size()) {
            out.assign(buffer.data(), n);
            break;
        }
        buffer.resize(n + 1);
    }
    // "\\?\C:\..." is "C:\...", and "\\?\UNC\server\..." is "\\server\...", where
    // the short form is within the system's limit of a path's length.
    if (out.size() < MAX_PATH && out.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        out = L"\\" + out.substr(7);
    else if (out.size() < MAX_PATH + 4 && out.compare(0, 4, L"\\\\?\\") == 0)
        out = out.substr(4);
    return true;
}

}  // namespace

ResolvedPath resolvePath(const std::string& path)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    const std::wstring wide = widePath(path);
    const std::wstring full = fullPathOf(wide, path);
    ResolvedPath resolved;
    std::wstring final;
    if (finalPathOf(wide, final)) {
        // A name of the file other than its own, resolved: a save writes the file it names.
        if (CompareStringOrdinal(final.c_str(), static_cast<int>(final.size()), full.c_str(),
                                 static_cast<int>(full.size()), TRUE) != CSTR_EQUAL)
            resolved.target = utf8Of(final);
    } else {
        // A file not there yet: its folder, resolved, and its own name.
        const std::size_t slash = full.find_last_of(L"\\/");
        std::wstring folder;
        if (slash != std::wstring::npos && finalPathOf(full.substr(0, slash + 1), folder))
            final = folder + (folder.empty() || folder.back() == L'\\' ? L"" : L"\\") + full.substr(slash + 1);
        else
            final = full;
    }
    // The file system ignores case: one name in any case is one file.
    std::wstring folded(final.size(), L'\0');
    SetLastError(0);
    if (!final.empty() && LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, final.data(), static_cast<int>(final.size()),
                                       &folded[0], static_cast<int>(folded.size())) != static_cast<int>(folded.size()))
        failLast(path, ERROR_INVALID_NAME);
    resolved.canonical = utf8Of(folded);
    return resolved;
}

FileLook lookAt(const std::string& path)
{
    FileLook look;
    if ((look.error = faults::injected(__func__)) != 0)
        return look;
    const std::wstring wide = widePath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    SetLastError(0);
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        look.error = errorOr(ERROR_INVALID_NAME);
        return look;
    }
    look.attributes = data.dwFileAttributes;
    look.stamp.exists = true;
    look.stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    look.stamp.writeTime =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return look;
}

std::uint64_t now()
{
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The performance counter, as the C++ runtime's steady clock reads it: the
// tick count lags by up to a tick (16 ms), and more under Wine. It never
// fails since Windows XP; the tick count stands in if it ever did.
std::uint64_t monotonicMilliseconds()
{
    LARGE_INTEGER frequency, count;
    if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&count) || frequency.QuadPart <= 0)
        return GetTickCount64();
    const std::uint64_t f = static_cast<std::uint64_t>(frequency.QuadPart);
    const std::uint64_t c = static_cast<std::uint64_t>(count.QuadPart);
    return c / f * 1000 + c % f * 1000 / f;
}

void sleepMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

// Without sharing: no other save can take the name over, and no clean-up can
// delete it, while it is written.
void* createHeld(const std::string& path, std::uint32_t attributes)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    const HANDLE file = openFile(path, GENERIC_WRITE, 0, CREATE_NEW, attributes);
    if (file == INVALID_HANDLE_VALUE)
        failLast(path, ERROR_INVALID_NAME);
    return file;
}

void writeHeld(void* file, const std::string& path, std::string_view bytes)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    if (!writeAll(handleOf(file), bytes))
        failLast(path, ERROR_WRITE_FAULT);
    SetLastError(0);
    if (!FlushFileBuffers(handleOf(file)))
        failLast(path, ERROR_WRITE_FAULT);
}

// Shares reading and deletion, not writing: the open fails while somebody
// has the file open for writing, and nobody can open it so while it is held.
void* openDenyingWriters(const std::string& path)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    const HANDLE file = openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE)
        failLast(path, ERROR_INVALID_NAME);
    return file;
}

void moveOver(const std::string& from, const std::string& to)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(to, injected);
    const std::wstring wideFrom = widePath(from), wideTo = widePath(to);
    SetLastError(0);
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failLast(to, ERROR_INVALID_NAME);
}

void linkTo(const std::string& existing, const std::string& name)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(name, injected);
    const std::wstring wideExisting = widePath(existing), wideName = widePath(name);
    SetLastError(0);
    if (!CreateHardLinkW(wideName.c_str(), wideExisting.c_str(), nullptr))
        failLast(name, ERROR_INVALID_FUNCTION);
}

void moveAside(const std::string& from, const std::string& to)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(to, injected);
    const std::wstring wideFrom = widePath(from), wideTo = widePath(to);
    SetLastError(0);
    if (!MoveFileExW(wideFrom.c_str(), wideTo.c_str(), 0))
        failLast(to, ERROR_INVALID_NAME);
}

void closeHeld(void* file) { CloseHandle(handleOf(file)); }

void checkReplaceable(const std::string& path)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    Handle probe(openFile(path, GENERIC_READ | DELETE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!probe.valid())
        failLast(path, ERROR_INVALID_NAME);
    probe.close(path);
}

// DeleteFileW refuses a file that a handle without shared deletion holds.
bool removeQuietly(const std::string& path) { return !faults::injected(__func__) && DeleteFileW(widePath(path).c_str()) != 0; }

void* lockNamed(const std::string& name, const std::string& path, unsigned waitMilliseconds, bool& abandoned)
{
    if (const DWORD injected = faults::injected(__func__))
        fail(path, injected);
    abandoned = false;
    // "Local\": the session's namespace, shared by every process of the session.
    const std::wstring wide = L"Local\\" + widePath(name);
    SetLastError(0);
    // A mutex made anew is ours at once: no other handle can have waited
    // for it. One that was there already gives no ownership, and is waited for.
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, wide.c_str());
    if (!mutex)
        failLast(path, ERROR_INVALID_HANDLE);
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return mutex;
    SetLastError(0);
    switch (WaitForSingleObject(mutex, waitMilliseconds)) {
    case WAIT_ABANDONED:  // its owner died: what it left is stepped around by the next owner
        abandoned = true;
        return mutex;
    case WAIT_OBJECT_0:
        return mutex;
    case WAIT_TIMEOUT:
        CloseHandle(mutex);
        fail(path, WAIT_TIMEOUT);
    default: {
        const DWORD error = errorOr(ERROR_INVALID_HANDLE);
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
