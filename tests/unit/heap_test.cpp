// The DLL's allocator, linked into this test program in place of the C++
// library's: every allocation here, GoogleTest's included, goes through it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "heap.h"

namespace {

struct Block {
    unsigned char* p;
    std::size_t size;
    unsigned char mark;
};

Block make(std::size_t size, unsigned char mark)
{
    auto* p = static_cast<unsigned char*>(::operator new(size));
    std::memset(p, mark, size);
    return {p, size, mark};
}

bool intact(const Block& b)
{
    for (std::size_t i = 0; i < b.size; ++i)
        if (b.p[i] != b.mark)
            return false;
    return true;
}

// Bytes committed in the reservation that holds p.
std::size_t committedAround(const void* p)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(p, &info, sizeof info))
        return 0;
    const char* base = static_cast<const char*>(info.AllocationBase);
    std::size_t committed = 0;
    for (const char* at = base;; at += info.RegionSize) {
        if (!VirtualQuery(at, &info, sizeof info) || info.AllocationBase != base)
            break;
        if (info.State == MEM_COMMIT)
            committed += info.RegionSize;
    }
    return committed;
}

// Allocates and frees blocks of many sizes in a random order, each filled
// with its own mark, and checks that no block is disturbed by another.
void churn(unsigned seed, int rounds)
{
    std::mt19937 rng(seed);
    std::vector<Block> live;
    for (int r = 0; r < rounds; ++r) {
        if (live.empty() || rng() % 3 != 0) {
            const std::size_t size = rng() % 4 == 0 ? 1 + rng() % 12000 : 1 + rng() % 600;
            live.push_back(make(size, static_cast<unsigned char>(rng())));
        } else {
            const std::size_t i = rng() % live.size();
            ASSERT_TRUE(intact(live[i])) << "block of " << live[i].size << " bytes overwritten";
            ::operator delete(live[i].p);
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (const Block& b : live) {
        ASSERT_TRUE(intact(b));
        ::operator delete(b.p);
    }
}

}  // namespace

TEST(Heap, BlocksAreAlignedAndKeepTheirBytes)
{
    std::vector<Block> blocks;
    for (std::size_t size = 0; size <= 9000; size += size < 1100 ? 1 : 7) {
        blocks.push_back(make(size, static_cast<unsigned char>(size)));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back().p) % 16, 0u) << size;
    }
    for (const Block& b : blocks)
        EXPECT_TRUE(intact(b)) << b.size;
    for (const Block& b : blocks)
        ::operator delete(b.p);
    churn(1, 200000);
}

TEST(Heap, MemoryOfALargeRequestIsGivenBack)
{
    std::vector<Block> blocks;
    blocks.reserve(340000);
    std::size_t peak = 0;
    {
        // A request with about 16 MB of small blocks of several sizes, more
        // than the allocator keeps between requests, freed in an order unlike
        // the order of allocation.
        const HeapHold request;
        for (int i = 0; i < 340000; ++i)
            blocks.push_back(make(i % 8 == 0 ? 700 + i % 3000 : 24 + i % 40, static_cast<unsigned char>(i)));
        peak = committedAround(blocks.front().p);
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(3));
        for (const Block& b : blocks) {
            ASSERT_TRUE(intact(b));
            ::operator delete(b.p);
        }
    }
    EXPECT_GE(peak, std::size_t{16} << 20);
    // What stays: the 4 MB kept for the next request, and the slabs of
    // blocks that live on (the test framework's).
    const std::size_t after = committedAround(blocks.front().p);
    EXPECT_LE(after, std::size_t{5} << 20) << "of " << peak;

    // The given-back slabs serve again.
    blocks.clear();
    churn(2, 100000);
    for (int i = 0; i < 340000; ++i)
        blocks.push_back(make(40, static_cast<unsigned char>(i * 7)));
    for (const Block& b : blocks) {
        ASSERT_TRUE(intact(b));
        ::operator delete(b.p);
    }
}

TEST(Heap, ThreadsAllocatingAtOnce)
{
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back([t] { churn(10 + t, 100000); });
    for (std::thread& t : threads)
        t.join();
}

TEST(Heap, AHoldMakesOtherThreadsWait)
{
    std::atomic<bool> allocated{false};
    std::thread other;
    {
        const HeapHold hold;
        const HeapHold nested;  // a second hold on the same thread changes nothing
        other = std::thread([&] {
            void* p = ::operator new(24);
            allocated = true;
            ::operator delete(p);
        });
        churn(20, 20000);  // the holder allocates without waiting for itself
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(allocated) << "another thread allocated during the hold";
    }
    other.join();
    EXPECT_TRUE(allocated);
}
