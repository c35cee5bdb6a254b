// A private heap kept for the life of the process.
#include "../memory.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace {

// What stays committed between requests: the tables of a file of several
// tens of thousands of entries.
constexpr SIZE_T kKeptCommitted = 4u << 20;

class HeapResource : public std::pmr::memory_resource {
public:
    explicit HeapResource(HANDLE heap) : heap_(heap) {}

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (alignment > MEMORY_ALLOCATION_ALIGNMENT)
            throw std::bad_alloc();  // the tables ask for no more than a pointer's
        void* p = HeapAlloc(heap_, 0, bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    void do_deallocate(void* p, std::size_t, std::size_t) override
    {
        // A failure here means a corrupted heap; there is nobody to tell.
        HeapFree(heap_, 0, p);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    HANDLE heap_;
};

std::atomic<HeapResource*> resource{nullptr};

}  // namespace

std::pmr::memory_resource* documentMemory()
{
    if (HeapResource* r = resource.load(std::memory_order_acquire))
        return r;
    // Made without a lock: a thread that loses the race destroys its own.
    const HANDLE heap = HeapCreate(0, kKeptCommitted, 0);
    if (!heap)
        return std::pmr::new_delete_resource();
    auto* mine = static_cast<HeapResource*>(HeapAlloc(heap, 0, sizeof(HeapResource)));
    if (!mine) {
        HeapDestroy(heap);
        return std::pmr::new_delete_resource();
    }
    new (mine) HeapResource(heap);
    HeapResource* expected = nullptr;
    if (!resource.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) {
        HeapDestroy(heap);
        return expected;
    }
    return mine;
}
