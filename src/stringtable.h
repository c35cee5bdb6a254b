// A table from text keys to values whose iteration orders follow from the
// keys' hashes and insertion order alone: buckets of binary trees that are
// never rebalanced. A saved INI file's order is these orders.
#pragma once

#include <cstdint>
#include <deque>
#include <memory_resource>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

// h = h * 11 + byte, modulo 2^32, bytes read as unsigned. Four bytes a step
// as h * 11^4 + the four bytes' own sum: the same number, in a quarter of
// the chain of multiplications that each waits for the last.
inline std::uint32_t stringHash(std::string_view key)
{
    std::uint32_t h = 0;
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(key[k])); };
    for (; key.size() - i >= 4; i += 4)
        h = h * 14641u + (byte(i) * 1331u + byte(i + 1) * 121u + byte(i + 2) * 11u + byte(i + 3));
    for (; i < key.size(); ++i)
        h = h * 11u + byte(i);
    return h;
}

// Bytes compared as unsigned; a proper prefix is lower.
inline int compareKeys(std::string_view a, std::string_view b)
{
    const int d = a.compare(b);  // char_traits<char> compares as unsigned char
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// The table keeps a view of each key it is given: the key's bytes must stay
// in place while the entry is in the table. Its owners keep them (the text
// a document read, or strings of their own).
template <typename T>
class StringTable {
public:
    // The table's memory comes from `memory`.
    explicit StringTable(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : roots_(memory), entries_(memory)
    {
    }
    StringTable(const StringTable&) = delete;
    StringTable& operator=(const StringTable&) = delete;

    std::uint32_t length() const { return count_; }
    std::uint32_t bucketCount() const { return static_cast<std::uint32_t>(roots_.size()); }

    // The key's value place; an absent key is inserted first with an empty
    // value. The place stays valid while the key is in the table.
    T& getOrInsert(std::string_view key)
    {
        if (roots_.empty())
            roots_.assign(kSizes[0], kNone);
        const std::uint32_t hash = stringHash(key);
        Link* link = linkOf(roots_, key, hash);
        if (*link != kNone)
            return entry(*link).value;
        const Link made = newEntry(key, hash);  // the entries never move: `link` stays valid
        *link = made;
        ++count_;
        if (count_ > 4ull * (roots_.size() + 1))
            grow();
        return entry(made).value;
    }

    T* find(std::string_view key)
    {
        const Link e = roots_.empty() ? kNone : *linkOf(roots_, key, stringHash(key));
        return e != kNone ? &entry(e).value : nullptr;
    }
    const T* find(std::string_view key) const
    {
        const Link e = roots_.empty() ? kNone : *linkOf(roots_, key, stringHash(key));
        return e != kNone ? &entry(e).value : nullptr;
    }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    void remove(std::string_view key)
    {
        if (roots_.empty())
            return;
        Link* link = linkOf(roots_, key, stringHash(key));
        const Link gone = *link;
        if (gone == kNone)
            return;
        Entry& e = entry(gone);
        if (e.lower == kNone || e.upper == kNone) {
            *link = e.lower != kNone ? e.lower : e.upper;
        } else {
            // The lower child takes the entry's place; the upper subtree hangs
            // from the end of the lower child's chain of upper children.
            *link = e.lower;
            Link last = e.lower;
            while (entry(last).upper != kNone)
                last = entry(last).upper;
            entry(last).upper = e.upper;
            if (!allReachable(e.upper)) {
                // Hashes 2^31 or more apart order inconsistently: put the
                // moved entries back one by one where the descent finds them.
                const Link moved = e.upper;
                entry(last).upper = kNone;
                std::pmr::vector<Link> stack(roots_.get_allocator());
                preOrder(stack, moved, true, [&](Link m) { return place(roots_, m); });
            }
        }
        --count_;
        e.value = T();
        e.lower = kNone;
        e.upper = free_;
        free_ = gone;
    }

    // Every key once: per bucket, pre-order with the lower side first.
    std::vector<std::string_view> keys() const
    {
        std::vector<std::string_view> out;
        out.reserve(count_);
        forEachInKeyOrder([&](std::string_view key, const T&) { out.push_back(key); });
        return out;
    }

    // Calls f(key, value) for every entry in key-list order.
    template <typename F>
    void forEachInKeyOrder(F&& f) const
    {
        visitInKeyOrder([&](std::string_view key, const T& value) {
            f(key, value);
            return 0;
        });
    }

    // Calls f(key, value) in key-list order until one call gives non-zero,
    // and gives that result; 0 when every call gave 0.
    template <typename F>
    int visitInKeyOrder(F&& f) const
    {
        std::pmr::vector<Link> stack(roots_.get_allocator());
        for (const Link root : roots_)
            if (const int r = preOrder(stack, root, false, [&](Link e) { return f(entry(e).key, entry(e).value); }))
                return r;
        return 0;
    }

    // Calls `visitor` with each value, per bucket in pre-order with the upper
    // side first, until one call gives non-zero.
    template <typename Visitor>
    int visit(Visitor&& visitor)
    {
        std::pmr::vector<Link> stack(roots_.get_allocator());
        for (const Link root : roots_)
            if (const int r = preOrder(stack, root, true, [&](Link e) { return visitor(entry(e).value); }))
                return r;
        return 0;
    }

private:
    // An entry is named by its place in `entries_` plus one; links, buckets
    // and the free list hold such numbers, half a pointer's size on x86_64.
    using Link = std::uint32_t;
    static constexpr Link kNone = 0;

    struct Entry {
        std::string_view key;
        T value{};
        std::uint32_t hash = 0;
        Link lower = kNone;
        Link upper = kNone;
    };

    static constexpr std::uint32_t kSizes[] = {97,       389,       1543,      6151,       24593,
                                               98317,    393241,    1572869,   6291469,    25165843,
                                               100663319, 402653189, 1610612741, 4294967291u};

    Entry& entry(Link e) { return entries_[e - 1]; }
    const Entry& entry(Link e) const { return entries_[e - 1]; }

    // Pre-order over the tree at `root`, the upper or the lower side first;
    // stops at the first call of f that gives non-zero. An entry's children
    // are taken before f sees it, so f may relink it. `stack` is the walk's
    // working space, reused from tree to tree, in the table's memory.
    template <typename F>
    int preOrder(std::pmr::vector<Link>& stack, Link root, bool upperFirst, F&& f) const
    {
        stack.clear();
        if (root != kNone)
            stack.push_back(root);
        while (!stack.empty()) {
            const Link e = stack.back();
            stack.pop_back();
            const Entry& at = entry(e);
            const Link first = upperFirst ? at.upper : at.lower;
            const Link second = upperFirst ? at.lower : at.upper;
            if (second != kNone)
                stack.push_back(second);
            if (first != kNone)
                stack.push_back(first);
            if (const int r = f(e))
                return r;
        }
        return 0;
    }

    // The link where the key's entry is, or where it would be placed: the
    // descent, with hash differences read as signed 32-bit numbers.
    template <typename Roots>
    auto linkOf(Roots& roots, std::string_view key, std::uint32_t hash) const -> decltype(&roots[0])
    {
        // The table never has 2^32 buckets: a 32-bit division, a third of the
        // time of a 64-bit one.
        auto link = &roots[hash % static_cast<std::uint32_t>(roots.size())];
        while (*link != kNone) {
            const Entry& e = entry(*link);
            int d = static_cast<std::int32_t>(hash - e.hash);
            if (d == 0)
                d = compareKeys(key, e.key);
            if (d == 0)
                break;
            // The link lives in an entry of this table, which the caller may
            // change through it.
            link = const_cast<Link*>(d < 0 ? &e.lower : &e.upper);
        }
        return link;
    }

    // Places a detached entry as a new leaf; gives 0 for preOrder.
    int place(std::pmr::vector<Link>& roots, Link e)
    {
        Entry& at = entry(e);
        at.lower = at.upper = kNone;
        *linkOf(roots, at.key, at.hash) = e;
        return 0;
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
        std::pmr::vector<Link> fresh(size, kNone, roots_.get_allocator());
        std::pmr::vector<Link> stack(roots_.get_allocator());
        for (const Link root : roots_)
            preOrder(stack, root, true, [&](Link e) { return place(fresh, e); });
        roots_ = std::move(fresh);
    }

    bool allReachable(Link root) const
    {
        std::pmr::vector<Link> stack(roots_.get_allocator());
        return preOrder(stack, root, true, [&](Link e) {
                   return *linkOf(roots_, entry(e).key, entry(e).hash) != e;
               }) == 0;
    }

    // Entries never move once made, so value places stay valid; a removed
    // entry is reused by the next insertion.
    Link newEntry(std::string_view key, std::uint32_t hash)
    {
        Link e = free_;
        if (e != kNone) {
            free_ = entry(e).upper;
        } else {
            if (entries_.size() >= 0xFFFFFFFFu)
                throw std::length_error("a table of 2^32 - 1 entries");
            entries_.emplace_back();
            e = static_cast<Link>(entries_.size());
        }
        Entry& at = entry(e);
        at.key = key;
        at.hash = hash;
        at.lower = at.upper = kNone;
        return e;
    }

    std::pmr::vector<Link> roots_;
    std::uint32_t count_ = 0;
    std::pmr::deque<Entry> entries_;
    Link free_ = kNone;
};
