// File-system operations on POSIX: a stand-in for the Win32 calls, so the
// core can be tested natively. errno becomes the Win32 error code that the
// same failure gives on Windows. Share modes are not emulated: POSIX has no
// mandatory locks, so a file held open elsewhere does not make a call fail.
#include "../file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool useWideCalls = true;

void initFileCalls() {}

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
        return 112;  // ERROR_DISK_FULL
    case EINVAL:
        return 87;  // ERROR_INVALID_PARAMETER
    case ENOMEM:
        return 8;  // ERROR_NOT_ENOUGH_MEMORY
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
    case 183: return "Cannot create a file when that file already exists.";
    case 206: return "The filename or extension is too long.";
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

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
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
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::uint32_t getAttributes(const std::string& path)
{
    struct stat st;
    if (path.empty())
        fail(path, ENOENT);
    if (::stat(path.c_str(), &st) != 0)
        fail(path, errno);
    std::uint32_t attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x80;  // DIRECTORY or NORMAL
    if (::access(path.c_str(), W_OK) != 0 && !S_ISDIR(st.st_mode))
        attributes = 0x01;  // READONLY
    return attributes;
}

void makeDir(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) != 0)
        fail(path, errno);
}

void removeFile(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        fail(path, EACCES);  // DeleteFile refuses directories
    if (::unlink(path.c_str()) != 0)
        fail(path, errno);
}

std::string readFile(const std::string& path)
{
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        fail(path, errno);
    struct stat st;
    if (::fstat(file.get(), &st) != 0)
        fail(path, errno);
    if (S_ISDIR(st.st_mode))
        fail(path, EACCES);  // CreateFile refuses to open a directory as a file
    std::string buffer(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(file.get(), &buffer[got], buffer.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(path, errno);
        if (n == 0)
            fail(path, EIO);  // the file shrank under us
        got += static_cast<std::size_t>(n);
    }
    if (!file.close())
        fail(path, errno);
    return buffer;
}

void appendFile(const std::string& path, const std::string& bytes)
{
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!file.valid())
        fail(path, errno);
    if (!writeAll(file.get(), bytes)) {
        const int error = errno;
        file.close();
        fail(path, error);
    }
    if (!file.close())
        fail(path, errno);
}

namespace {

// Deletes the temporary files of saves of `path` whose process has died
// (killed mid-save). Failures are ignored: the files are only clutter.
void removeStaleTemporaries(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = path.substr(dir.size());
    DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const unsigned long pid = temporaryOwner(entry->d_name, base);
        if (pid != 0 && pid != static_cast<unsigned long>(::getpid()) &&
            ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink((dir + entry->d_name).c_str());
    }
    ::closedir(listing);
}

}  // namespace

void replaceFile(const std::string& path, const std::string& bytes)
{
    removeStaleTemporaries(path);
    static unsigned long sequence = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = temporaryNameFor(path, static_cast<unsigned long>(::getpid()), ++sequence);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 16))
            fail(path, errno);
    }
    Descriptor file(fd);
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
        const int error = errno;
        file.close();
        ::unlink(temp.c_str());
        fail(path, error);
    }
    if (!file.close() || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        fail(path, error);
    }
}
