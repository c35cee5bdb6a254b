/*
 * Makes a file that is large in size but is given only a head and a tail, and checks such a file
 * without reading what lies between. Both functions hold the handle in a class that closes it on
 * every way out, and both find the tail by seeking to the size less the tail's length, so size
 * must not be smaller than the tail.
 */
#include "../sparse.h"

#include <windows.h>
#include <winioctl.h>

#include <stdexcept>

namespace {

class File {
public:
    File(const std::string& name, DWORD access, DWORD disposition)
        : h_(CreateFileA(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
        // Throwing here means the destructor runs only for a handle that did open.
        if (h_ == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + name);
    }
    ~File() { CloseHandle(h_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

bool seek(HANDLE h, std::uint64_t at)
{
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(at);
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

void makeSparseFile(const std::string& name, const std::string& head, std::uint64_t size, const std::string& tail)
{
    File f(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    DWORD n = 0;
    // Without it a Windows volume would write the zeros; the tests go on either way.
    DeviceIoControl(f.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr);
    // With a size of 5000000000 and a 4-byte tail, the second write starts at 4999999996 and ends
    // exactly at the wanted size.
    if (!WriteFile(f.get(), head.data(), static_cast<DWORD>(head.size()), &n, nullptr) || n != head.size() ||
        !seek(f.get(), size - tail.size()) ||
        !WriteFile(f.get(), tail.data(), static_cast<DWORD>(tail.size()), &n, nullptr) || n != tail.size())
        throw std::runtime_error("cannot make " + name);
}

bool sparseFileIs(const std::string& name, const std::string& head, std::uint64_t size, const std::string& tail)
{
    File f(name, GENERIC_READ, OPEN_EXISTING);
    LARGE_INTEGER actual;
    std::string h(head.size(), '\0'), t(tail.size(), '\0');
    DWORD n = 0;
    // The checks stop at the first mismatch, and a short read counts as one.
    return GetFileSizeEx(f.get(), &actual) && static_cast<std::uint64_t>(actual.QuadPart) == size &&
           ReadFile(f.get(), &h[0], static_cast<DWORD>(h.size()), &n, nullptr) && n == h.size() && h == head &&
           seek(f.get(), size - tail.size()) &&
           ReadFile(f.get(), &t[0], static_cast<DWORD>(t.size()), &n, nullptr) && n == t.size() && t == tail;
}
