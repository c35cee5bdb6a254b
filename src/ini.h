// An INI document: named sections read from and written to file bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config.h"
#include "stringtable.h"

// A broken precondition of the document's interface.
class AssertionFailure : public std::logic_error {
public:
    explicit AssertionFailure(const char* what) : std::logic_error(what) {}
};

class ConfigIni {
public:
    // Appends the file bytes of a text to the output.
    using Encoder = void (*)(std::string_view text, std::pmr::string& out);
    using Decoder = std::pmr::string (*)(std::pmr::string);

    // Everything the document holds takes its memory from `memory`.
    ConfigIni(Encoder encoder, Decoder decoder,
              std::pmr::memory_resource* memory = std::pmr::get_default_resource());
    virtual ~ConfigIni() = default;

    virtual bool hasSection(const std::string& name);
    // Precondition: hasSection(name).
    virtual Section& getSection(const std::string& name);
    // Files the section under its own name, replacing one of that name.
    // Sections from makeSection(name, memory) keep the document's memory;
    // a std::unique_ptr<Section> converts.
    virtual void addSection(SectionPtr section);
    virtual void removeSection(const std::string& name);
    virtual std::uint32_t sectionCount();
    virtual bool load(const std::string& path);
    virtual bool save(const std::string& path);
    virtual bool parse(std::string content);
    virtual bool isComment(std::string_view line);
    virtual bool isSectionLine(std::string_view line);
    // The three give views into `line`. Precondition of sectionNameOf:
    // isSectionLine(line).
    virtual std::string_view sectionNameOf(std::string_view line);
    virtual std::string_view keyOf(std::string_view line);
    virtual std::string_view valueOf(std::string_view line);
    virtual void clear();

    // The bytes that save() writes: sections in visit order, entries in
    // key-list order, every line ending in CR LF, each section followed by
    // an empty line.
    std::string serialize();

    // parse() of bytes already in the document's memory.
    bool parseBytes(std::pmr::string content);
    // serialize() appended to `out`, in the document's memory.
    void serializeInto(std::pmr::string& out);
    // Bytes that save() writes before the first line: a byte order mark.
    void setMark(std::string_view mark) { mark_ = mark; }

private:

    // The decoded text of the last parse: the sections read from it refer
    // into it instead of copying their keys and values.
    std::pmr::memory_resource* memory;
    std::pmr::string text;
    // The names the sections are filed under; they never move.
    std::pmr::deque<std::pmr::string> names;
    StringTable<SectionPtr> sections;
    Encoder encoder;
    Decoder decoder;
    std::string_view mark_;
};
