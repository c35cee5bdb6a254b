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
// never changed.
std::pmr::string readFile(const std::string& path,
                          std::pmr::memory_resource* memory = std::pmr::get_default_resource());
void removeFile(const std::string& path);
// Appends `bytes` at the end, creating the file. The file is opened with
// every sharing, so a handle that a killed caller left open never stops the
// next one; callers serialise through the file's FileLock. A write that fails
// leaves the file at its old length.
void appendFile(const std::string& path, const std::string& bytes);

// The first `count` bytes of the file, fewer when it is shorter; empty when
// there is no such file.
std::string readStart(const std::string& path, std::size_t count);

// The cross-process lock of one file, taken by every save and every append
// of it. Its name comes from the file's canonical path (see lockNameFor); the
// system releases it when its owner dies. Raises FileException with
// win32error::kWaitTimeout when it cannot be had within the wait.
class FileLock {
public:
    FileLock(const std::string& path, unsigned waitMilliseconds);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    void* handle_;  // the system's lock object
};

// The lock's name: "molu-lock-" and the 32 lower-case hex digits of the
// 128-bit FNV-1a hash of the UTF-8 bytes of fileprim::canonicalPath(path).
std::string lockNameFor(const std::string& path);

// The spare names that saves of `path` write into, beside it: "~", hex
// digits, ".tmp"; number `n` of kSpareNames. Their names are no longer than
// the target's own name once that has 9 characters or more. A name that a
// dead handle still holds is stepped over, and removed once it can be.
constexpr unsigned kSpareNames = 16;
std::string spareNameFor(const std::string& path, unsigned n);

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

// One attempt of a read-modify-write of a file (see saveChange).
class SaveAttempt {
public:
    explicit SaveAttempt(const std::string& path);
    // The whole file, as readFile gives it; the save notes what it read.
    std::pmr::string read(std::pmr::memory_resource* memory = std::pmr::get_default_resource());
    // Puts `bytes` in the file's place in one step, as replaceFile does,
    // unless another writer changed the file since the attempt began: then
    // nothing is written and the answer is false.
    bool replace(std::string_view bytes);
    // Whether replace answered false.
    bool superseded() const { return superseded_; }

private:
    // Whether the file under `name` (the path, or a second name of the file
    // read) is still what the attempt began with.
    bool unchanged(const std::string& name);

    std::string path_;
    FileStamp stamp_;
    std::pmr::memory_resource* memory_ = std::pmr::get_default_resource();  // of the read
    bool hashed_ = false;
    bool superseded_ = false;
    std::uint64_t hash_ = 0;
};

// A read-modify-write: under the file's FileLock, `pass` reads the file
// through the attempt and gives the bytes that replace it (or returns without
// replacing: a refusal). When a writer that does not take the lock changed the
// file before the replacement, the pass runs again on the new content, up to
// kSaveAttempts times; then FileException with kSharingViolation.
constexpr int kSaveAttempts = 5;
void saveChange(const std::string& path, unsigned waitMilliseconds,
                const std::function<void(SaveAttempt& attempt)>& pass);

// Puts `bytes` in the path's place in one step: written to a spare file
// beside it, flushed, then renamed over it. On failure the old file is
// untouched and no spare file remains. A reader that has the file open is
// waited for, up to a second, and then moved aside. The caller holds the
// path's FileLock.
void replaceFile(const std::string& path, std::string_view bytes);

// The save's primitives (one body per platform).
namespace fileprim {
// The path made absolute, in the form that names one file once: two
// spellings of the same file give the same text (case-folded where the
// file system ignores case).
std::string canonicalPath(const std::string& path);
// The file's stamp; exists is false when there is no file at the path.
FileStamp stampOf(const std::string& path);
// The current time in the units of FileStamp::writeTime.
std::uint64_t now();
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
// another process holds it open.
void checkReplaceable(const std::string& path);
// Deletes the file if it is there and nobody holds it; false otherwise.
bool removeQuietly(const std::string& path);
// The lock object of FileLock, named `name`: taken within the wait (also
// when its owner died holding it), or an exception; unlock frees it.
void* lockNamed(const std::string& name, const std::string& path, unsigned waitMilliseconds);
void unlock(void* handle);
}  // namespace fileprim
