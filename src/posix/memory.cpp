// The stand-in allocates from the C++ runtime, where sanitizers see it.
#include "../memory.h"

std::pmr::memory_resource* documentMemory() { return std::pmr::new_delete_resource(); }
