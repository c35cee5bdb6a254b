// The allocator's side of a request.
#pragma once

// Reserves the library's allocator for the calling thread while it lives:
// the thread's allocations and frees then take no lock of their own, and
// other threads wait until it is gone. Nests on one thread.
class HeapHold {
public:
    HeapHold();
    ~HeapHold();
    HeapHold(const HeapHold&) = delete;
    HeapHold& operator=(const HeapHold&) = delete;

private:
    bool held_;
};
