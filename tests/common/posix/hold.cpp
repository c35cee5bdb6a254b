#include "../hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

// POSIX has no share modes: an open file stops no rename.
void* holdSharingAll(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd < 0 ? nullptr : reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1);
}

void letGo(void* held)
{
    if (held)
        ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(held) - 1));
}
