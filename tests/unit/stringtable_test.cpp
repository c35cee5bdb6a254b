/*
 * Checks the string table's hash, key comparison, two traversal orders, growth and removal. Keys
 * fall into buckets by hash, and colliding keys form a tree inside their bucket; the key list goes
 * root, lower, upper, and a visit goes root, upper, lower. Most tests store each key as its own
 * value through insertAll, so that keysOf and visitOrder can be compared directly. Inserted keys
 * pass through keep first, since their characters must outlive the table. Larger runs are compared
 * with TableModel, which works out both orders without building a tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "stringtable.h"
#include "table_model.h"

namespace {

using Keys = std::vector<std::string>;

// The table keeps views of its keys; the tests keep every key they insert
// here, where it never moves.
std::string_view keep(std::string key)
{
    // Appending to a deque does not move its elements, so earlier views stay valid even for short
    // strings held inside the string object. Being static, it also outlives each test's table.
    static std::deque<std::string> kept;
    return kept.emplace_back(std::move(key));
}

Keys visitOrder(StringTable<std::string>& table)
{
    Keys out;
    table.visit([&](std::string& value) {
        out.push_back(value);
        // Returning 0 lets the visit go on to the next value.
        return 0;
    });
    return out;
}

// A table whose values are their own keys, so visit order shows the keys.
template <typename T>
Keys keysOf(const StringTable<T>& table)
{
    Keys out;
    for (const std::string_view k : table.keys())
        out.emplace_back(k);
    return out;
}

void insertAll(StringTable<std::string>& table, const Keys& keys)
{
    for (const std::string& k : keys)
        table.getOrInsert(keep(k)) = k;
}

}  // namespace

TEST(StringHash, Examples)
{
    EXPECT_EQ(stringHash(""), 0u);
    EXPECT_EQ(stringHash("a"), 97u);
    // Each step multiplies by 11 and adds the next byte: "ab" is 97 * 11 + 98 = 1165, and "bW" is
    // 98 * 11 + 87 = 1165 too. Later tests use this pair to get equal hashes.
    EXPECT_EQ(stringHash("ab"), 11u * 97 + 98);
    EXPECT_EQ(stringHash("bW"), stringHash("ab"));
    EXPECT_EQ(stringHash("\xFF"), 255u);  // bytes are unsigned
    EXPECT_EQ(stringHash("Window") % 97, 24u);
    // "Sound" and "User" share bucket 41 of 97, so their order there depends on their hashes.
    EXPECT_EQ(stringHash("Sound") % 97, 41u);
    EXPECT_EQ(stringHash("User") % 97, 41u);
    EXPECT_LT(stringHash("User"), stringHash("Sound"));
    // The definition a byte at a time, for every length around the steps of
    // four, with high bytes and past the wrap at 2^32.
    std::string key;
    for (int n = 0; n <= 40; ++n) {
        std::uint32_t h = 0;
        for (const char c : key)
            h = h * 11u + static_cast<unsigned char>(c);
        EXPECT_EQ(stringHash(key), h) << n;
        // The added bytes run from 0x41 up to at most 0xFE, the third being 139, so high bytes
        // come early. The hash passes 2^32 from nine bytes on.
        key += static_cast<char>(0x41 + n * 37 % 190);
    }
}

TEST(CompareKeys, BytesUnsignedAndPrefixLower)
{
    EXPECT_EQ(compareKeys("a", "a"), 0);
    EXPECT_LT(compareKeys("a", "b"), 0);
    EXPECT_LT(compareKeys("ab", "abc"), 0);
    // 0x80 is 128 as an unsigned byte and sorts above "a" (97); as a signed char it would sort
    // below.
    EXPECT_GT(compareKeys("\x80", "a"), 0);
    EXPECT_LT(compareKeys("", "a"), 0);
}

TEST(StringTable, NewTableIsEmpty)
{
    StringTable<std::string> table;
    EXPECT_EQ(table.length(), 0u);
    EXPECT_FALSE(table.contains("a"));
    EXPECT_EQ(table.find("a"), nullptr);
    EXPECT_TRUE(table.keys().empty());
    int calls = 0;
    EXPECT_EQ(table.visit([&](std::string&) { return ++calls; }), 0);
    EXPECT_EQ(calls, 0);
    table.remove("a");
    // Looking up, visiting and removing must work before there are any buckets, and must not
    // create them.
    EXPECT_EQ(table.bucketCount(), 0u);
}

TEST(StringTable, OrdersFollowHashesAndInsertion)
{
    // "a" (97) and "b" (98) fall into buckets 0 and 1, so insertion order does not matter. "path",
    // "bgm" and "voice" hash to 162189, 13100 and 1889274, all in bucket 5. With path as root, bgm
    // is lower and voice upper, which gives path, bgm, voice for the key list and path, voice, bgm
    // for the visit.
    const struct {
        Keys inserted, keyList, visit;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}, {"a", "b"}},
        {{"b", "a"}, {"a", "b"}, {"a", "b"}},
        {{"path", "bgm", "voice"}, {"path", "bgm", "voice"}, {"path", "voice", "bgm"}},
        {{"voice", "bgm", "path"}, {"voice", "bgm", "path"}, {"voice", "bgm", "path"}},
        {{"ab", "bW"}, {"ab", "bW"}, {"ab", "bW"}},
        {{"bW", "ab"}, {"bW", "ab"}, {"bW", "ab"}},
        {{"", "a"}, {"", "a"}, {"", "a"}},
    };
    for (const auto& c : cases) {
        StringTable<std::string> table;
        insertAll(table, c.inserted);
        EXPECT_EQ(keysOf(table), c.keyList);
        EXPECT_EQ(visitOrder(table), c.visit);
        EXPECT_EQ(table.length(), c.inserted.size());
    }
}

TEST(StringTable, ReplacingAValueKeepsItsPlace)
{
    StringTable<std::string> table;
    insertAll(table, {"path", "bgm", "voice"});
    std::string& place = table.getOrInsert("bgm");
    place = "bgm";
    // The same address means the entry was found again, not replaced by a new one.
    EXPECT_EQ(&table.getOrInsert("bgm"), &place);
    EXPECT_EQ(keysOf(table), (Keys{"path", "bgm", "voice"}));
    EXPECT_EQ(table.length(), 3u);
}

TEST(StringTable, RemoveAndReinsert)
{
    StringTable<std::string> table;
    insertAll(table, {"path", "bgm", "voice"});
    table.remove("path");
    EXPECT_EQ(keysOf(table), (Keys{"bgm", "voice"}));
    // With path gone, bgm is the root and voice its upper child. The new path hashes between them
    // and lands below voice, so it now comes last in the key list.
    table.getOrInsert(keep("path")) = "path";
    EXPECT_EQ(keysOf(table), (Keys{"bgm", "voice", "path"}));
    table.remove("absent");
    EXPECT_EQ(table.length(), 3u);
}

TEST(StringTable, GrowsAtThe393rdEntryAndKeepsValuePlaces)
{
    StringTable<std::string> table;
    std::vector<std::string*> places;
    Keys keys;
    for (int i = 0; i < 393; ++i) {
        keys.push_back("key" + std::to_string(i));
        places.push_back(&table.getOrInsert(keep(keys.back())));
        *places.back() = keys.back();
        // Growth comes when the count exceeds 4 * (97 + 1) = 392, so index 392, the 393rd entry,
        // triggers it. The next size, 389, is too small for 393 entries, hence 1543.
        ASSERT_EQ(table.bucketCount(), i < 392 ? 97u : 1543u) << i;
    }
    // Pointers taken before the growth must still lead to the same values, so rehashing may relink
    // entries but not move values.
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(table.find(keys[i]), places[i]) << keys[i];
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(*places[i], keys[i]);
}

TEST(StringTable, OrdersMatchAnIndependentModelAcrossGrowth)
{
    StringTable<std::string> table;
    TableModel model;
    for (int i = 0; i < 6200; ++i) {
        const std::string key = "k" + std::to_string(i);
        table.getOrInsert(keep(key)) = key;
        model.insert(key);
        // Comparing whole orders is costly, so it is done at every 97th step and closely around
        // both growths. The second comes at the 6177th entry, as 4 * (1543 + 1) = 6176, and goes
        // to 24593 buckets because 6151 is below 6177.
        if (i % 97 == 0 || (i >= 390 && i <= 395) || i > 6170) {
            ASSERT_EQ(table.bucketCount(), model.bucketCount()) << i;
            ASSERT_EQ(keysOf(table), model.keyList()) << i;
            ASSERT_EQ(visitOrder(table), model.visitOrder()) << i;
        }
    }
    EXPECT_EQ(table.bucketCount(), 24593u);
}

TEST(StringTable, RemovingInKeyListOrderEmptiesTheTable)
{
    StringTable<std::string> table;
    Keys keys;
    for (int i = 0; i < 1000; ++i)
        keys.push_back(std::to_string(i * 7919));
    insertAll(table, keys);
    const std::uint32_t buckets = table.bucketCount();
    for (const std::string_view k : table.keys()) {
        table.remove(k);
        // The view k is still readable after the removal because keep owns its characters.
        EXPECT_FALSE(table.contains(k));
    }
    EXPECT_EQ(table.length(), 0u);
    EXPECT_TRUE(table.keys().empty());
    // Removal does not shrink the bucket array: it stays at the 1543 reached while inserting.
    EXPECT_EQ(table.bucketCount(), buckets);
}

TEST(StringTable, RemovalKeepsEveryKeyReachableWithFarApartHashes)
{
    // Keys of one bucket with hashes spread over the whole 32-bit range:
    // the descent's signed differences then order them inconsistently.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte('!', '~');
    Keys pool;
    while (pool.size() < 200) {
        std::string k(12, ' ');
        for (char& c : k)
            c = static_cast<char>(byte(rng));
        // Putting all keys into bucket 3 makes them share one tree. About one random key in 97
        // qualifies.
        if (stringHash(k) % 97 == 3)
            pool.push_back(k);
    }
    int inconsistentShapes = 0;
    // Signed 32-bit differences can run in a circle: of the hashes 0, 0x60000000 and 0xC0000000,
    // each counts as greater than the one before, and 0 counts as greater than the last. A removal
    // that rearranges such a tree by comparison could put a key where the descent no longer finds
    // it.
    for (int trial = 0; trial < 3000; ++trial) {
        std::shuffle(pool.begin(), pool.end(), rng);
        // Trees of 3 to 12 keys, far below the growth limit, so only the removal changes the
        // shape.
        const Keys keys(pool.begin(), pool.begin() + 3 + trial % 10);
        StringTable<std::string> table;
        insertAll(table, keys);
        const std::string& gone = keys[rng() % keys.size()];
        table.remove(gone);
        EXPECT_FALSE(table.contains(gone));
        for (const std::string& k : keys)
            if (k != gone && !table.contains(k)) {
                ADD_FAILURE() << "trial " << trial << ": lost " << k;
                ++inconsistentShapes;
            }
        EXPECT_EQ(table.length(), keys.size() - 1);
        EXPECT_EQ(keysOf(table).size(), keys.size() - 1);
    }
    EXPECT_EQ(inconsistentShapes, 0);
}

TEST(StringTable, DegenerateTreesNeedNoRecursion)
{
    // Equal hashes compare by key: sorted insertion makes one long chain.
    StringTable<int> table;
    std::string a = "ab", b = "bW";  // equal hash
    Keys keys;
    // Fifteen bits give 32768 combinations, enough for 20000 different keys. Swapping "ab" for
    // "bW" leaves the hash unchanged, so all of them share one bucket at every table size.
    for (int i = 0; i < 20000; ++i) {
        std::string k;
        for (int bit = 14; bit >= 0; --bit)
            k += (i >> bit & 1) ? b : a;
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    // Each key is greater than all before it and becomes the upper child of the last one, making a
    // chain 20000 deep.
    for (const std::string& k : keys)
        table.getOrInsert(keep(k)) = 1;
    EXPECT_EQ(table.length(), keys.size());
    // Listing the keys walks the full depth of the chain, where one call per level could exhaust
    // the stack.
    EXPECT_EQ(keysOf(table).size(), keys.size());
}
