// One named section of an INI document: its entries and typed access.
#pragma once

#include <cstdint>
#include <forward_list>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>

#include "stringtable.h"

// Receives one complete line, line end included, per call.
using LineSink = std::function<void(std::string_view)>;

class Section {
public:
    // Everything the section holds takes its memory from `memory`.
    explicit Section(std::string_view name, std::pmr::memory_resource* memory = std::pmr::get_default_resource());
    virtual ~Section() = default;

    virtual void setBool(const std::string& key, bool value);
    virtual void setInt(const std::string& key, std::int32_t value);
    virtual void setFloat(const std::string& key, float value);
    virtual void set(std::string_view key, std::string_view value);
    virtual bool getBool(const std::string& key, bool defaultValue);
    virtual std::int32_t getInt(const std::string& key, std::int32_t defaultValue);
    virtual float getFloat(const std::string& key, float defaultValue);
    virtual std::string get(const std::string& key, const std::string& defaultValue);
    virtual bool has(const std::string& key);
    virtual void remove(const std::string& key);
    virtual std::uint32_t count();
    virtual void write(const LineSink& sink, const std::string& lineEnd);
    virtual std::string_view name() const;
    virtual void setName(std::string_view name);

    // Stores a key and value that the caller keeps in place for the
    // section's lifetime (the text of the document that holds it): nothing
    // is copied.
    void setBorrowed(std::string_view key, std::string_view value);

    // Calls f(key, value) for the entries in the order write() gives them,
    // until one call gives non-zero; gives that result, or 0.
    template <typename F>
    int visitEntries(F&& f) const
    {
        return entries.visitInKeyOrder(f);
    }

private:
    std::string_view own(std::string_view text);

    StringTable<std::string_view> entries;
    std::pmr::string name_;
    // Keys and values set by copy; a list, since they must never move, and
    // a section that is only read makes none.
    std::pmr::forward_list<std::pmr::string> owned_;
};

// Gives a section back to where it was made: to its memory resource when
// makeSection made it, to delete when plain new did (the default).
class SectionDeleter {
public:
    SectionDeleter() = default;
    explicit SectionDeleter(std::pmr::memory_resource* memory) : memory_(memory) {}
    // A section made with new, as std::make_unique makes it.
    SectionDeleter(std::default_delete<Section>) {}
    void operator()(Section* section) const;

private:
    std::pmr::memory_resource* memory_ = nullptr;
};

using SectionPtr = std::unique_ptr<Section, SectionDeleter>;

// A new empty section, itself and all it holds in `memory`.
SectionPtr makeSection(std::string_view name, std::pmr::memory_resource* memory);
