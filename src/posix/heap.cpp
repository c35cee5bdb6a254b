// The POSIX stand-in keeps the C library's allocator, which needs no hold.
#include "heap.h"

HeapHold::HeapHold() : held_(false) {}
HeapHold::~HeapHold() { (void)held_; }
