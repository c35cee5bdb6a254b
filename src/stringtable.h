// A table from text keys to values whose iteration orders follow from the
// keys' hashes and insertion order alone: buckets of binary trees that are
// never rebalanced. A saved INI file's order is these orders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// h = h * 11 + byte, modulo 2^32.
inline std::uint32_t stringHash(const std::string& key)
{
    std::uint32_t h = 0;
    for (unsigned char b : key)
        h = h * 11u + b;
    return h;
}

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
    std::uint32_t bucketCount() const { return static_cast<std::uint32_t>(buckets_.size()); }

    // The key's value place; an absent key is inserted first with an empty
    // value. The place stays valid while the key is in the table.
    T& getOrInsert(std::string key)
    {
        if (buckets_.empty())
            buckets_.assign(kSizes[0], nullptr);
        const std::uint32_t hash = stringHash(key);
        Entry** link = descend(key, hash);
        if (*link)
            return (*link)->value;
        Entry* entry = newEntry();
        entry->key = std::move(key);
        entry->hash = hash;
        *link = entry;
        ++count_;
        if (count_ > 4ull * (buckets_.size() + 1))
            grow();
        return entry->value;
    }

    T* find(const std::string& key)
    {
        if (buckets_.empty())
            return nullptr;
        Entry* entry = *descend(key, stringHash(key));
        return entry ? &entry->value : nullptr;
    }
    const T* find(const std::string& key) const { return const_cast<StringTable*>(this)->find(key); }

    bool contains(const std::string& key) const { return find(key) != nullptr; }

    void remove(const std::string& key)
    {
        if (buckets_.empty())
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
            blocks_.push_back(std::make_unique<Entry[]>(blockSize_));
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
    static Entry** descendIn(std::vector<Entry*>& buckets, const std::string& key, std::uint32_t hash)
    {
        Entry** link = &buckets[hash % buckets.size()];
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
    static void reinsertTree(Entry* root, std::vector<Entry*>& buckets)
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
        std::vector<Entry*> fresh(size, nullptr);
        for (Entry* root : buckets_)
            reinsertTree(root, fresh);
        buckets_.swap(fresh);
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
        for (const Entry* root : buckets_) {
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

    std::vector<Entry*> buckets_;
    std::uint32_t count_ = 0;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t used_ = 0;
    Entry* free_ = nullptr;
};
