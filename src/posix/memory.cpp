#include "../memory.h"

// The stand-in takes the request's memory from the C++ runtime, where the
// sanitizers see every allocation and every leak.

namespace {

std::pmr::memory_resource* upstream(void* state) { return static_cast<std::pmr::memory_resource*>(state); }

}  // namespace

DocumentMemory::DocumentMemory() : state_(std::pmr::new_delete_resource()) {}
DocumentMemory::~DocumentMemory() = default;

void* DocumentMemory::do_allocate(std::size_t bytes, std::size_t alignment)
{
    return upstream(state_)->allocate(bytes, alignment);
}

void DocumentMemory::do_deallocate(void* p, std::size_t bytes, std::size_t alignment)
{
    upstream(state_)->deallocate(p, bytes, alignment);
}
