/*
 * Makes and checks files of a given size by touching just their two ends, so that a file over 4 GB
 * costs little disk space or time.
 */
#include "../sparse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

void makeSparseFile(const std::string& name, const std::string& head, std::uint64_t size, const std::string& tail)
{
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    // The tail's write sets the length: for 2^32 + 27 bytes and "tail" it starts at 2^32 + 23. The
    // size must be at least the tail's, or the unsigned subtraction wraps.
    const bool ok = fd >= 0 && ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                    ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
                        static_cast<ssize_t>(tail.size());
    // Closed before the throw, which would otherwise leak the descriptor.
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("cannot make " + name);
}

bool sparseFileIs(const std::string& name, const std::string& head, std::uint64_t size, const std::string& tail)
{
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st;
    std::string h(head.size(), '\0'), t(tail.size(), '\0');
    // The bytes between head and tail are not compared.
    const bool ok = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size &&
                    ::pread(fd, &h[0], h.size(), 0) == static_cast<ssize_t>(h.size()) && h == head &&
                    ::pread(fd, &t[0], t.size(), static_cast<off_t>(size - tail.size())) ==
                        static_cast<ssize_t>(t.size()) &&
                    t == tail;
    ::close(fd);
    return ok;
}
