#include "../memory.h"

#include <windows.h>

#include <atomic>
#include <new>

// A private heap that belongs to the request alone, made without
// serialization so that no lock is ever held in it.
//
// A heap made for one request and destroyed at its end pays for every page
// anew; under Wine that made a getini of 1,000 entries five times slower. So
// a few heaps that stayed small are lent from one request to the next, with
// their pages. A lent heap is noted with the borrowing thread's id (a handle
// of it cost two round trips to the Wine server, a quarter of a small
// getini): when the thread was killed inside its request, the heap never
// comes back, and the next request that finds the thread ended destroys it.
// Nothing else is kept between requests.

namespace {

// The heaps kept between requests, and how much each may have held: at most
// kKeptHeaps * kKeptBytes stays committed after any sequence of requests.
constexpr int kKeptHeaps = 2;
constexpr std::size_t kKeptBytes = 3u << 20;

enum SlotState : LONG { kEmpty, kIdle, kLent, kBusy };

// Zero before the library runs: no initialisation code, nothing at exit.
struct Slot {
    std::atomic<LONG> state;
    HANDLE heap;
    DWORD borrower;  // the thread the heap is lent to
};
Slot slots[kKeptHeaps];

// What one request's memory knows of itself; it lives in its own heap.
struct Lease {
    HANDLE heap;
    int slot;  // -1: a heap of this request alone
    std::size_t live;
    std::size_t peak;
};

bool claim(Slot& slot, LONG from) { return slot.state.compare_exchange_strong(from, kBusy); }

// Whether the thread of that id has ended: no thread has the id, or the one
// that has it (still held by a handle) has ended. Any other answer keeps the
// heap lent: a heap is never destroyed under a thread that may use it. An id
// that a later thread took keeps the heap until that thread ends.
bool hasEnded(DWORD id)
{
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    if (!thread)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

// Destroys the heaps whose borrowers ended inside their requests.
void reclaimAbandoned()
{
    for (Slot& slot : slots) {
        if (slot.state.load() != kLent || !claim(slot, kLent))
            continue;
        if (!hasEnded(slot.borrower)) {
            slot.state = kLent;
            continue;
        }
        HeapDestroy(slot.heap);  // a failure leaves only memory behind
        slot.state = kEmpty;
    }
}

// An idle heap lent to this thread, or none.
int borrow()
{
    for (int i = 0; i < kKeptHeaps; ++i) {
        Slot& slot = slots[i];
        if (slot.state.load() != kIdle || !claim(slot, kIdle))
            continue;
        slot.borrower = GetCurrentThreadId();
        slot.state = kLent;
        return i;
    }
    return -1;
}

Lease* leaseOf(void* state) { return static_cast<Lease*>(state); }

}  // namespace

DocumentMemory::DocumentMemory()
{
    reclaimAbandoned();
    const int slot = borrow();
    const HANDLE heap = slot >= 0 ? slots[slot].heap : HeapCreate(HEAP_NO_SERIALIZE, kKeptBytes, 0);
    if (!heap)
        throw std::bad_alloc();
    void* place = HeapAlloc(heap, 0, sizeof(Lease));
    if (!place) {
        if (slot < 0)
            HeapDestroy(heap);
        throw std::bad_alloc();  // a lent heap stays lent; reclaimed when this thread ends
    }
    state_ = new (place) Lease{heap, slot, 0, 0};
}

DocumentMemory::~DocumentMemory()
{
    const Lease lease = *leaseOf(state_);
    HeapFree(lease.heap, 0, state_);
    const bool small = lease.peak <= kKeptBytes;
    if (lease.slot >= 0) {
        Slot& slot = slots[lease.slot];
        // Only a request looking for abandoned heaps holds the slot now, for
        // a moment; rather than wait, the heap stays lent and is reclaimed
        // when this thread ends.
        if (!claim(slot, kLent))
            return;
        slot.borrower = 0;
        if (small) {
            slot.state = kIdle;
            return;
        }
        slot.heap = nullptr;
        slot.state = kEmpty;
    } else if (small) {
        for (Slot& slot : slots) {
            if (claim(slot, kEmpty)) {
                slot.heap = lease.heap;
                slot.state = kIdle;
                return;
            }
        }
    }
    HeapDestroy(lease.heap);  // a failure leaves only memory behind
}

void* DocumentMemory::do_allocate(std::size_t bytes, std::size_t alignment)
{
    if (alignment > MEMORY_ALLOCATION_ALIGNMENT)
        throw std::bad_alloc();  // the document asks for no more than a pointer's
    Lease& lease = *leaseOf(state_);
    void* p = HeapAlloc(lease.heap, 0, bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    lease.live += bytes;
    if (lease.live > lease.peak)
        lease.peak = lease.live;
    return p;
}

void DocumentMemory::do_deallocate(void* p, std::size_t bytes, std::size_t)
{
    Lease& lease = *leaseOf(state_);
    lease.live -= bytes;
    HeapFree(lease.heap, 0, p);  // a failure means a corrupted heap; nobody to tell
}
