// The peak memory that one getini and one setini allocate on a 10,000-entry
// file, counted at operator new: every byte the request holds at once. The
// first setini rebuilds the file, which is not in the form this library
// saves; the second changes its value in place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "molu.h"

namespace {
std::size_t current = 0, peak = 0;
}

void* operator new(std::size_t n)
{
    auto* p = static_cast<std::size_t*>(std::malloc(n + sizeof(std::size_t) * 2));
    if (!p)
        throw std::bad_alloc();
    *p = n;
    current += n;
    peak = current > peak ? current : peak;
    return p + 2;
}
void operator delete(void* q) noexcept
{
    if (!q)
        return;
    auto* p = static_cast<std::size_t*>(q) - 2;
    current -= *p;
    std::free(p);
}
void operator delete(void* q, std::size_t) noexcept { operator delete(q); }
// The standard memory resources may ask for alignment explicitly; counted the same.
void* operator new(std::size_t n, std::align_val_t) { return operator new(n); }
void operator delete(void* q, std::align_val_t) noexcept { operator delete(q); }
void operator delete(void* q, std::size_t, std::align_val_t) noexcept { operator delete(q); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* q) noexcept { operator delete(q); }
void operator delete[](void* q, std::size_t) noexcept { operator delete(q); }

int main()
{
    const auto dir = std::filesystem::temp_directory_path() / "molu-memory-peak";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    {
        std::ofstream out("big.ini", std::ios::binary);
        out << "[Section0]\r\n";
        for (int e = 0; e < 10000; ++e)
            out << "key" << e << "=value number " << e << "\r\n";
        out << "\r\n";
    }
    const std::size_t fileSize = std::filesystem::file_size("big.ini");
    char reply[4096];
    std::int32_t code = 0;
    bool ok = true;
    const struct {
        const char* what;
        const char* request;
    } requests[] = {
        {"getini memory, 10,000 entries", "getini big.ini,Section0,key9998"},
        {"setini memory, 10,000 entries, the file rebuilt", "setini big.ini,Section0,key9998,changed"},
        {"setini memory, 10,000 entries, the saved file changed in place", "setini big.ini,Section0,key9998,again"},
    };
    for (const auto& [what, request] : requests) {
        const std::size_t before = current;
        peak = current;
        NScrPlugInMain(0, 0, request, &code, reply);
        ok = ok && code == 1;
        const double added = static_cast<double>(peak - before);
        std::printf("| %s (native, counted at operator new) | peak %.0f KB | file %.0f KB | "
                    "%.2fx | <= 3.00x file size | %s |\n",
                    what, added / 1024, fileSize / 1024.0, added / static_cast<double>(fileSize),
                    added <= 3.0 * static_cast<double>(fileSize) ? "yes" : "no");
    }
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
