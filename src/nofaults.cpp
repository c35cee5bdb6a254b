// The shipped library: no primitive ever fails on purpose.
#include "faults.h"

std::uint32_t faults::injected(const char*) { return 0; }
std::size_t faults::writable(std::size_t size) { return size; }
