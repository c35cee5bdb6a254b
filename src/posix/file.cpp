// File-system operations on POSIX: a stand-in for the Win32 calls, so the
// core can be tested natively. errno becomes the Win32 error code that the
// same failure gives on Windows. Share modes are not emulated, POSIX having
// no mandatory locks, except for a save's spare file: an advisory lock keeps
// other saves' clean-up from deleting it, as its unshared handle does on
// Windows.
#include "../file.h"
#include "../faults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

namespace {

bool parentExists(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return true;
    struct stat st;
    return ::stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint32_t win32ErrorFromErrno(int error, const std::string& path)
{
    switch (error) {
    case ENOENT:
        return parentExists(path) ? win32error::kFileNotFound : win32error::kPathNotFound;
    case ENOTDIR:
        return win32error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return win32error::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
        return win32error::kSharingViolation;
    case EEXIST:
        return win32error::kAlreadyExists;
    case ENAMETOOLONG:
        return 206;  // ERROR_FILENAME_EXCED_RANGE
    case ENOSPC:
    case EFBIG:
        return 112;  // ERROR_DISK_FULL
    case EINVAL:
        return 87;  // ERROR_INVALID_PARAMETER
    case ENOMEM:
        return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case EOVERFLOW:
        return win32error::kSizeOverflow;
    default:
        return 31;  // ERROR_GEN_FAILURE
    }
}

}  // namespace

std::string systemErrorText(std::uint32_t errorCode)
{
    switch (errorCode) {
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 8: return "Not enough memory resources are available to process this command.";
    case 31: return "A device attached to the system is not functioning.";
    case 32: return "The process cannot access the file because it is being used by another process.";
    case 80: return "The file exists.";
    case 87: return "The parameter is incorrect.";
    case 112: return "There is not enough space on the disk.";
    case 123: return "The filename, directory name, or volume label syntax is incorrect.";
    case 258: return "The wait operation timed out.";
    case 183: return "Cannot create a file when that file already exists.";
    case 206: return "The filename or extension is too long.";
    case 534: return "Arithmetic result exceeded 32 bits.";
    case 38: return "Reached the end of the file.";
    default: return std::string();
    }
}

namespace {

[[noreturn]] void fail(const std::string& path, int error)
{
    throw FileException(path, win32ErrorFromErrno(error, path));
}

// Owns a file descriptor; a failed close on the normal path is reported by close().
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes)
{
    const std::size_t writable = faults::writable(bytes.size());
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (done == writable) {
            errno = ENOSPC;
            return false;
        }
        const ssize_t n = ::write(fd, bytes.data() + done, writable - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;  // nothing written and no error given: the disk took no more
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool exists(const std::string& path)
{
    struct stat st;
    return !faults::injected(__func__) && !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::uint32_t getAttributes(const std::string& path)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    const FileLook look = fileprim::lookAt(path);
    if (!look.found())
        throw FileException(path, look.error);
    return look.attributes;
}

void makeDir(const std::string& path)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    if (::mkdir(path.c_str(), 0777) != 0)
        fail(path, errno);
}

void removeFile(const std::string& path)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        fail(path, EACCES);  // DeleteFile refuses directories
    if (::unlink(path.c_str()) != 0)
        fail(path, errno);
}

namespace {
// The status of a file opened for reading; a directory fails, as CreateFile
// refuses to open one as a file.
struct stat statOfOpened(const std::string& path, int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(path, errno);
    if (S_ISDIR(st.st_mode))
        fail(path, EACCES);
    return st;
}
}  // namespace

// Share modes are not emulated: nothing holds a file against replacement.
std::pmr::string readFile(const std::string& path, std::pmr::memory_resource* memory, std::uint32_t* replaceBlocked)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    if (replaceBlocked)
        *replaceBlocked = 0;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        fail(path, errno);
    const struct stat st = statOfOpened(path, file.get());
    // The same limits as the Win32 body: a 32-bit count for one ReadFile
    // call, and memory.
    if (static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFull)
        fail(path, EOVERFLOW);
    std::pmr::string buffer(memory);
    if (static_cast<std::uint64_t>(st.st_size) > buffer.max_size())
        fail(path, ENOMEM);
    try {
        buffer.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        fail(path, ENOMEM);
    }
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(file.get(), &buffer[got], buffer.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(path, errno);
        if (n == 0)
            throw FileException(path, win32error::kHandleEof);  // the file shrank under us
        got += static_cast<std::size_t>(n);
    }
    if (!file.close())
        fail(path, errno);
    return buffer;
}

// The caller holds the file's lock, so a failed write can be cut back to the
// old length. One open both reads the start and appends.
namespace {

// As the system's body: the length a log is cut back to, just after its last
// line end, or its mark.
off_t lastLineCut(int fd, const std::string& path, std::string_view start, off_t size)
{
    bool utf16 = false;
    const off_t floor = static_cast<off_t>(logTextStart(start, utf16));
    constexpr off_t kPiece = 4096;
    char piece[kPiece + 1];
    for (off_t pos = size; pos > floor;) {
        const off_t n = pos - floor < kPiece ? pos - floor : kPiece;
        pos -= n;
        const ssize_t got = ::pread(fd, piece, static_cast<std::size_t>(n + (pos + n < size ? 1 : 0)), pos);
        if (got < 0)
            fail(path, errno);
        const std::size_t after =
            afterLastLineEnd(std::string_view(piece, static_cast<std::size_t>(got)), static_cast<std::uint64_t>(pos), utf16);
        if (after != std::string_view::npos)
            return pos + static_cast<off_t>(after);
    }
    return floor;
}

}  // namespace

void appendFile(const std::string& path, const std::function<std::string(std::string_view start)>& bytesFor,
                bool cutToLastLine)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!file.valid())
        fail(path, errno);
    char start[kMarkBytes];
    ssize_t got;
    do
        got = ::pread(file.get(), start, sizeof start, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fail(path, errno);
    const std::string bytes = bytesFor(std::string_view(start, static_cast<std::size_t>(got)));
    off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0)
        fail(path, errno);
    if (cutToLastLine) {
        end = lastLineCut(file.get(), path, std::string_view(start, static_cast<std::size_t>(got)), end);
        if (::ftruncate(file.get(), end) != 0)
            fail(path, errno);
    }
    if (!writeAll(file.get(), bytes)) {
        const int error = errno;
        // The write's error is the one reported, whether or not the cut works.
        [[maybe_unused]] const int cut = ::ftruncate(file.get(), end);
        file.close();
        fail(path, error);
    }
    if (!file.close())
        fail(path, errno);
}

namespace fileprim {

// Lexically absolute: "." and ".." components resolved, separators single.
// POSIX names are case-sensitive, so no folding.
namespace {

// The path made absolute, its "." and ".." taken away.
std::string absolutePath(const std::string& path)
{
    std::string joined = path;
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd))
            fail(path, errno);
        joined = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= joined.size()) {
        const std::size_t slash = std::min(joined.find('/', i), joined.size());
        const std::string part = joined.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// realpath(), or false where the entry is not there.
bool realPathOf(const std::string& path, std::string& out)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    out = real;
    std::free(real);
    return true;
}

}  // namespace

// As the system does: the final path of the file, or of its folder for a
// file not there yet (links resolved); case counts here.
ResolvedPath resolvePath(const std::string& path)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    const std::string absolute = absolutePath(path);
    ResolvedPath resolved;
    if (realPathOf(path, resolved.canonical)) {
        if (resolved.canonical != absolute)
            resolved.target = resolved.canonical;
        return resolved;
    }
    const std::size_t slash = absolute.find_last_of('/');
    std::string folder;
    if (slash != std::string::npos && realPathOf(absolute.substr(0, slash + 1), folder))
        resolved.canonical = (folder == "/" ? "" : folder) + absolute.substr(slash);
    else
        resolved.canonical = absolute;
    return resolved;
}

FileLook lookAt(const std::string& path)
{
    FileLook look;
    if ((look.error = faults::injected(__func__)) != 0)
        return look;
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        look.error = win32ErrorFromErrno(path.empty() ? ENOENT : errno, path);
        return look;
    }
    look.attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x80;  // DIRECTORY or NORMAL
    // The mode bits, not access(2): for root every file is writable.
    if (!S_ISDIR(st.st_mode) && (st.st_mode & 0222) == 0)
        look.attributes = 0x01;  // READONLY
    look.stamp.exists = true;
    look.stamp.size = static_cast<std::uint64_t>(st.st_size);
    look.stamp.writeTime = (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
    return look;
}

std::uint64_t now()
{
    timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    return (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
           static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

std::uint64_t monotonicMilliseconds()
{
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
}

void sleepMilliseconds(unsigned milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

namespace {
bool stillNamed(int fd, const std::string& path)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

struct HeldFile {
    int fd;
};
int fdOf(void* file) { return static_cast<HeldFile*>(file)->fd; }
}  // namespace

// Locked as soon as it exists; a clean-up that removed the name between the
// creation and the lock makes the name count as taken.
void* createHeld(const std::string& path, std::uint32_t attributes)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (attributes & 0x01) ? 0444 : 0666);
    if (fd < 0)
        fail(path, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, path)) {
        ::close(fd);
        throw FileException(path, win32error::kFileExists);
    }
    return new HeldFile{fd};
}

void writeHeld(void* file, const std::string& path, std::string_view bytes)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    if (!writeAll(fdOf(file), bytes) || ::fsync(fdOf(file)) != 0)
        fail(path, errno);
}

// Share modes are not emulated: nothing keeps writers out.
void* openDenyingWriters(const std::string& path)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail(path, EACCES);  // CreateFile refuses to open a directory as a file
    }
    return new HeldFile{fd};
}

void linkTo(const std::string& existing, const std::string& name)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(name, injected);
    if (::link(existing.c_str(), name.c_str()) != 0)
        fail(name, errno);
}

void moveAside(const std::string& from, const std::string& to)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(to, injected);
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        fail(to, EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail(to, errno);
}

void moveOver(const std::string& from, const std::string& to)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(to, injected);
    // Windows refuses to rename over a read-only file or a directory; rename(2)
    // would do both (for root, the mode bits do not stop it).
    struct stat st;
    if (::stat(to.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0))
        fail(to, EACCES);
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail(to, errno);
}

void closeHeld(void* file)
{
    HeldFile* held = static_cast<HeldFile*>(file);
    ::close(held->fd);
    delete held;
}

// Share modes are not emulated: nothing can hold a file against replacement.
void checkReplaceable(const std::string& path)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
}

// A spare file that a save holds (its lock) is left alone, as DeleteFileW
// leaves a file held without shared deletion.
bool removeQuietly(const std::string& path)
{
    if (faults::injected(__func__))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    const bool removed = ::unlink(path.c_str()) == 0;
    if (fd >= 0)
        ::close(fd);
    return removed;
}

// An advisory lock on a file in the temporary directory; the kernel drops it
// when the process dies. The holder removes the file before it lets go, so
// nothing is left behind: a waiter that then gets the lock of the removed
// file sees that the name no longer leads to it, and starts again.
namespace {
struct NamedLock {
    int fd;
    std::string lockPath;
};
}  // namespace

// The lock file holds a byte while it is owned, and a clean unlock removes
// it: a lock file that holds one when it is taken was left by an owner that
// died holding it, as the system's abandoned mutex tells.
void* lockNamed(const std::string& name, const std::string& path, unsigned waitMilliseconds, bool& abandoned)
{
    if (const std::uint32_t injected = faults::injected(__func__))
        throw FileException(path, injected);
    const char* dir = std::getenv("TMPDIR");
    const std::string lockPath = std::string(dir && *dir ? dir : "/tmp") + "/" + name + ".lock";
    RetryWait wait(waitMilliseconds, 5);
    for (;;) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            fail(path, errno);
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                const int error = errno;
                ::close(fd);
                fail(path, error);
            }
            if (!wait.pause()) {
                ::close(fd);
                throw FileException(path, win32error::kWaitTimeout);
            }
        }
        struct stat held;
        if (stillNamed(fd, lockPath) && ::fstat(fd, &held) == 0) {
            abandoned = held.st_size > 0;
            if (::pwrite(fd, "1", 1, 0) != 1) {
                const int error = errno;
                ::close(fd);
                fail(path, error);
            }
            return new NamedLock{fd, lockPath};
        }
        ::close(fd);
    }
}

void unlock(void* handle)
{
    const NamedLock* lock = static_cast<NamedLock*>(handle);
    ::unlink(lock->lockPath.c_str());
    ::close(lock->fd);  // drops the lock
    delete lock;
}

}  // namespace fileprim
