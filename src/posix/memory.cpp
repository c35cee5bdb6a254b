#include "../memory.h"

#include <new>

DocumentMemory::DocumentMemory() = default;
DocumentMemory::~DocumentMemory() = default;

void* DocumentMemory::do_allocate(std::size_t bytes, std::size_t alignment)
{
    return ::operator new(bytes, std::align_val_t(alignment));
}

void DocumentMemory::do_deallocate(void* p, std::size_t, std::size_t alignment)
{
    ::operator delete(p, std::align_val_t(alignment));
}
