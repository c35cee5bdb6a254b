// File-system operations on Win32: the wide-character calls on NT-family
// systems, the ANSI calls on 9x, chosen once while the library loads.
#include "../file.h"

#include <windows.h>

#include <new>

#include "../charcnv.h"

bool useWideCalls = true;

void initFileCalls()
{
    useWideCalls = (GetVersion() & 0x80000000u) == 0;
}

namespace {

std::wstring widePath(const std::string& path)
{
    const std::u16string wide = CharCnv::utf8ToWide(path);
    return std::wstring(wide.begin(), wide.end());
}

std::string ansiPath(const std::string& path)
{
    bool ascii = true;
    for (unsigned char c : path)
        ascii = ascii && c < 0x80;
    if (ascii)
        return path;
    const std::wstring wide = widePath(path);
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        throw FileException(path, GetLastError());
    std::string out(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &out[0], n, nullptr, nullptr) != n)
        throw FileException(path, GetLastError());
    out.resize(static_cast<std::size_t>(n) - 1);  // the converted NUL
    return out;
}

// Owns a handle that `Close` ends; a failed close on the normal path is
// reported by close().
template <BOOL(WINAPI* Close)(HANDLE)>
class Owned {
public:
    explicit Owned(HANDLE h) : h_(h) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            Close(h_);
    }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool close()
    {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return Close(h) != 0;
    }

private:
    HANDLE h_;
};

using Handle = Owned<CloseHandle>;  // a file
using Search = Owned<FindClose>;    // a directory search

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
    if (useWideCalls)
        return CreateFileW(widePath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    return CreateFileA(ansiPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

DWORD attributesOf(const std::string& path)
{
    if (useWideCalls)
        return GetFileAttributesW(widePath(path).c_str());
    return GetFileAttributesA(ansiPath(path).c_str());
}

bool deleteEntry(const std::string& path)
{
    if (useWideCalls)
        return DeleteFileW(widePath(path).c_str()) != 0;
    return DeleteFileA(ansiPath(path).c_str()) != 0;
}

[[noreturn]] void fail(const std::string& path, DWORD error)
{
    throw FileException(path, error);
}

// Writes all of `bytes` with one call; false when the system wrote less.
bool writeAll(HANDLE h, const std::string& bytes)
{
    if (bytes.size() > static_cast<std::size_t>(MAXDWORD))
        throw std::bad_alloc();
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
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
    try {
        return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
    } catch (const FileException&) {
        return false;  // a path the code page cannot carry names nothing
    } catch (const EncodingError&) {
        return false;
    }
}

std::uint32_t getAttributes(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        fail(path, GetLastError());
    return attributes;
}

void makeDir(const std::string& path)
{
    const BOOL ok = useWideCalls ? CreateDirectoryW(widePath(path).c_str(), nullptr)
                                 : CreateDirectoryA(ansiPath(path).c_str(), nullptr);
    if (!ok)
        fail(path, GetLastError());
}

void removeFile(const std::string& path)
{
    if (!deleteEntry(path))
        fail(path, GetLastError());
}

std::string readFile(const std::string& path)
{
    Handle file(openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid())
        fail(path, GetLastError());
    const DWORD size = GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE) {
        const DWORD error = GetLastError();
        file.close();
        fail(path, error);
    }
    std::string buffer(size, '\0');
    DWORD got = 0;
    if (!ReadFile(file.get(), &buffer[0], size, &got, nullptr) || got != size) {
        const DWORD error = GetLastError();
        file.close();
        fail(path, error);
    }
    if (!file.close())
        fail(path, GetLastError());
    return buffer;
}

void appendFile(const std::string& path, const std::string& bytes)
{
    Handle file(openFile(path, GENERIC_WRITE, 0, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid())
        fail(path, GetLastError());
    // Never write anywhere but at the end: a failed seek would overwrite the log.
    if (SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        const DWORD error = GetLastError();
        file.close();
        fail(path, error);
    }
    if (!writeAll(file.get(), bytes)) {
        const DWORD error = GetLastError();
        file.close();
        fail(path, error);
    }
    if (!file.close())
        fail(path, GetLastError());
}

namespace {

BOOL moveOnto(const std::string& temp, const std::string& path)
{
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (useWideCalls)
        return MoveFileExW(widePath(temp).c_str(), widePath(path).c_str(), flags);
    const std::string from = ansiPath(temp);
    const std::string to = ansiPath(path);
    if (MoveFileExA(from.c_str(), to.c_str(), flags))
        return TRUE;
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
        return FALSE;
    // 9x has no MoveFileEx: delete, then move.
    if (!DeleteFileA(to.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        return FALSE;
    return MoveFileA(from.c_str(), to.c_str());
}

// Creates the temporary file exclusively, with the given attributes, and
// fills and flushes it; on failure nothing of it remains.
std::string writeTemporary(const std::string& path, const std::string& bytes, DWORD attributes)
{
    static unsigned long sequence = GetTickCount();
    for (int attempt = 0;; ++attempt) {
        const std::string temp = temporaryNameFor(path, GetCurrentProcessId(), ++sequence);
        Handle file(openFile(temp, GENERIC_WRITE, 0, CREATE_NEW, attributes));
        if (!file.valid()) {
            const DWORD error = GetLastError();
            if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 16)
                continue;
            fail(path, error);
        }
        if (!writeAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
            const DWORD error = GetLastError();
            file.close();
            deleteEntry(temp);
            fail(path, error);
        }
        if (!file.close()) {
            const DWORD error = GetLastError();
            deleteEntry(temp);
            fail(path, error);
        }
        return temp;
    }
}

// Why the target cannot be replaced, before any work is done: it is
// read-only (the system protects it from replacement as from deletion), or
// another handle keeps us from deleting it.
DWORD replaceRefusal(const std::string& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return ERROR_ACCESS_DENIED;
    Handle probe(openFile(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!probe.valid())
        return GetLastError();
    return ERROR_SUCCESS;
}

bool processAlive(DWORD pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;  // alive, but not ours to open
    const DWORD state = WaitForSingleObject(process, 0);
    CloseHandle(process);
    return state == WAIT_TIMEOUT;
}

// Deletes the temporary files of saves of `path` whose process has died
// (killed mid-save). Failures are ignored: the files are only clutter.
void removeStaleTemporaries(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = path.substr(dir.size());
    auto consider = [&](const std::string& name) {
        const unsigned long pid = temporaryOwner(name, base);
        if (pid != 0 && pid != GetCurrentProcessId() && !processAlive(pid))
            deleteEntry(dir + name);
    };
    try {
        const std::string pattern = path + ".*.tmp";
        if (useWideCalls) {
            WIN32_FIND_DATAW found;
            Search search(FindFirstFileW(widePath(pattern).c_str(), &found));
            for (bool more = search.valid(); more; more = FindNextFileW(search.get(), &found)) {
                const std::wstring name = found.cFileName;
                consider(CharCnv::wideToUtf8(std::u16string(name.begin(), name.end())));
            }
        } else {
            WIN32_FIND_DATAA found;
            Search search(FindFirstFileA(ansiPath(pattern).c_str(), &found));
            for (bool more = search.valid(); more; more = FindNextFileA(search.get(), &found))
                consider(CharCnv::fromAnsi(found.cFileName));
        }
    } catch (const FileException&) {
        // a path the code page cannot carry: the save itself will say so
    } catch (const EncodingError&) {
        // a name that is not text: not one of ours
    }
}

}  // namespace

void replaceFile(const std::string& path, const std::string& bytes)
{
    removeStaleTemporaries(path);
    const DWORD attributes = attributesOf(path);
    DWORD kept = FILE_ATTRIBUTE_NORMAL;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (const DWORD refusal = replaceRefusal(path, attributes))
            fail(path, refusal);
        // The new file keeps the old one's visible attributes.
        const DWORD carried = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        if (carried)
            kept = carried;
    }
    const std::string temp = writeTemporary(path, bytes, kept);
    // A rename that replaces the target in one step: readers see the old
    // file or the new one, never a missing or partial file.
    if (!moveOnto(temp, path)) {
        const DWORD error = GetLastError();
        deleteEntry(temp);
        fail(path, error);
    }
}
