// The memory of one request: a memory resource that the request's document
// and everything in it allocate from, and that is given back whole when the
// request ends. Each platform's body (src/win32, src/posix) says where the
// memory comes from.
#pragma once

#include <cstddef>
#include <memory_resource>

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

    // The body's own handle to where this request's memory comes from.
    void* state_ = nullptr;
};
