// Everything a document holds comes from the memory it is given and goes back
// to it: a request's memory must not leak into the process's own heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory_resource>
#include <new>
#include <string>
#include <utility>

#include "ini.h"

namespace {

// Calls of the global operator new, this whole program's.
std::atomic<std::size_t> globalNews{0};

}  // namespace

void* operator new(std::size_t bytes)
{
    ++globalNews;
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Counts what it gives out and takes back; on malloc, apart from the global
// operator new.
class CountingMemory : public std::pmr::memory_resource {
public:
    std::size_t allocations = 0;
    std::size_t outstanding = 0;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (alignment > alignof(std::max_align_t))
            throw std::bad_alloc();
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        ++allocations;
        outstanding += bytes;
        return p;
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t) override
    {
        outstanding -= bytes;
        std::free(p);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

void same(std::string_view s, std::pmr::string& out) { out.append(s); }
std::pmr::string keep(std::pmr::string s) { return s; }

}  // namespace

// What a setini does to a document, and more: names, keys and values too long
// to live inside a string object, a section large enough to grow its table,
// a replaced and a removed section, and a second parse that clears the first.
TEST(DocumentMemoryUse, EveryAllocationGoesToTheDocumentsMemoryAndBack)
{
    std::string content = "[a section name longer than a short string]\r\n";
    for (int i = 0; i < 500; ++i)
        content += "key number " + std::to_string(i) + " = a value longer than a short string\r\n";
    content += "[second section of the document]\r\nk=v\r\n[removed section of the document]\r\nk=v\r\n";
    const std::string first = "a section name longer than a short string";
    const std::string second = "second section of the document";
    const std::string removed = "removed section of the document";
    const std::string fresh = "a section that the request adds";
    const std::string key = "a key that the request sets here";
    const std::string value = "a value that the request sets, long";
    const std::string longer = value + value;

    CountingMemory memory;
    {
        const std::size_t before = globalNews;
        ConfigIni ini(same, keep, &memory);
        ini.parseBytes(std::pmr::string(content, &memory));
        ini.getSection(first).set(key, value);
        ini.getSection(first).set(key, longer);
        SectionPtr added = makeSection(fresh, &memory);
        added->set(key, value);
        ini.addSection(std::move(added));
        SectionPtr replacing = makeSection(second, &memory);
        replacing->set(key, value);
        ini.addSection(std::move(replacing));
        ini.removeSection(removed);
        std::pmr::string out(&memory);
        ini.serializeInto(out);
        ini.parseBytes(std::pmr::string(out, &memory));
        const std::size_t news = globalNews - before;
        EXPECT_EQ(news, 0u) << "allocations from the process's heap";
        EXPECT_EQ(ini.sectionCount(), 3u);
        EXPECT_EQ(ini.getSection(first).get(key, ""), longer);
        EXPECT_EQ(ini.getSection(second).count(), 1u);
        EXPECT_EQ(ini.getSection(fresh).get(key, ""), value);
    }
    EXPECT_EQ(memory.outstanding, 0u) << "bytes not given back";
}
