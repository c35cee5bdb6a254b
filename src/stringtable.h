// A table from text keys to values whose iteration orders follow from the
// keys' hashes and insertion order alone: buckets of binary trees that are
// never rebalanced. A saved INI file's order is these orders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// h = h * 11 + byte, modulo 2^32; four bytes a step to shorten the chain of
// multiplications (the same sum, regrouped).
inline std::uint32_t stringHash(const std::string& key)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(key.data());
    const std::size_t n = key.size();
    std::uint32_t h = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        h = h * 14641u + (b[i] * 1331u + b[i + 1] * 121u + b[i + 2] * 11u + b[i + 3]);
    for (; i < n; ++i)
        h = h * 11u + b[i];
    return h;
}

// a % d for a divisor fixed in advance: `inverse` is 2^64 / d rounded up
// (0 for d = 1). Exact for every 32-bit a and d, without a division.
inline std::uint32_t remainderBy(std::uint32_t a, std::uint32_t d, std::uint64_t inverse)
{
    const std::uint64_t low = inverse * a;  // the fraction a / d, scaled by 2^64
    const std::uint64_t part = static_cast<std::uint64_t>(static_cast<std::uint32_t>(low)) * d;
    return static_cast<std::uint32_t>(((low >> 32) * d + (part >> 32)) >> 32);
}

inline std::uint64_t inverseOf(std::uint32_t d) { return ~std::uint64_t(0) / d + 1; }

// Bytes compared as unsigned; a proper prefix is lower.
inline int compareKeys(const std::string& a, const std::string& b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
class StringTable {
public:
    StringTable() = default;
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    std::uint32_t length() const { return count_; }
    std::uint32_t bucketCount() const { return static_cast<std::uint32_t>(buckets_.roots.size()); }

    // The key's value place; an absent key is inserted first with an empty
    // value. The place stays valid while the key is in the table.
    T& getOrInsert(std::string key)
    {
        if (buckets_.roots.empty())
            buckets_.assign(kSizes[0]);
        const std::uint32_t hash = stringHash(key);
        Entry** link = descend(key, hash);
        if (*link)
            return (*link)->value;
        Entry* entry = newEntry();
        entry->key = std::move(key);
        entry->hash = hash;
        *link = entry;
        ++count_;
        if (count_ > 4ull * (buckets_.roots.size() + 1))
            grow();
        return entry->value;
    }

    T* find(const std::string& key)
    {
        if (buckets_.roots.empty())
            return nullptr;
        Entry* entry = *descend(key, stringHash(key));
        return entry ? &entry->value : nullptr;
    }
    const T* find(const std::string& key) const { return const_cast<StringTable*>(this)->find(key); }

    bool contains(const std::string& key) const { return find(key) != nullptr; }

    void remove(const std::string& key)
    {
        if (buckets_.roots.empty())
            return;
        Entry** link = descend(key, stringHash(key));
        Entry* entry = *link;
        if (!entry)
            return;
        if (!entry->lower || !entry->upper) {
            *link = entry->lower ? entry->lower : entry->upper;
        } else {
            // The lower child takes the entry's place; the upper subtree hangs
            // from the end of the lower child's chain of upper children.
            *link = entry->lower;
            Entry* last = entry->lower;
            while (last->upper)
                last = last->upper;
            last->upper = entry->upper;
            if (!orderedHashes(entry) && !allReachable(entry->upper)) {
                // Hashes 2^31 or more apart order inconsistently: put the
                // moved entries back one by one where the descent finds them.
                Entry* moved = entry->upper;
                last->upper = nullptr;
                reinsertTree(moved, buckets_);
            }
        }
        --count_;
        freeEntry(entry);
    }

    // Every key once: per bucket, pre-order with the lower side first.
    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        out.reserve(count_);
        forEachPreOrder(false, [&](const Entry* e) {
            out.push_back(e->key);
            return 0;
        });
        return out;
    }

    // Calls f(key, value) for every entry in key-list order.
    template <typename F>
    void forEachInKeyOrder(F&& f) const
    {
        forEachPreOrder(false, [&](const Entry* e) {
            f(e->key, e->value);
            return 0;
        });
    }

    // Calls `visitor` with each value, per bucket in pre-order with the upper
    // side first, until one call gives non-zero.
    template <typename Visitor>
    int visit(Visitor&& visitor)
    {
        return forEachPreOrder(true, [&](const Entry* e) { return visitor(const_cast<Entry*>(e)->value); });
    }

private:
    struct Entry {
        std::string key;
        T value;
        std::uint32_t hash = 0;
        Entry* lower = nullptr;
        Entry* upper = nullptr;
    };

    struct Buckets {
        std::vector<Entry*> roots;
        std::uint64_t inverse = 0;
        void assign(std::uint32_t count)
        {
            roots.assign(count, nullptr);
            inverse = inverseOf(count);
        }
        Entry*& rootOf(std::uint32_t hash)
        {
            return roots[remainderBy(hash, static_cast<std::uint32_t>(roots.size()), inverse)];
        }
    };

    // Entries live in blocks that double in size, so a table of n entries
    // makes about log n allocations; a removed entry is reused. Entries never
    // move, so value places stay valid.
    Entry* newEntry()
    {
        if (free_) {
            Entry* e = free_;
            free_ = e->upper;
            e->upper = nullptr;
            return e;
        }
        if (used_ == blockSize_) {
            blockSize_ = blocks_.empty() ? 4 : (blockSize_ < 128 ? blockSize_ * 2 : blockSize_);
            blocks_.push_back(std::unique_ptr<Entry[]>(new Entry[blockSize_]));
            used_ = 0;
        }
        return &blocks_.back()[used_++];
    }

    void freeEntry(Entry* e)
    {
        std::string().swap(e->key);
        e->value = T();
        e->lower = nullptr;
        e->upper = free_;
        free_ = e;
    }

    static constexpr std::uint32_t kSizes[] = {97,       389,       1543,      6151,       24593,
                                               98317,    393241,    1572869,   6291469,    25165843,
                                               100663319, 402653189, 1610612741, 4294967291u};

    // The link where the key's entry is, or where it would be placed.
    static Entry** descendIn(Buckets& buckets, const std::string& key, std::uint32_t hash)
    {
        Entry** link = &buckets.rootOf(hash);
        while (Entry* e = *link) {
            int d = static_cast<std::int32_t>(hash - e->hash);
            if (d == 0)
                d = compareKeys(key, e->key);
            if (d == 0)
                break;
            link = d < 0 ? &e->lower : &e->upper;
        }
        return link;
    }
    Entry** descend(const std::string& key, std::uint32_t hash) { return descendIn(buckets_, key, hash); }

    // Detaches every entry of the tree and places it again as a leaf, in the
    // order entry, upper subtree, lower subtree.
    static void reinsertTree(Entry* root, Buckets& buckets)
    {
        std::vector<Entry*> stack;
        if (root)
            stack.push_back(root);
        while (!stack.empty()) {
            Entry* e = stack.back();
            stack.pop_back();
            if (e->lower) stack.push_back(e->lower);
            if (e->upper) stack.push_back(e->upper);
            e->lower = e->upper = nullptr;
            *descendIn(buckets, e->key, e->hash) = e;
        }
    }

    void grow()
    {
        std::uint32_t size = kSizes[sizeof kSizes / sizeof kSizes[0] - 1];
        for (std::uint32_t s : kSizes) {
            if (s >= count_) {
                size = s;
                break;
            }
        }
        Buckets fresh;
        fresh.assign(size);
        for (Entry* root : buckets_.roots)
            reinsertTree(root, fresh);
        buckets_ = std::move(fresh);
    }

    // True when the hashes under `entry` span less than 2^31, so that the
    // signed differences of the descent order them consistently.
    static bool orderedHashes(const Entry* entry)
    {
        std::uint32_t lo = entry->hash, hi = entry->hash;
        std::vector<const Entry*> stack{entry};
        while (!stack.empty()) {
            const Entry* e = stack.back();
            stack.pop_back();
            lo = e->hash < lo ? e->hash : lo;
            hi = e->hash > hi ? e->hash : hi;
            if (e->lower) stack.push_back(e->lower);
            if (e->upper) stack.push_back(e->upper);
        }
        return hi - lo < 0x80000000u;
    }

    bool allReachable(const Entry* root)
    {
        std::vector<const Entry*> stack;
        if (root)
            stack.push_back(root);
        while (!stack.empty()) {
            const Entry* e = stack.back();
            stack.pop_back();
            if (*descend(e->key, e->hash) != e)
                return false;
            if (e->lower) stack.push_back(e->lower);
            if (e->upper) stack.push_back(e->upper);
        }
        return true;
    }

    // Pre-order per bucket; stops at the first call of `f` that gives non-zero.
    template <typename F>
    int forEachPreOrder(bool upperFirst, F&& f) const
    {
        std::vector<const Entry*> stack;
        for (const Entry* root : buckets_.roots) {
            if (root)
                stack.push_back(root);
            while (!stack.empty()) {
                const Entry* e = stack.back();
                stack.pop_back();
                if (const int r = f(e))
                    return r;
                const Entry* first = upperFirst ? e->upper : e->lower;
                const Entry* second = upperFirst ? e->lower : e->upper;
                if (second) stack.push_back(second);
                if (first) stack.push_back(first);
            }
        }
        return 0;
    }

    Buckets buckets_;
    std::uint32_t count_ = 0;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t used_ = 0;
    Entry* free_ = nullptr;
};
