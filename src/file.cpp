#include "file.h"

#include <chrono>
#include <cstdlib>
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
// A file written this recently (100 ns units) may have been changed again
// within the resolution of its time stamp (2 s on FAT): a save compares its
// bytes as well.
constexpr std::uint64_t kRecentWrite = 30000000;

// FNV-1a, 64 bits: names derived from a path, never stored in a file.
std::uint64_t nameHash(std::string_view text)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// FNV-1a, 128 bits, as two 64-bit halves: the prime is 2^88 + 0x13B.
std::pair<std::uint64_t, std::uint64_t> wideHash(std::string_view text)
{
    std::uint64_t hi = 0x6c62272e07bb0142ull, lo = 0x62b821756295c58dull;
    for (unsigned char c : text) {
        lo ^= c;
        const std::uint64_t lowPart = (lo & 0xFFFFFFFFull) * 0x13B;
        const std::uint64_t highPart = (lo >> 32) * 0x13B;
        const std::uint64_t newLo = lowPart + (highPart << 32);
        const std::uint64_t carry = newLo < lowPart ? 1 : 0;
        hi = hi * 0x13B + (highPart >> 32) + carry + (lo << 24);
        lo = newLo;
    }
    return {hi, lo};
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

// Errors that say a name is in use: a file of that name exists, is held, or
// (on Windows) waits for its last handle to close before it goes.
bool nameTaken(std::uint32_t error)
{
    return error == win32error::kFileExists || error == win32error::kAlreadyExists ||
           error == win32error::kAccessDenied || error == win32error::kSharingViolation;
}

// Errors of a rename over a file that somebody has open.
bool targetHeld(std::uint32_t error)
{
    return error == win32error::kAccessDenied || error == win32error::kSharingViolation;
}

// Claims the first spare name of `target` that `claim` can take. A name found
// taken is removed once (a save that died left it) and tried again; one that a
// dead handle still holds is stepped over. Answers the name, or an empty one
// when every name was taken; `taken` keeps the last refusal for a name in use.
// Any other failure of `claim` goes to the caller.
template <typename Claim>
std::string claimSpareName(const std::string& target, Claim claim, std::uint32_t& taken)
{
    bool removed = false;
    for (unsigned n = 0; n < kSpareNames;) {
        const std::string name = spareNameFor(target, n);
        try {
            claim(name);
            return name;
        } catch (const FileException& e) {
            if (!nameTaken(e.errorCode()))
                throw;
            taken = e.errorCode();
        }
        if (!removed && fileprim::removeQuietly(name)) {
            removed = true;
            continue;
        }
        removed = false;
        ++n;
    }
    return std::string();
}

// A handle of the save's primitives, closed on every path.
class Held {
public:
    explicit Held(void* handle) : handle_(handle) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (handle_)
            fileprim::closeHeld(handle_);
    }
    void* get() const { return handle_; }

private:
    void* handle_;
};

// The new content under the first spare name that is free, held alone while
// it is written; removed if it is never renamed over the target.
class SpareFile {
public:
    SpareFile(const std::string& target, std::uint32_t attributes)
    {
        std::uint32_t taken = 0;
        try {
            name_ = claimSpareName(
                target, [&](const std::string& name) { handle_ = fileprim::createHeld(name, attributes); }, taken);
        } catch (const FileException& e) {
            throw FileException(target, e.errorCode());
        }
        sawTaken_ = taken != 0;
        if (name_.empty())
            throw FileException(target, taken);
    }
    SpareFile(const SpareFile&) = delete;
    SpareFile& operator=(const SpareFile&) = delete;
    ~SpareFile()
    {
        close();
        if (!renamed_)
            fileprim::removeQuietly(name_);
    }

    void* handle() const { return handle_; }
    // Closed before it is renamed: a handle that shares nothing would go with
    // the file to the target's name, and if its thread were killed there it
    // would shut everybody out of the file until the process ends.
    void close()
    {
        if (handle_)
            fileprim::closeHeld(handle_);
        handle_ = nullptr;
    }
    const std::string& name() const { return name_; }
    void renamed() { renamed_ = true; }
    // Whether a spare name was found taken: stale ones may be left to remove.
    bool sawTaken() const { return sawTaken_; }

private:
    std::string name_;
    void* handle_ = nullptr;
    bool renamed_ = false;
    bool sawTaken_ = false;
};

// Spare files that dead handles held when they were met are removed once
// nobody holds them; held ones (also another file's save in progress, whose
// spare names may be the same) refuse the removal and stay.
void removeStaleSpares(const std::string& target)
{
    for (unsigned n = 0; n < kSpareNames; ++n)
        fileprim::removeQuietly(spareNameFor(target, n));
}

// The system does not rename over a file that any handle has open, even one
// that shares deletion, and the handle of a killed request stays open until
// its process ends. Such a file is renamed aside, the new file is renamed in,
// and the old one goes when its last handle closes. Between the two renames
// the name holds no file. A writer that has the file open stops this (an open
// that keeps writers out fails): the save fails rather than lose what that
// writer writes.
using Unchanged = std::function<bool(const std::string& name)>;

bool stepAside(const std::string& spare, const std::string& path, const Unchanged& unchanged)
{
    if (!isFile(path))
        throw FileException(path, win32error::kAccessDenied);  // never a directory
    {
        const Held noWriter(fileprim::openDenyingWriters(path));
    }
    if (!unchanged(path))
        return false;
    std::string aside;
    for (unsigned n = 0;; ++n) {
        if (n == kSpareNames)
            throw FileException(path, win32error::kAccessDenied);
        aside = spareNameFor(path, n);
        // Never a name of the file itself (the second name a save gives the
        // old file): a rename onto its own other name does nothing.
        if (exists(aside))
            continue;
        try {
            fileprim::moveAside(path, aside);
            break;
        } catch (const FileException& e) {
            if (!nameTaken(e.errorCode()))
                throw FileException(path, e.errorCode());
        }
    }
    try {
        fileprim::moveOver(spare, path);
    } catch (const FileException& e) {
        try {
            fileprim::moveAside(aside, path);
        } catch (const FileException&) {
            // The old file stays under the spare name; the error below is the one to report.
        }
        throw FileException(path, e.errorCode());
    }
    fileprim::removeQuietly(aside);  // or later, when nobody holds it any more
    return true;
}

// Renames `spare` over the path while `unchanged(path)` holds; false when it
// stopped holding first. Readers see the old file or the new one, never a
// partial file. A reader that has the file open is waited out, up to
// kReplaceWait, and then stepped around.
bool swapIn(const std::string& spare, const std::string& path, const Unchanged& unchanged)
{
    const auto deadline = std::chrono::steady_clock::now() + kReplaceWait;
    for (;;) {
        if (!unchanged(path))
            return false;
        try {
            fileprim::moveOver(spare, path);
            return true;
        } catch (const FileException& e) {
            if (!targetHeld(e.errorCode()))
                throw FileException(path, e.errorCode());
            if (std::chrono::steady_clock::now() >= deadline)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stepAside(spare, path, unchanged);
}

// A second name of the old file, made before the last check: a writer that
// does not take the lock and writes between that check and the rename writes
// into the file this name keeps, where the save can see it afterwards.
// Removed when the save is done with it; none where the file system has no
// links.
class OldFileLink {
public:
    explicit OldFileLink(const std::string& path)
    {
        if (!exists(path))
            return;
        std::uint32_t taken = 0;
        try {
            name_ = claimSpareName(path, [&](const std::string& name) { fileprim::linkTo(path, name); }, taken);
        } catch (const FileException&) {
            name_.clear();  // no links here: the check before the rename is all there is
        }
    }
    OldFileLink(const OldFileLink&) = delete;
    OldFileLink& operator=(const OldFileLink&) = delete;
    ~OldFileLink()
    {
        if (!name_.empty())
            fileprim::removeQuietly(name_);
    }
    const std::string& name() const { return name_; }
    // The link becomes the file again; it is no longer to be removed.
    void keep() { name_.clear(); }

private:
    std::string name_;
};

// Writes `bytes` beside the path and swaps them in while `unchanged` holds;
// false when it stopped holding, and the file is as the other writer left it.
bool replaceWhile(const std::string& path, std::string_view bytes, const Unchanged& unchanged)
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
    SpareFile spare(path, kept);
    try {
        fileprim::writeHeld(spare.handle(), spare.name(), bytes);
    } catch (const FileException& e) {
        throw FileException(path, e.errorCode());
    }
    OldFileLink old(path);  // while the spare file is held: it is not taken for stale
    spare.close();
    const FileStamp ours = fileprim::stampOf(spare.name());
    if (!swapIn(spare.name(), path, unchanged))
        return false;
    spare.renamed();
    // A link that another file's save took for stale and removed tells nothing.
    if (!old.name().empty() && exists(old.name()) && !unchanged(old.name())) {
        // Another writer's change landed between the check and the rename:
        // its file is put back (unless it has written again since, on top of
        // ours), and the save starts again from what is there.
        if (swapIn(old.name(), path, [&](const std::string& name) { return fileprim::stampOf(name) == ours; }))
            old.keep();
        return false;
    }
    if (spare.sawTaken())
        removeStaleSpares(path);
    return true;
}

}  // namespace

std::string spareNameFor(const std::string& path, unsigned n)
{
    const std::size_t start = nameStart(path);
    const std::size_t nameLength = path.size() - start;
    std::size_t digits = nameLength > 5 ? nameLength - 5 : 0;
    digits = digits < 4 ? 4 : (digits > 16 ? 16 : digits);
    return path.substr(0, start) + "~" + hex(nameHash(fileprim::canonicalPath(path)) + n, digits) + ".tmp";
}

std::string lockNameFor(const std::string& path)
{
    const auto [hi, lo] = wideHash(fileprim::canonicalPath(path));
    return "molu-lock-" + hex(hi, 16) + hex(lo, 16);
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

namespace {
// A thread killed inside the C runtime's heap, or inside the system's work
// on a path (its heap, its lock of the current directory), an unwind or a
// message lookup, leaves that lock held for good, and a later request of the
// same process hangs on it. It must hang before it takes a file's lock, never
// while holding it, where it would stop every other process too: it meets
// those locks here first.
void touchProcessLocks(const std::string& path)
{
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* p = allocate(64);
    std::free(p);
    exists(path);
    // A failure inside the lock throws (the unwinder's locks) and looks up
    // the system's message (the loader's).
    volatile int thrown = 0;
    try {
        throw FileException(path, 0);
    } catch (const FileException&) {
        thrown = 1;
    }
    (void)thrown;
}
}  // namespace

FileLock::FileLock(const std::string& path, unsigned waitMilliseconds)
    : handle_((touchProcessLocks(path), fileprim::lockNamed(lockNameFor(path), path, waitMilliseconds)))
{
}

FileLock::~FileLock() { fileprim::unlock(handle_); }

void replaceFile(const std::string& path, std::string_view bytes)
{
    replaceWhile(path, bytes, [](const std::string&) { return true; });
}

SaveAttempt::SaveAttempt(const std::string& path) : path_(path), stamp_(fileprim::stampOf(path)) {}

std::pmr::string SaveAttempt::read(std::pmr::memory_resource* memory)
{
    std::pmr::string bytes = readFile(path_, memory);
    memory_ = memory;
    const std::uint64_t now = fileprim::now();
    if (stamp_.writeTime + kRecentWrite > now || stamp_.writeTime > now) {
        hashed_ = true;
        hash_ = nameHash(bytes);
    }
    return bytes;
}

bool SaveAttempt::unchanged(const std::string& name)
{
    if (fileprim::stampOf(name) != stamp_)
        return false;
    if (!hashed_)
        return true;
    // In the memory of the read: a second heap per request would stay in
    // the cache for good.
    return nameHash(readFile(name, memory_)) == hash_;
}

bool SaveAttempt::replace(std::string_view bytes)
{
    superseded_ = !replaceWhile(path_, bytes, [this](const std::string& name) { return unchanged(name); });
    return !superseded_;
}

void saveChange(const std::string& path, unsigned waitMilliseconds,
                const std::function<void(SaveAttempt& attempt)>& pass)
{
    const FileLock lock(path, waitMilliseconds);
    for (int i = 0; i < kSaveAttempts; ++i) {
        SaveAttempt attempt(path);
        pass(attempt);
        if (!attempt.superseded())
            return;
    }
    throw FileException(path, win32error::kSharingViolation);
}
