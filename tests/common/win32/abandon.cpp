#include "../abandon.h"

#include <thread>

#include "file.h"

// The system abandons a mutex whose owning thread ends.
void dieHoldingLock(const std::string& path)
{
    std::thread([&] { new FileLock(path, 1000); }).join();
}
