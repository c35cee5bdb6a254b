// The string table against a plain map for contents and, after insertions
// alone, against an independent model of its two orders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>

#include "stringtable.h"
#include "table_model.h"

// Reads the input as a list of operations: a byte modulo 4 picks insert, remove or find, the next
// modulo 16 gives the key length, and the key follows. Table and map get the same changes, and
// finds are compared at once, lengths and contents at the end. Any mismatch aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A deque, because emplace_back leaves its elements in place; a growing vector would move them
    // and the views would dangle.
    std::deque<std::string> kept;  // the table keeps views of its keys
    StringTable<std::string> table;
    std::map<std::string, std::string> reference;
    TableModel model;
    bool insertsOnly = true;
    std::size_t i = 0;
    while (i + 1 < size) {
        const std::uint8_t op = data[i] % 4;
        const std::size_t len = data[i + 1] % 16;
        i += 2;
        if (i + len > size)
            break;
        // Long keys spread hashes over the whole 32-bit range.
        const std::string key(reinterpret_cast<const char*>(data + i), len);
        i += len;
        switch (op) {
        case 0:
        case 1:
            // The added "!" keeps the value of an empty key non-empty and lets the visit below
            // recover the key.
            table.getOrInsert(kept.emplace_back(key)) = key + "!";
            reference[key] = key + "!";
            model.insert(key);
            break;
        case 2:
            table.remove(key);
            reference.erase(key);
            // Set even when the key was absent; from here on the order checks are skipped.
            insertsOnly = false;
            break;
        default: {
            const std::string* found = table.find(key);
            const auto it = reference.find(key);
            if ((found == nullptr) != (it == reference.end()) || (found && *found != it->second))
                std::abort();
        }
        }
    }
    if (table.length() != reference.size())
        std::abort();
    for (const auto& [key, value] : reference) {
        const std::string* found = table.find(key);
        if (!found || *found != value)
            std::abort();
    }
    const auto keys = table.keys();
    if (keys.size() != reference.size())
        std::abort();
    if (insertsOnly) {
        if (std::vector<std::string>(keys.begin(), keys.end()) != model.keyList())
            std::abort();
        std::vector<std::string> visited;
        table.visit([&](std::string& v) {
            // Drops the "!", so "ab!" is recorded as "ab".
            visited.push_back(v.substr(0, v.size() - 1));
            return 0;
        });
        if (visited != model.visitOrder())
            std::abort();
    }
    return 0;
}
