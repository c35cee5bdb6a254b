// File-system operations. Paths are UTF-8 and resolve against the process's
// current directory. The primitives have one body per platform (src/win32,
// src/posix); the save's policy built on them is in file.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <string_view>

// Win32 error codes that callers and tests look at; the POSIX stand-in maps
// errno onto these.
namespace win32error {
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kHandleEof = 38;
constexpr std::uint32_t kFileExists = 80;
constexpr std::uint32_t kDiskFull = 112;
constexpr std::uint32_t kInvalidName = 123;
constexpr std::uint32_t kAlreadyExists = 183;
constexpr std::uint32_t kSizeOverflow = 534;  // ERROR_ARITHMETIC_OVERFLOW
constexpr std::uint32_t kWaitTimeout = 258;
}  // namespace win32error

// A failed file-system call: the path as the caller gave it, the error code
// and the system's message for it (in the ANSI code page).
class FileException : public std::runtime_error {
public:
    FileException(const std::string& path, std::uint32_t errorCode);

    const std::string& path() const { return path_; }
    std::uint32_t errorCode() const { return errorCode_; }
    const std::string& systemText() const { return systemText_; }

private:
    FileException(const std::string& path, std::uint32_t errorCode, std::string systemText);

    std::string path_;
    std::uint32_t errorCode_;
    std::string systemText_;
};

// The system's message for an error code, in the ANSI code page, without its
// trailing line break; empty when the system has none.
std::string systemErrorText(std::uint32_t errorCode);

bool exists(const std::string& path);
std::uint32_t getAttributes(const std::string& path);
bool isFile(const std::string& path);
bool isDir(const std::string& path);
void makeDir(const std::string& path);
// The whole file, in a string whose memory comes from `memory`. Fails with
// kSizeOverflow when its size needs more than 32 bits (one read cannot take
// it), with the out-of-memory error when memory cannot hold it; the file is
// never changed. With `replaceBlocked`, the same open also asks for what a
// replacement needs: where another process holds the file against that, the
// file is still read and `replaceBlocked` gets the error the replacement
// would meet (0 otherwise).
std::pmr::string readFile(const std::string& path,
                          std::pmr::memory_resource* memory = std::pmr::get_default_resource(),
                          std::uint32_t* replaceBlocked = nullptr);
void removeFile(const std::string& path);
// The number of bytes at the start of a file that a mark can take.
constexpr std::size_t kMarkBytes = 3;
// Appends the bytes that `bytesFor` makes of the file's first kMarkBytes
// bytes (fewer when it is shorter), creating the file, with one open. The
// file is opened with every sharing, so a handle that a killed caller left
// open never stops the next one; callers serialise through the file's
// FileLock. A write that fails leaves the file at its old length. With
// `cutToLastLine` (an appender died inside its append), the file is first
// cut back to just after its last line end, or to its mark when it has none.
void appendFile(const std::string& path, const std::function<std::string(std::string_view start)>& bytesFor,
                bool cutToLastLine = false);
// Where a piece of a file that starts at byte `at` has its last line end: the
// offset in the piece just after it, or npos. A line end is an LF byte; in
// UTF-16LE (`utf16`) an LF unit at an even offset of the file.
std::size_t afterLastLineEnd(std::string_view piece, std::uint64_t at, bool utf16);
// Where the text of a log whose first bytes are `start` begins: after its
// mark, which a cut never takes away. `utf16` tells a UTF-16LE log.
std::size_t logTextStart(std::string_view start, bool& utf16);

// A bounded wait between the tries of a retry, in milliseconds of the
// system's monotonic clock; the time runs from its construction.
class RetryWait {
public:
    explicit RetryWait(unsigned limitMilliseconds, unsigned pauseMilliseconds = 10);
    // Pauses before the next try and answers true; false once the time is up.
    bool pause();

private:
    std::uint64_t deadline_;
    unsigned pause_;
};

// What a save compares to tell whether another writer changed a file.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;  // 100 ns units since 1601 (the system's file time)
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && size == o.size && writeTime == o.writeTime;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// One question to the system about a path: whether there is an entry, its
// attribute bits and its stamp.
struct FileLook {
    std::uint32_t error = 0;  // why the system found nothing; 0 when it did
    std::uint32_t attributes = 0;
    FileStamp stamp;
    bool found() const { return error == 0; }
    bool isDir() const { return (attributes & 0x10) != 0; }
};

// A file as a request finds it: looked at once, then read at most once. The
// one way both getini and setini come to a file's bytes.
class FileView {
public:
    // As exists(), any failure of the look counts as not found.
    explicit FileView(const std::string& path);
    const std::string& path() const { return path_; }
    const FileLook& look() const { return look_; }
    bool found() const { return look_.found(); }
    bool isDir() const { return look_.isDir(); }
    // The whole file, as readFile gives it.
    std::pmr::string read(std::pmr::memory_resource* memory, std::uint32_t* replaceBlocked = nullptr) const
    {
        return readFile(path_, memory, replaceBlocked);
    }

private:
    std::string path_;
    FileLook look_;
};

// What a getini reads of a file: its look, and its bytes (in the memory
// given) when it is a file. A save that steps the file aside holds the
// file's lock while the name holds no file: a look or a read that finds no
// file waits for that lock, within the wait, and looks once more.
struct FileRead {
    FileLook look;
    std::pmr::string bytes;
};
FileRead readSettled(const std::string& path, std::pmr::memory_resource* memory, unsigned waitMilliseconds);

// The names that the saves and appends of one file use, derived from the
// path as the system resolves it, which it is asked for once.
constexpr unsigned kSpareNames = 16;
class SaveNames {
public:
    explicit SaveNames(const std::string& path);
    // "molu-lock-" and the 32 lower-case hex digits of the 128-bit FNV-1a
    // hash of the UTF-8 bytes of fileprim::resolvePath(path).canonical.
    const std::string& lock() const { return lock_; }
    // Where a save writes: the file that a link or a short name resolves
    // to, in its own folder, or else the path itself.
    const std::string& target() const { return target_; }
    // Spare name `n` of kSpareNames, beside the file: "~", hex digits, ".tmp".
    // No longer than the file's own name once that has 9 characters or more.
    // A name that a dead handle still holds is stepped over, and removed once
    // it can be.
    std::string spare(unsigned n) const;

private:
    std::string lock_;
    std::string target_;
    std::string directory_;  // the target up to the file's name
    std::uint64_t hash_;
    std::size_t digits_;
};

// The lock's name and the spare names of a path, as a SaveNames of it gives them.
std::string lockNameFor(const std::string& path);
std::string spareNameFor(const std::string& path, unsigned n);

// The cross-process lock of one file, taken by every save and every append
// of it, named SaveNames::lock(); the system releases it when its owner
// dies. Raises FileException with win32error::kWaitTimeout when it cannot be
// had within the wait.
class FileLock {
public:
    FileLock(const std::string& path, unsigned waitMilliseconds);
    FileLock(const SaveNames& names, const std::string& path, unsigned waitMilliseconds);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Its last owner died holding it: what that owner was writing may be
    // cut short.
    bool abandoned() const { return abandoned_; }

private:
    bool abandoned_ = false;
    void* handle_;  // the system's lock object
};

// A read-modify-write of a file under its FileLock: the file's canonical
// path is asked once, the look (kind, attributes, stamp) once per pass.
// A pass reads (or not, for a new file) and commits; when a writer that does
// not take the lock changed the file before the replacement, the commit
// answers false and the caller runs the pass again after again().
constexpr int kSaveAttempts = 5;
class FileSave {
public:
    // Takes the lock within the wait and looks at the file; a look that
    // fails for another reason than a missing file raises.
    FileSave(const std::string& path, unsigned waitMilliseconds);
    const FileView& file() const { return view_; }
    // The whole file; the save notes what it read.
    std::pmr::string read(std::pmr::memory_resource* memory = std::pmr::get_default_resource());
    // Puts `bytes` in the file's place in one step, as replaceFile does,
    // unless another writer changed the file since the pass began: then
    // nothing is written and the answer is false.
    bool commit(std::string_view bytes);
    // Begins the next pass after a commit answered false: looks again.
    // FileException with kSharingViolation after kSaveAttempts passes.
    void again();

private:
    // Whether the file under `name` (the path, or a second name of the file
    // read), whose stamp is now `stamp`, is still what the pass began with.
    bool unchanged(const std::string& name, const FileStamp& stamp);

    std::string path_;
    SaveNames names_;
    FileLock lock_;
    FileView view_;
    int passes_ = 1;
    bool read_ = false;
    std::uint32_t replaceBlocked_ = 0;
    std::pmr::memory_resource* memory_ = std::pmr::get_default_resource();  // of the read
    bool hashed_ = false;
    std::size_t hash_ = 0;
};

// Puts `bytes` in the path's place in one step: written to a spare file
// beside it, flushed, then renamed over it. On failure the old file is
// untouched and no spare file remains. A reader that has the file open is
// waited for, up to a second, and then moved aside. The caller holds the
// path's FileLock.
void replaceFile(const std::string& path, std::string_view bytes);

struct ResolvedPath {
    std::string canonical;
    std::string target;
};

// The system's primitives under the save and the waits (one body per platform).
namespace fileprim {
// The file a path names, as the system resolves it: the names that reach
// one file (case, short names, links and junctions of its folders, a link
// that is the file's own name) give one `canonical` text: the path made
// absolute, resolved where the file or else its folder exists, and
// case-folded where the file system ignores case. `target` is the resolved
// path of an existing file that the path names otherwise than by its own
// name (a link, a short name), and empty for any other.
ResolvedPath resolvePath(const std::string& path);
// The system's one answer about a path; never raises.
FileLook lookAt(const std::string& path);
// The current time in the units of FileStamp::writeTime.
std::uint64_t now();
// Milliseconds of a clock that never goes back, from an arbitrary start.
std::uint64_t monotonicMilliseconds();
// Pauses the calling thread.
void sleepMilliseconds(unsigned milliseconds);
// Creates the file anew (kFileExists when the name is taken), held alone:
// nobody else opens or deletes it until it is closed.
void* createHeld(const std::string& path, std::uint32_t attributes);
// Writes all of `bytes` to the held file and flushes them to the disk.
void writeHeld(void* file, const std::string& path, std::string_view bytes);
// Opens an existing file so that nobody can write it while it is held
// (kSharingViolation while somebody has it open for writing).
void* openDenyingWriters(const std::string& path);
// Renames `from` over `to` in one step.
void moveOver(const std::string& from, const std::string& to);
// Gives the existing file `existing` the second name `name` (a hard link).
void linkTo(const std::string& existing, const std::string& name);
// Renames `from` to `to`, which must not exist.
void moveAside(const std::string& from, const std::string& to);
void closeHeld(void* file);
// Raises the failure that replacing the existing file would meet because
// another process holds it open (what readFile's `replaceBlocked` tells,
// for a save that did not read).
void checkReplaceable(const std::string& path);
// Deletes the file if it is there and nobody holds it; false otherwise.
bool removeQuietly(const std::string& path);
// The lock object of FileLock, named `name`: taken within the wait (also
// when its owner died holding it, which `abandoned` tells), or an exception;
// unlock frees it.
void* lockNamed(const std::string& name, const std::string& path, unsigned waitMilliseconds, bool& abandoned);
void unlock(void* handle);
}  // namespace fileprim
