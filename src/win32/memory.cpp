#include "../memory.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace {

// What a heap keeps committed between requests: the document of a file of
// several tens of thousands of entries.
constexpr SIZE_T kKeptCommitted = 4u << 20;

// Heaps between requests; more requests at once make heaps of their own.
// Zero before the library runs: no initialisation code, nothing at exit.
std::atomic<HANDLE> cachedHeaps[4];

}  // namespace

DocumentMemory::DocumentMemory()
{
    for (std::atomic<HANDLE>& slot : cachedHeaps) {
        if (const HANDLE heap = slot.exchange(nullptr)) {
            heap_ = heap;
            return;
        }
    }
    heap_ = HeapCreate(HEAP_NO_SERIALIZE, kKeptCommitted, 0);
    if (!heap_)
        throw std::bad_alloc();
}

DocumentMemory::~DocumentMemory()
{
    for (std::atomic<HANDLE>& slot : cachedHeaps) {
        HANDLE empty = nullptr;
        if (slot.compare_exchange_strong(empty, heap_))
            return;
    }
    HeapDestroy(heap_);  // a failure leaves only memory behind
}

void* DocumentMemory::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (alignment > MEMORY_ALLOCATION_ALIGNMENT)
        throw std::bad_alloc();  // the document asks for no more than a pointer's
    void* p = HeapAlloc(heap_, 0, bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void DocumentMemory::do_deallocate(void* p, std::size_t, std::size_t)
{
    HeapFree(heap_, 0, p);  // a failure means a corrupted heap; nobody to tell
}
