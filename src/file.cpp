#include "file.h"

#include <cstdlib>
#include <functional>
#include <utility>

namespace {
constexpr std::uint32_t kReadOnly = 0x01;
constexpr std::uint32_t kHidden = 0x02;
constexpr std::uint32_t kSystem = 0x04;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
constexpr std::uint32_t kNormal = 0x80;

// How long a save waits for readers to close the file it replaces.
constexpr unsigned kReplaceWaitMilliseconds = 1000;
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

// Tells a file's bytes from other bytes within one request: the standard
// library's hash, eight bytes a step (FNV-1a, a byte a step, took a tenth
// of a millisecond per 50 KB).
std::size_t contentHash(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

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

// Removes a name that the save is done with. A removal that fails (a
// scanner had the name open for a moment) is tried once more; a name still
// held stays, and a later save that meets it removes it.
void removeDone(const std::string& name)
{
    if (!fileprim::removeQuietly(name)) {
        fileprim::sleepMilliseconds(10);
        fileprim::removeQuietly(name);
    }
}

// The stamp of a file that is not there is the empty one; any other failure
// of the look raises.
FileStamp stampOf(const std::string& path)
{
    const FileLook look = fileprim::lookAt(path);
    if (look.error == win32error::kFileNotFound)
        return FileStamp{};
    if (!look.found())
        throw FileException(path, look.error);
    return look.stamp;
}

// Claims the first spare name of the file that `claim` can take, passing over
// number `skip` (the save's own spare file). A name found taken is removed
// once (a save that died left it) and tried again; one that a dead handle
// still holds is stepped over. Answers the number claimed, or kSpareNames when
// every name was taken; `taken` keeps the last refusal for a name in use. Any
// other failure of `claim` goes to the caller.
template <typename Claim>
unsigned claimSpareName(const SaveNames& names, Claim claim, std::uint32_t& taken, unsigned skip = kSpareNames)
{
    bool removed = false;
    for (unsigned n = 0; n < kSpareNames;) {
        if (n == skip) {
            ++n;
            continue;
        }
        const std::string name = names.spare(n);
        try {
            claim(name);
            return n;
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
    return kSpareNames;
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
    SpareFile(const std::string& target, const SaveNames& names, std::uint32_t attributes)
    {
        std::uint32_t taken = 0;
        try {
            number_ = claimSpareName(
                names, [&](const std::string& name) { handle_ = fileprim::createHeld(name, attributes); }, taken);
        } catch (const FileException& e) {
            throw FileException(target, e.errorCode());
        }
        sawTaken_ = taken != 0;
        if (number_ == kSpareNames)
            throw FileException(target, taken);
        name_ = names.spare(number_);
    }
    SpareFile(const SpareFile&) = delete;
    SpareFile& operator=(const SpareFile&) = delete;
    ~SpareFile()
    {
        close();
        if (!renamed_)
            removeDone(name_);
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
    unsigned number() const { return number_; }
    void renamed() { renamed_ = true; }
    // Whether a spare name was found taken: stale ones may be left to remove.
    bool sawTaken() const { return sawTaken_; }

private:
    std::string name_;
    unsigned number_ = kSpareNames;
    void* handle_ = nullptr;
    bool renamed_ = false;
    bool sawTaken_ = false;
};

// Spare files that dead handles held when they were met are removed once
// nobody holds them; held ones (also another file's save in progress, whose
// spare names may be the same) refuse the removal and stay.
void removeStaleSpares(const SaveNames& names)
{
    for (unsigned n = 0; n < kSpareNames; ++n)
        fileprim::removeQuietly(names.spare(n));
}

// Whether the file under a name, whose stamp is now the one given, is still
// what the save began with; none for a replacement that checks nothing.
using Unchanged = std::function<bool(const std::string& name, const FileStamp& stamp)>;

// The system does not rename over a file that any handle has open, even one
// that shares deletion, and the handle of a killed request stays open until
// its process ends. Such a file is renamed aside, the new file is renamed in,
// and the old one goes when its last handle closes. Between the two renames
// the name holds no file. A writer that has the file open stops this (an open
// that keeps writers out fails): the save fails rather than lose what that
// writer writes.
bool stepAside(const std::string& spare, const std::string& path, const SaveNames& names, const Unchanged& unchanged,
               const std::string& secondName)
{
    if (!isFile(path))
        throw FileException(path, win32error::kAccessDenied);  // never a directory
    {
        const Held noWriter(fileprim::openDenyingWriters(path));
    }
    if (unchanged && !unchanged(path, stampOf(path)))
        return false;
    std::string aside;
    for (unsigned n = 0;; ++n) {
        if (n == kSpareNames)
            throw FileException(path, win32error::kAccessDenied);
        aside = names.spare(n);
        // Never a name of the file itself: the second name this save gave the
        // old file, or one that a killed save left. A rename onto the file's
        // own other name does nothing, which the look after it tells.
        if (aside == secondName || aside == spare || exists(aside))
            continue;
        try {
            fileprim::moveAside(path, aside);
        } catch (const FileException& e) {
            if (!nameTaken(e.errorCode()))
                throw FileException(path, e.errorCode());
            continue;
        }
        if (!fileprim::lookAt(path).found())
            break;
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
    removeDone(aside);  // or later, when nobody holds it any more
    return true;
}

// Renames `spare` over the path while `unchanged` holds for it; false when it
// stopped holding first. Readers see the old file or the new one, never a
// partial file. A reader that has the file open is waited out, up to
// kReplaceWaitMilliseconds, and then stepped around.
bool swapIn(const std::string& spare, const std::string& path, const SaveNames& names, const Unchanged& unchanged,
            const std::string& secondName)
{
    RetryWait wait(kReplaceWaitMilliseconds);
    for (;;) {
        if (unchanged && !unchanged(path, stampOf(path)))
            return false;
        try {
            fileprim::moveOver(spare, path);
            return true;
        } catch (const FileException& e) {
            if (!targetHeld(e.errorCode()))
                throw FileException(path, e.errorCode());
        }
        if (!wait.pause())
            break;
    }
    return stepAside(spare, path, names, unchanged, secondName);
}

// A second name of the old file, made before the last check: a writer that
// does not take the lock and writes between that check and the rename writes
// into the file this name keeps, where the save can see it afterwards.
// Removed when the save is done with it; none where the file system has no
// links, or where the look found no file.
class OldFileLink {
public:
    OldFileLink(const std::string& path, const SaveNames& names, bool found, unsigned spareNumber)
    {
        if (!found)
            return;
        std::uint32_t taken = 0;
        try {
            const unsigned n = claimSpareName(
                names, [&](const std::string& name) { fileprim::linkTo(path, name); }, taken, spareNumber);
            if (n != kSpareNames)
                name_ = names.spare(n);
        } catch (const FileException&) {
            // No links here (or the file went): the check before the rename is all there is.
        }
    }
    OldFileLink(const OldFileLink&) = delete;
    OldFileLink& operator=(const OldFileLink&) = delete;
    ~OldFileLink()
    {
        if (!name_.empty())
            removeDone(name_);
    }
    const std::string& name() const { return name_; }
    // The link becomes the file again; it is no longer to be removed.
    void keep() { name_.clear(); }

private:
    std::string name_;
};

// What a save's read has not asked: whether another process holds the file.
constexpr std::uint32_t kNotAsked = ~std::uint32_t(0);

// A holder that does not share deletion (a C runtime's fopen) stops every
// rename of the file: it is waited for as a reader that shares everything
// is, and the save fails with the holder's error only when it is still
// there. `blocked` is what the save's read met (kNotAsked: nothing yet).
void waitReplaceable(const std::string& path, std::uint32_t blocked)
{
    RetryWait wait(kReplaceWaitMilliseconds);
    for (;;) {
        if (blocked != kNotAsked && (blocked != win32error::kSharingViolation || !wait.pause()))
            throw FileException(path, blocked);
        try {
            fileprim::checkReplaceable(path);
            return;
        } catch (const FileException& e) {
            blocked = e.errorCode();
        }
    }
}

// Writes `bytes` beside the path and swaps them in while `unchanged` holds;
// false when it stopped holding, and the file is as the other writer left it.
// `look` is what the save found at the path; `blocked` the error that a
// replacement meets because another process holds the file (0: none), or
// kNotAsked.
bool replaceWhile(const std::string& path, const SaveNames& names, const FileLook& look, std::uint32_t blocked,
                  std::string_view bytes, const Unchanged& unchanged)
{
    std::uint32_t kept = kNormal;
    if (look.found()) {
        // The system protects a read-only file from replacement as from
        // deletion; refuse before any work is done.
        if (look.attributes & kReadOnly)
            throw FileException(path, win32error::kAccessDenied);
        if (blocked != 0)
            waitReplaceable(path, blocked);
        // The new file keeps the old one's visible attributes.
        if (const std::uint32_t carried = look.attributes & (kHidden | kSystem | kArchive))
            kept = carried;
    }
    SpareFile spare(path, names, kept);
    try {
        fileprim::writeHeld(spare.handle(), spare.name(), bytes);
    } catch (const FileException& e) {
        throw FileException(path, e.errorCode());
    }
    OldFileLink old(path, names, look.found(), spare.number());  // while the spare file is held: not taken for stale
    spare.close();
    const FileStamp ours = stampOf(spare.name());
    // With the old file's second name kept, the check before the rename is
    // the stamp alone: a change that the stamp does not show is found in the
    // old file after the rename and put back, and the file is read once more
    // only then, not twice.
    const Unchanged stampUnchanged = [&](const std::string&, const FileStamp& now) { return now == look.stamp; };
    if (!swapIn(spare.name(), path, names, unchanged && !old.name().empty() ? stampUnchanged : unchanged, old.name()))
        return false;
    spare.renamed();
    if (unchanged && !old.name().empty()) {
        // A link that another file's save took for stale and removed tells nothing.
        const FileLook linked = fileprim::lookAt(old.name());
        if (linked.found() && !unchanged(old.name(), linked.stamp)) {
            // Another writer's change landed between the check and the rename:
            // its file is put back (unless it has written again since, on top
            // of ours), and the save starts again from what is there.
            if (swapIn(old.name(), path, names, [&](const std::string&, const FileStamp& now) { return now == ours; },
                       old.name()))
                old.keep();
            return false;
        }
    }
    if (spare.sawTaken())
        removeStaleSpares(names);
    return true;
}

// A thread killed inside the C runtime's heap, or inside the system's work
// on a path (its heap, its lock of the current directory), an unwind or a
// message lookup, leaves that lock held for good, and a later request of the
// same process hangs on it. It must hang before it takes a file's lock, never
// while holding it, where it would stop every other process too: it meets
// those locks here first. The system's work on a path it has already met:
// the lock's name comes from the canonical path, made just before, and
// making it (GetFullPathNameW, getcwd) takes the same heap and the same lock
// of the current directory as every later call on the path does (they make
// the path absolute the same way), so no call on the path is needed here.
void touchProcessLocks(const std::string& path)
{
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* p = allocate(64);
    std::free(p);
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

SaveNames::SaveNames(const std::string& path)
{
    const ResolvedPath resolved = fileprim::resolvePath(path);
    const auto [hi, lo] = wideHash(resolved.canonical);
    lock_ = "molu-lock-" + hex(hi, 16) + hex(lo, 16);
    hash_ = nameHash(resolved.canonical);
    target_ = resolved.target.empty() ? path : resolved.target;
    const std::size_t start = nameStart(target_);
    directory_ = target_.substr(0, start);
    const std::size_t nameLength = target_.size() - start;
    const std::size_t digits = nameLength > 5 ? nameLength - 5 : 0;
    digits_ = digits < 4 ? 4 : (digits > 16 ? 16 : digits);
}

std::string SaveNames::spare(unsigned n) const { return directory_ + "~" + hex(hash_ + n, digits_) + ".tmp"; }

std::string spareNameFor(const std::string& path, unsigned n) { return SaveNames(path).spare(n); }

std::string lockNameFor(const std::string& path) { return SaveNames(path).lock(); }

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

// One millisecond more for a limit: the clock's reading cuts the start
// down, and the whole limit is to pass.
RetryWait::RetryWait(unsigned limitMilliseconds, unsigned pauseMilliseconds)
    : deadline_(fileprim::monotonicMilliseconds() + limitMilliseconds + (limitMilliseconds ? 1 : 0)),
      pause_(pauseMilliseconds)
{
}

bool RetryWait::pause()
{
    const std::uint64_t now = fileprim::monotonicMilliseconds();
    if (now >= deadline_)
        return false;
    // Never past the deadline by more than the last check's own lateness.
    fileprim::sleepMilliseconds(static_cast<unsigned>(deadline_ - now < pause_ ? deadline_ - now : pause_));
    return true;
}

FileView::FileView(const std::string& path) : path_(path), look_(fileprim::lookAt(path)) {}

FileLock::FileLock(const std::string& path, unsigned waitMilliseconds)
    : FileLock(SaveNames(path), path, waitMilliseconds)
{
}

FileLock::FileLock(const SaveNames& names, const std::string& path, unsigned waitMilliseconds)
    : handle_((touchProcessLocks(path), fileprim::lockNamed(names.lock(), path, waitMilliseconds, abandoned_)))
{
}

std::size_t logTextStart(std::string_view start, bool& utf16)
{
    utf16 = start.substr(0, 2) == "\xFF\xFE";
    return utf16 ? 2 : start == "\xEF\xBB\xBF" ? 3 : 0;
}

std::size_t afterLastLineEnd(std::string_view piece, std::uint64_t at, bool utf16)
{
    for (std::size_t i = piece.size(); i-- > 0;) {
        if (piece[i] != '\n')
            continue;
        if (!utf16)
            return i + 1;
        if ((at + i) % 2 == 0 && i + 1 < piece.size() && piece[i + 1] == '\0')
            return i + 2;
    }
    return std::string_view::npos;
}

FileLock::~FileLock() { fileprim::unlock(handle_); }

namespace {
// Replaces the file that the path names, in its own folder: through a link
// the link stays, and the file it names is saved. A failure names the path
// as the caller gave it.
bool replaceNamed(const std::string& path, const SaveNames& names, const FileLook& look, std::uint32_t blocked,
                  std::string_view bytes, const Unchanged& unchanged)
{
    try {
        return replaceWhile(names.target(), names, look, blocked, bytes, unchanged);
    } catch (const FileException& e) {
        if (names.target() == path)
            throw;
        throw FileException(path, e.errorCode());
    }
}
}  // namespace

void replaceFile(const std::string& path, std::string_view bytes)
{
    const FileView view(path);
    replaceNamed(path, SaveNames(path), view.look(), kNotAsked, bytes, Unchanged());
}

FileRead readSettled(const std::string& path, std::pmr::memory_resource* memory, unsigned waitMilliseconds)
{
    for (bool again = false;; again = true) {
        FileRead got{fileprim::lookAt(path), std::pmr::string(memory)};
        if (got.look.found() && !got.look.isDir()) {
            try {
                got.bytes = readFile(path, memory);
                return got;
            } catch (const FileException& e) {
                if (again || e.errorCode() != win32error::kFileNotFound)
                    throw;
            }
        } else if (again || got.look.error != win32error::kFileNotFound) {
            return got;
        }
        // Once the save that may hold the lock lets go, its file is there.
        const FileLock waited(path, waitMilliseconds);
    }
}

namespace {
// A save's look: a missing file is a new one; a look that fails otherwise
// (a missing directory, an invalid name) ends the save.
FileView lookForSave(const std::string& path)
{
    FileView view(path);
    if (!view.found() && view.look().error != win32error::kFileNotFound)
        throw FileException(path, view.look().error);
    return view;
}
}  // namespace

FileSave::FileSave(const std::string& path, unsigned waitMilliseconds)
    : path_(path), names_(path), lock_(names_, path, waitMilliseconds), view_(lookForSave(path))
{
}

std::pmr::string FileSave::read(std::pmr::memory_resource* memory)
{
    // A read-only file is refused whatever holds it: no need to ask.
    std::uint32_t* blocked = (view_.look().attributes & kReadOnly) ? nullptr : &replaceBlocked_;
    std::pmr::string bytes = view_.read(memory, blocked);
    read_ = true;
    memory_ = memory;
    const std::uint64_t now = fileprim::now();
    const std::uint64_t written = view_.look().stamp.writeTime;
    if (written + kRecentWrite > now || written > now) {
        hashed_ = true;
        hash_ = contentHash(bytes);
    }
    return bytes;
}

bool FileSave::unchanged(const std::string& name, const FileStamp& stamp)
{
    if (stamp != view_.look().stamp)
        return false;
    if (!hashed_)
        return true;
    // In the memory of the read: a second heap per request would stay in
    // the cache for good.
    return contentHash(readFile(name, memory_)) == hash_;
}

bool FileSave::commit(std::string_view bytes)
{
    return replaceNamed(path_, names_, view_.look(), read_ ? replaceBlocked_ : kNotAsked, bytes,
                        [this](const std::string& name, const FileStamp& stamp) { return unchanged(name, stamp); });
}

void FileSave::again()
{
    if (passes_ == kSaveAttempts)
        throw FileException(path_, win32error::kSharingViolation);
    ++passes_;
    view_ = lookForSave(path_);
    read_ = hashed_ = false;
    replaceBlocked_ = 0;
}
