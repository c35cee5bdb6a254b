// File-system operations. Paths are UTF-8 and resolve against the process's
// current directory. The primitives have one body per platform (src/win32,
// src/posix); the save's policy built on them is in file.cpp.
#pragma once

#include <cstdint>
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
// Appends `bytes` at the end, creating the file; the file is held alone
// meanwhile (another caller gets kSharingViolation), and a write that fails
// leaves it at its old length.
void appendFile(const std::string& path, const std::string& bytes);

// The first `count` bytes of the file, fewer when it is shorter; empty when
// there is no such file.
std::string readStart(const std::string& path, std::size_t count);

// Puts `bytes` in the path's place in one step: written to a temporary file
// beside it, flushed, then renamed over it. On failure the old file is
// untouched and no temporary file remains. A reader that has the file open
// is waited for, up to a second. The caller holds the path's SaveLock,
// which makes the temporary file its own.
void replaceFile(const std::string& path, std::string_view bytes);

// The one temporary file that saves of `path` use: beside it, "~", hex
// digits derived from the target's canonical path, ".tmp". Its name is no
// longer than the target's own name once that has 9 characters or more.
std::string temporaryFileFor(const std::string& path);

// Serialises the read-modify-write of one file across threads and processes.
// The system releases it when its owner dies. Raises FileException with
// win32error::kWaitTimeout when it cannot be had within the wait.
class SaveLock {
public:
    SaveLock(const std::string& path, unsigned waitMilliseconds);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

private:
    void* handle_;  // the system's lock object
};

// The save's primitives (one body per platform).
namespace fileprim {
// The path made absolute, in the form that names one file once: two
// spellings of the same file give the same text (case-folded where the
// file system ignores case).
std::string canonicalPath(const std::string& path);
// Creates the file anew with the given attributes, writes all of `bytes` and
// flushes them to the disk; on failure nothing of the file remains.
void writeNewFile(const std::string& path, std::string_view bytes, std::uint32_t attributes);
// Raises the failure that replacing the existing file would meet because
// another process holds it open.
void checkReplaceable(const std::string& path);
// Renames `from` over `to` in one step.
void moveOver(const std::string& from, const std::string& to);
// Deletes the file if it is there; failures are ignored.
void removeQuietly(const std::string& path);
// The lock object of SaveLock, named `name`: taken within the wait, or an
// exception; release frees it.
void* lockNamed(const std::string& name, const std::string& path, unsigned waitMilliseconds);
void unlock(void* handle);
}  // namespace fileprim
