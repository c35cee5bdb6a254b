// File-system operations: one body per platform (src/win32, src/posix).
// Paths are UTF-8 and resolve against the process's current directory.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "plugin.h"

// Win32 error codes that callers and tests look at; the POSIX stand-in maps
// errno onto these.
namespace win32error {
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kFileExists = 80;
constexpr std::uint32_t kInvalidName = 123;
constexpr std::uint32_t kAlreadyExists = 183;
}  // namespace win32error

// A failed file-system call: the path as given, ": ", and the system's message
// for the error code (in the ANSI code page).
class FileException : public std::runtime_error {
public:
    FileException(const std::string& path, std::uint32_t errorCode);

    std::uint32_t errorCode() const { return errorCode_; }
    const FailureText& failureText() const { return text_; }

private:
    FileException(FailureText text, std::uint32_t errorCode);

    std::uint32_t errorCode_;
    FailureText text_;
};

// The system's message for an error code, in the ANSI code page, without its
// trailing line break; empty when the system has none.
std::string systemErrorText(std::uint32_t errorCode);

// Chooses the call family once, while the library loads.
void initFileCalls();
extern bool useWideCalls;

bool exists(const std::string& path);
std::uint32_t getAttributes(const std::string& path);
bool isFile(const std::string& path);
bool isDir(const std::string& path);
void makeDir(const std::string& path);
std::string readFile(const std::string& path);
void removeFile(const std::string& path);
void appendFile(const std::string& path, const std::string& bytes);

// The temporary file of a save of `path` by process `pid`: "<path>.<pid>-<sequence>.tmp"
// in lower-case hex.
std::string temporaryNameFor(const std::string& path, unsigned long pid, unsigned long sequence);
// The process id in `fileName` when it names a temporary file of a save of a
// file called `baseName` (both without directories); 0 when it does not.
unsigned long temporaryOwner(const std::string& fileName, const std::string& baseName);

// Puts `bytes` in the path's place in one step: written to a temporary file
// beside it, flushed, then swapped in. On failure the old file is untouched.
// Temporary files left by saves of the same path in processes that have
// died are removed first.
void replaceFile(const std::string& path, const std::string& bytes);
