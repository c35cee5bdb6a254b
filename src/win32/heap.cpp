// The library's own allocator on Windows: it replaces operator new and
// delete in the DLL (and in the test programs linked with the core).
//
// A request allocates everything it uses and frees it all before it returns:
// mostly small strings and table entries, tens of thousands of them for a
// large INI file. Small blocks (up to kLargest bytes) come from 64 KB slabs,
// each slab serving one block size, with a free list per slab: an allocation
// or a free is a few instructions under a spin lock, and takes no lock at all
// on the thread that holds the allocator for a request (HeapHold).
//
// The slabs live in one reserved stretch of address space. A slab that
// empties goes back to a pool of committed slabs, or is decommitted when
// kKeptSlabs are committed already, so a large request gives its memory
// back. The slab a size is currently served from waits, empty, for the end
// of the request before it goes back, so that one block taken and given back
// over and over does not commit and decommit a slab each time.
//
// Larger blocks come from a private heap with 4 MB committed up front: on the
// process heap the system decommits a request's pages when it frees them and
// commits them again on the next request, which under some systems costs more
// than the request itself.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "heap.h"

namespace {

constexpr SIZE_T kCommitted = 4 << 20;

constexpr std::size_t kSlab = 64 << 10;  // the reservation granularity: slabs are aligned to their size
constexpr std::size_t kRegion = sizeof(void*) == 8 ? (256u << 20) : (32u << 20);
constexpr std::size_t kSlabCount = kRegion / kSlab;
constexpr std::size_t kKeptSlabs = 64;  // 4 MB
// Block sizes: multiples of 16 (the default new alignment) up to 512, then
// of 128 up to 8 KB, so that a block wastes at most a fifth of itself.
constexpr std::size_t kFine = 16;
constexpr std::size_t kFineUpTo = 512;
constexpr std::size_t kCoarse = 128;
constexpr std::size_t kLargest = 8192;
constexpr std::size_t kFineClasses = kFineUpTo / kFine;
constexpr std::size_t kClasses = kFineClasses + (kLargest - kFineUpTo) / kCoarse;

std::size_t classOf(std::size_t size)
{
    if (size <= kFineUpTo)
        return (size + kFine - 1) / kFine - 1;
    return kFineClasses + (size - kFineUpTo + kCoarse - 1) / kCoarse - 1;
}

std::size_t sizeOfClass(std::size_t cls)
{
    if (cls < kFineClasses)
        return (cls + 1) * kFine;
    return kFineUpTo + (cls - kFineClasses + 1) * kCoarse;
}

constexpr std::uint32_t kHeader = 64;  // where a slab's first block starts

// At the start of every committed slab.
struct Slab {
    Slab* next;  // in its size's list of slabs with room, or in the pool of empty slabs
    Slab* prev;
    void* freeList;
    std::uint32_t bump;  // offset of the part never handed out
    std::uint32_t live;  // blocks handed out and not freed
    std::uint32_t size;  // block size
    std::uint32_t cls;
    bool listed;         // in its size's list
};
static_assert(sizeof(Slab) <= kHeader, "slab header too large");

HANDLE heap = nullptr;
char* region = nullptr;
bool tried = false;
bool released = false;  // the library is unloading: frees are no longer needed
LONG lock = 0;
DWORD owner = 0;  // the thread that holds the lock for a request; 0 is no thread

Slab* withRoom[kClasses];  // per size: slabs that can hand out a block, the current one first
Slab* emptySlabs = nullptr;
std::size_t committedSlabs = 0;
std::size_t highWater = 0;  // slabs below this index have been committed at least once
std::uint16_t decommitted[kSlabCount];
std::size_t decommittedCount = 0;

void acquire()
{
    // Sleep(0) gives way only to threads of the same or higher priority;
    // Sleep(1) lets a holder of lower priority run, and it may hold the lock
    // for a whole request.
    for (int tries = 0; __atomic_exchange_n(&lock, 1, __ATOMIC_ACQUIRE) != 0; ++tries)
        Sleep(tries < 16 ? 0 : 1);
}

void unlock() { __atomic_store_n(&lock, 0, __ATOMIC_RELEASE); }

// Only the holder itself can have stored its own id in `owner`.
bool holding() { return __atomic_load_n(&owner, __ATOMIC_RELAXED) == GetCurrentThreadId(); }

// Takes the lock unless this thread holds it already.
class Guard {
public:
    Guard() : taken_(!holding())
    {
        if (taken_)
            acquire();
    }
    ~Guard()
    {
        if (taken_)
            unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    const bool taken_;
};

void releaseAll()
{
    Guard guard;
    released = true;
    if (heap)
        HeapDestroy(heap);
    heap = nullptr;
    if (region)
        VirtualFree(region, 0, MEM_RELEASE);
    region = nullptr;
}

// Called under the lock.
void setUp()
{
    tried = true;
    heap = HeapCreate(0, kCommitted, 0);
    region = static_cast<char*>(VirtualAlloc(nullptr, kRegion, MEM_RESERVE, PAGE_READWRITE));
    // Registered at the first allocation, so it runs after the destructor of
    // every static object that allocated.
    if ((heap || region) && std::atexit(releaseAll) != 0) {
        if (heap)
            HeapDestroy(heap);
        if (region)
            VirtualFree(region, 0, MEM_RELEASE);
        heap = nullptr;
        region = nullptr;
    }
}

bool inRegion(const void* p)
{
    const char* c = static_cast<const char*>(p);
    return region && c >= region && c < region + kRegion;
}

void unlist(Slab* s)
{
    if (s->prev)
        s->prev->next = s->next;
    else
        withRoom[s->cls] = s->next;
    if (s->next)
        s->next->prev = s->prev;
    s->listed = false;
}

void listFirst(Slab* s)
{
    s->prev = nullptr;
    s->next = withRoom[s->cls];
    if (s->next)
        s->next->prev = s;
    withRoom[s->cls] = s;
    s->listed = true;
}

Slab* takeSlab()
{
    if (Slab* s = emptySlabs) {
        emptySlabs = s->next;
        return s;
    }
    char* at;
    if (decommittedCount > 0)
        at = region + decommitted[decommittedCount - 1] * kSlab;
    else if (highWater < kSlabCount)
        at = region + highWater * kSlab;
    else
        return nullptr;
    if (!VirtualAlloc(at, kSlab, MEM_COMMIT, PAGE_READWRITE))
        return nullptr;
    if (decommittedCount > 0)
        --decommittedCount;
    else
        ++highWater;
    ++committedSlabs;
    return reinterpret_cast<Slab*>(at);
}

void giveBack(Slab* s)
{
    if (committedSlabs > kKeptSlabs && VirtualFree(s, kSlab, MEM_DECOMMIT)) {
        --committedSlabs;
        decommitted[decommittedCount++] =
            static_cast<std::uint16_t>((reinterpret_cast<char*>(s) - region) / kSlab);
        return;
    }
    s->next = emptySlabs;
    emptySlabs = s;
}

// Gives back the slabs that requests left empty as the current slab of their
// size; only the kept ones stay committed. Called under the lock.
void trim()
{
    for (std::size_t cls = 0; cls < kClasses; ++cls) {
        Slab* s = withRoom[cls];
        if (s && s->live == 0) {
            unlist(s);
            giveBack(s);
        }
    }
}

// Called under the lock; null when no slab can be had.
void* allocateSmall(std::size_t size)
{
    const std::size_t cls = classOf(size);
    Slab* s = withRoom[cls];
    if (!s) {
        s = takeSlab();
        if (!s)
            return nullptr;
        s->freeList = nullptr;
        s->bump = kHeader;
        s->live = 0;
        s->size = static_cast<std::uint32_t>(sizeOfClass(cls));
        s->cls = static_cast<std::uint32_t>(cls);
        listFirst(s);
    }
    void* p;
    if (s->freeList) {
        p = s->freeList;
        s->freeList = *static_cast<void**>(p);
    } else {
        p = reinterpret_cast<char*>(s) + s->bump;
        s->bump += s->size;
    }
    ++s->live;
    if (!s->freeList && s->bump + s->size > kSlab)
        unlist(s);
    return p;
}

// Called under the lock.
void releaseSmall(void* p)
{
    Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlab - 1));
    *static_cast<void**>(p) = s->freeList;
    s->freeList = p;
    --s->live;
    if (s->live == 0 && withRoom[s->cls] != s) {
        // Empty and not the current slab of its size.
        if (s->listed)
            unlist(s);
        giveBack(s);
    } else if (!s->listed) {
        listFirst(s);
    }
}

void* allocate(std::size_t size)
{
    if (size == 0)
        size = 1;
    {
        Guard guard;
        if (!tried)
            setUp();
        if (region && size <= kLargest)
            if (void* p = allocateSmall(size))
                return p;
        if (heap)
            return HeapAlloc(heap, 0, size);
    }
    return std::malloc(size);  // no private heap could be made
}

void release(void* p)
{
    if (!p)
        return;
    {
        Guard guard;
        if (released)
            return;
        if (inRegion(p)) {
            releaseSmall(p);
            return;
        }
        if (heap) {
            HeapFree(heap, 0, p);
            return;
        }
    }
    std::free(p);
}

void* allocateOrThrow(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

HeapHold::HeapHold() : held_(!holding())
{
    if (held_) {
        acquire();
        __atomic_store_n(&owner, GetCurrentThreadId(), __ATOMIC_RELAXED);
    }
}

HeapHold::~HeapHold()
{
    if (held_) {
        if (region && !released)
            trim();
        __atomic_store_n(&owner, 0, __ATOMIC_RELAXED);
        unlock();
    }
}

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
