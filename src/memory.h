// The memory of one request's INI document: one body per platform
// (src/win32, src/posix).
#pragma once

#include <cstddef>
#include <memory_resource>

// On Windows a private system heap that belongs to this request alone, made
// without serialization so that no lock is ever held in it. Heaps are kept
// in a small cache between requests with their pages committed, so that a
// request does not fault fresh pages in; a request whose thread is killed
// keeps its heap, and no other request ever waits for it. The POSIX
// stand-in allocates from the C++ runtime, where sanitizers see it.
// Everything allocated from it must be freed before it ends.
class DocumentMemory : public std::pmr::memory_resource {
public:
    DocumentMemory();
    ~DocumentMemory() override;
    DocumentMemory(const DocumentMemory&) = delete;
    DocumentMemory& operator=(const DocumentMemory&) = delete;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    [[maybe_unused]] void* heap_ = nullptr;  // the Windows body's heap
};
