#include "../memory.h"

#include <windows.h>

#include <new>

// A private heap of the request's own, made without serialization so that no
// lock is ever held in it, and destroyed whole when the request ends: nothing
// stays between requests. It starts with the system's least commitment, so
// that a request whose thread is killed leaves behind only the heap it had
// grown to for its own file.

namespace {

HANDLE heapOf(void* state) { return static_cast<HANDLE>(state); }

}  // namespace

DocumentMemory::DocumentMemory()
{
    state_ = HeapCreate(HEAP_NO_SERIALIZE, 0, 0);
    if (!state_)
        throw std::bad_alloc();
}

DocumentMemory::~DocumentMemory()
{
    HeapDestroy(heapOf(state_));  // a failure leaves only memory behind
}

void* DocumentMemory::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (alignment > MEMORY_ALLOCATION_ALIGNMENT)
        throw std::bad_alloc();  // the document asks for no more than a pointer's
    void* p = HeapAlloc(heapOf(state_), 0, bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void DocumentMemory::do_deallocate(void* p, std::size_t, std::size_t)
{
    HeapFree(heapOf(state_), 0, p);  // a failure means a corrupted heap; nobody to tell
}
