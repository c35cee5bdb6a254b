// The library's own heap, for the DLL only: a private heap with 4 MB
// committed up front. A request allocates everything it uses and frees it
// all before it returns; on the process heap the system then decommits those
// pages and commits them again on the next request, which under some
// systems costs more than the request itself. Larger requests grow the heap
// beyond its first 4 MB as usual, and that growth is given back.
#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

constexpr SIZE_T kCommitted = 4 << 20;

HANDLE heap = nullptr;
bool released = false;  // the library is unloading: frees are no longer needed

void releaseHeap()
{
    released = true;
    HANDLE h = heap;
    heap = nullptr;
    if (h)
        HeapDestroy(h);
}

void* allocate(std::size_t size)
{
    if (!heap && !released) {
        heap = HeapCreate(0, kCommitted, 0);
        // Registered at the first allocation, so it runs after the destructor
        // of every static object that allocated.
        if (heap && std::atexit(releaseHeap) != 0) {
            HeapDestroy(heap);
            heap = nullptr;
        }
    }
    if (heap)
        return HeapAlloc(heap, 0, size ? size : 1);
    return std::malloc(size ? size : 1);  // no private heap could be made
}

void release(void* p)
{
    if (!p)
        return;
    if (heap)
        HeapFree(heap, 0, p);
    else if (!released)
        std::free(p);
}

void* allocateOrThrow(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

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
