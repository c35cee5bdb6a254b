// One named section of an INI document: its entries and typed access.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "stringtable.h"

// Receives one complete line, line end included, per call.
using LineSink = std::function<void(const std::string&)>;

class Section {
public:
    // The section's table takes its memory from `memory`.
    explicit Section(std::string name, std::pmr::memory_resource* memory = std::pmr::get_default_resource());
    virtual ~Section() = default;

    virtual void setBool(const std::string& key, bool value);
    virtual void setInt(const std::string& key, std::int32_t value);
    virtual void setFloat(const std::string& key, float value);
    virtual void set(std::string key, std::string value);
    virtual bool getBool(const std::string& key, bool defaultValue);
    virtual std::int32_t getInt(const std::string& key, std::int32_t defaultValue);
    virtual float getFloat(const std::string& key, float defaultValue);
    virtual std::string get(const std::string& key, const std::string& defaultValue);
    virtual bool has(const std::string& key);
    virtual void remove(const std::string& key);
    virtual std::uint32_t count();
    virtual void write(const LineSink& sink, const std::string& lineEnd);
    virtual const std::string& name() const;
    virtual void setName(const std::string& name);

    // Stores a key and value that the caller keeps in place for the
    // section's lifetime (the text of the document that holds it): nothing
    // is copied.
    void setBorrowed(std::string_view key, std::string_view value);

private:
    std::string_view own(std::string text);

    StringTable<std::string_view> entries;
    std::string name_;
    std::deque<std::string> owned_;  // keys and values set by copy; they never move
};
