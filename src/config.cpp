/*
 * Keeps a section's entries as views in one table and turns typed values into text and back. The
 * views point at copies held in owned_ or, after setBorrowed, at text the caller keeps alive. The
 * typed setters all end in set, while the typed getters look the key up and parse its text on each
 * call, so nothing parsed is cached.
 */
#include "config.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

Section::Section(std::string_view name, std::pmr::memory_resource* memory)
    : entries(memory), name_(name, memory), owned_(memory)
{
}

void SectionDeleter::operator()(Section* section) const
{
    if (!memory_) {
        delete section;
        return;
    }
    // The block came from makeSection, so the destructor runs by hand and the size and alignment
    // must match that allocation.
    section->~Section();
    memory_->deallocate(section, sizeof(Section), alignof(Section));
}

SectionPtr makeSection(std::string_view name, std::pmr::memory_resource* memory)
{
    void* place = memory->allocate(sizeof(Section), alignof(Section));
    // Until the constructor succeeds no SectionPtr owns the block, so a throw has to give it back
    // here.
    try {
        return SectionPtr(new (place) Section(name, memory), SectionDeleter(memory));
    } catch (...) {
        memory->deallocate(place, sizeof(Section), alignof(Section));
        throw;
    }
}

void Section::setBool(const std::string& key, bool value) { set(key, value ? "true" : "false"); }

void Section::setInt(const std::string& key, std::int32_t value)
{
    // Work in unsigned so that -2^31 is written in full.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Digits come out lowest first and are read backwards below: 120 is stored as 0, 2, 1. The do
    // loop makes zero give one digit.
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::string text = value < 0 ? "-" : "";
    while (n > 0)
        text.push_back(digits[--n]);
    set(key, text);
}

void Section::setFloat(const std::string& key, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    set(key, text);
}

std::string_view Section::own(std::string_view text) { return owned_.emplace_front(text); }

void Section::set(std::string_view key, std::string_view value)
{
    // A new key is copied before it enters the table, which keeps only a view. The value is copied
    // before the old view is replaced, so it may itself point at the old value.
    std::string_view* place = entries.find(key);
    if (!place)
        place = &entries.getOrInsert(own(key));
    *place = own(value);
}

void Section::setBorrowed(std::string_view key, std::string_view value) { entries.getOrInsert(key) = value; }

bool Section::getBool(const std::string& key, bool defaultValue)
{
    if (!has(key))
        return defaultValue;
    // Any text but exactly "true" is false, even "1" or "TRUE"; the default serves only a missing
    // key.
    return *entries.find(key) == "true";
}

std::int32_t Section::getInt(const std::string& key, std::int32_t defaultValue)
{
    if (!has(key))
        return defaultValue;
    const std::string_view value = *entries.find(key);
    for (char c : value)
        if (!((c >= '0' && c <= '9') || c == '-'))
            return defaultValue;
    std::size_t i = 0;
    const bool negative = !value.empty() && value[0] == '-';
    if (negative)
        i = 1;
    std::uint32_t result = 0;  // wraps modulo 2^32
    // Stops at a later minus sign: "12-3" gives 12, and an empty value or "--5" gives 0.
    // "4294967297" wraps to 1.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = result * 10u + static_cast<std::uint32_t>(value[i] - '0');
    if (negative)
        result = 0u - result;
    return static_cast<std::int32_t>(result);
}

float Section::getFloat(const std::string& key, float defaultValue)
{
    if (!has(key))
        return defaultValue;
    const std::string_view value = *entries.find(key);
    for (char c : value)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.'))
            return defaultValue;
    // The longest leading "-"? digits "." digits with at least one digit.
    std::size_t end = 0, digits = 0;
    bool point = false;
    if (end < value.size() && value[end] == '-')
        ++end;
    // A second point or a later minus ends the number, so "1.2.3" reads as 1.2.
    for (; end < value.size(); ++end) {
        if (value[end] >= '0' && value[end] <= '9')
            ++digits;
        else if (value[end] == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return 0.0f;
    // strtod needs a terminated string, which a view does not promise.
    const double d = std::strtod(std::pmr::string(value.substr(0, end), name_.get_allocator()).c_str(), nullptr);
    const double maxFloat = std::numeric_limits<float>::max();
    if (d > maxFloat || d < -maxFloat)  // beyond float: an infinity of the same sign
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

std::string Section::get(const std::string& key, const std::string& defaultValue)
{
    if (!has(key))
        return defaultValue;
    return std::string(*entries.find(key));
}

bool Section::has(const std::string& key) { return entries.contains(key); }
// Text that set copied stays in owned_ until the section is destroyed.
void Section::remove(const std::string& key) { entries.remove(key); }
std::uint32_t Section::count() { return entries.length(); }

void Section::write(const LineSink& sink, const std::string& lineEnd)
{
    // The sink's view is valid only during its call, as the next line overwrites the buffer.
    std::pmr::string line(name_.get_allocator());  // one buffer for every line
    line.append("[").append(name_).append("]").append(lineEnd);
    sink(line);
    entries.forEachInKeyOrder([&](std::string_view key, std::string_view value) {
        line.assign(key).append(1, '=').append(value).append(lineEnd);
        sink(line);
    });
}

std::string_view Section::name() const { return name_; }
// Views obtained earlier from name() must not be used after this.
void Section::setName(std::string_view name) { name_ = name; }
