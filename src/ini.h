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

// What the reader takes from one line (its line end excluded): the parts as
// offsets into the line. A comment, a blank line, a section line with an
// empty name and an entry line with an empty key are all `other`.
struct IniLine {
    enum Kind : std::uint8_t { other, section, entry };
    Kind kind = other;
    std::size_t nameAt = 0, nameSize = 0;    // the section's name, or the entry's key
    std::size_t valueAt = 0, valueSize = 0;  // the entry's value
};

// The grammar of a line, the one place it is decided: the document's parse
// and the reading of a file in its own bytes both read every line through
// it. It looks only at ASCII
// bytes (white space, ";", "[", "]", "="), so it reads UTF-8 as well as the
// bytes of a code page in which those bytes are always whole characters.
IniLine readIniLine(std::string_view line);

// A text with white space stripped at both ends, as the grammar strips every
// key and value it reads.
std::string_view iniTrimmed(std::string_view text);

// The line that starts at `pos` (a line ends at CR LF, a lone CR or a lone
// LF), with `pos` moved past its end.
std::string_view nextIniLine(std::string_view text, std::size_t& pos);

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
