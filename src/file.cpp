#include "file.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {
constexpr std::uint32_t kReadOnly = 0x01;
constexpr std::uint32_t kHidden = 0x02;
constexpr std::uint32_t kSystem = 0x04;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kNormal = 0x80;

// How long a save waits for readers to close the file it replaces.
constexpr std::chrono::milliseconds kReplaceWait(1000);

// FNV-1a, 64 bits: names derived from a path, never stored in a file.
std::uint64_t nameHash(const std::string& text)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::string hex(std::uint64_t value, std::size_t digits)
{
    std::string out(digits, '0');
    for (std::size_t i = digits; i-- > 0; value >>= 4)
        out[i] = "0123456789abcdef"[value & 0xF];
    return out;
}

std::size_t nameStart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string temporaryFileFor(const std::string& path)
{
    const std::size_t start = nameStart(path);
    const std::size_t nameLength = path.size() - start;
    std::size_t digits = nameLength > 5 ? nameLength - 5 : 0;
    digits = digits < 4 ? 4 : (digits > 16 ? 16 : digits);
    return path.substr(0, start) + "~" + hex(nameHash(fileprim::canonicalPath(path)), digits) + ".tmp";
}

FileException::FileException(const std::string& path, std::uint32_t errorCode)
    : FileException(path, errorCode, systemErrorText(errorCode))
{
}

FileException::FileException(const std::string& path, std::uint32_t errorCode, std::string systemText)
    : std::runtime_error(path + ": " + systemText),
      path_(path),
      errorCode_(errorCode),
      systemText_(std::move(systemText))
{
}

bool isFile(const std::string& path) { return (getAttributes(path) & kDirectory) == 0; }
bool isDir(const std::string& path) { return (getAttributes(path) & kDirectory) != 0; }

// The lock belongs to the temporary file's canonical path: targets that
// share a temporary name share the lock, so no two saves ever write the same
// temporary file at once, and a temporary file found while holding the lock
// was left by a save that died.
SaveLock::SaveLock(const std::string& path, unsigned waitMilliseconds)
    : handle_(fileprim::lockNamed("molu-save-" + hex(nameHash(fileprim::canonicalPath(temporaryFileFor(path))), 16),
                                  path, waitMilliseconds))
{
}

SaveLock::~SaveLock() { fileprim::unlock(handle_); }

void replaceFile(const std::string& path, std::string_view bytes)
{
    std::uint32_t kept = kNormal;
    if (exists(path)) {
        const std::uint32_t attributes = getAttributes(path);
        // The system protects a read-only file from replacement as from
        // deletion; refuse before any work is done.
        if (attributes & kReadOnly)
            throw FileException(path, win32error::kAccessDenied);
        fileprim::checkReplaceable(path);
        // The new file keeps the old one's visible attributes.
        if (const std::uint32_t carried = attributes & (kHidden | kSystem | kArchive))
            kept = carried;
    }
    const std::string temp = temporaryFileFor(path);
    try {
        fileprim::removeQuietly(temp);  // left by a save that died
        fileprim::writeNewFile(temp, bytes, kept);
    } catch (const FileException& e) {
        throw FileException(path, e.errorCode());
    }
    // Readers see the old file or the new one, never a missing or partial
    // file. The system does not replace a file that a reader has open, even
    // one that shares deletion: such a reader is waited out, up to kReplaceWait.
    const auto deadline = std::chrono::steady_clock::now() + kReplaceWait;
    for (;;) {
        try {
            fileprim::moveOver(temp, path);
            return;
        } catch (const FileException& e) {
            const bool held = e.errorCode() == win32error::kAccessDenied ||
                              e.errorCode() == win32error::kSharingViolation;
            if (!held || std::chrono::steady_clock::now() >= deadline) {
                fileprim::removeQuietly(temp);
                throw FileException(path, e.errorCode());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
