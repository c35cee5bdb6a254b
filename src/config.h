// One named section of an INI document: its entries and typed access.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "stringtable.h"

// Receives one complete line, line end included, per call.
using LineSink = std::function<void(const std::string&)>;

class Section {
public:
    explicit Section(std::string name);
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

private:
    StringTable<std::string> entries;
    std::string name_;
};
