// An independent model of the string table's two orders, for tests and the
// fuzzer: each bucket is kept as the list of its keys in the order they were
// placed, and a tree order is computed by partitioning that list around its
// first key, as the descent does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stringtable.h"

class TableModel {
public:
    void insert(const std::string& key)
    {
        if (buckets_.empty())
            buckets_.assign(97, {});
        auto& placed = buckets_[stringHash(key) % buckets_.size()];
        for (const std::string& k : placed)
            if (k == key)
                return;
        placed.push_back(key);
        if (++count_ > 4ull * (buckets_.size() + 1))
            grow();
    }

    std::vector<std::string> keyList() const { return order(false); }
    std::vector<std::string> visitOrder() const { return order(true); }
    std::size_t bucketCount() const { return buckets_.size(); }

private:
    static int compare(const std::string& key, const std::string& other)
    {
        const int d = static_cast<std::int32_t>(stringHash(key) - stringHash(other));
        return d != 0 ? d : compareKeys(key, other);
    }

    static void treeOrder(const std::vector<std::string>& placed, bool upperFirst, std::vector<std::string>& out)
    {
        if (placed.empty())
            return;
        std::vector<std::string> lower, upper;
        for (std::size_t i = 1; i < placed.size(); ++i)
            (compare(placed[i], placed[0]) < 0 ? lower : upper).push_back(placed[i]);
        out.push_back(placed[0]);
        treeOrder(upperFirst ? upper : lower, upperFirst, out);
        treeOrder(upperFirst ? lower : upper, upperFirst, out);
    }

    std::vector<std::string> order(bool upperFirst) const
    {
        std::vector<std::string> out;
        for (const auto& placed : buckets_)
            treeOrder(placed, upperFirst, out);
        return out;
    }

    void grow()
    {
        static const std::uint32_t sizes[] = {97, 389, 1543, 6151, 24593, 98317, 393241};
        std::uint32_t size = 393241;
        for (std::uint32_t s : sizes)
            if (s >= count_) {
                size = s;
                break;
            }
        const std::vector<std::string> all = order(true);  // root, upper, lower
        buckets_.assign(size, {});
        for (const std::string& k : all)
            buckets_[stringHash(k) % size].push_back(k);
    }

    std::vector<std::vector<std::string>> buckets_;
    std::uint32_t count_ = 0;
};
