#include "ini.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <cstdint>
#include <utility>
#include <vector>

#include "file.h"
#include "scan.h"

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view stripBoth(std::string_view s)
{
    std::size_t begin = 0, end = s.size();
    while (begin < end && isSpace(s[begin]))
        ++begin;
    while (end > begin && isSpace(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

std::size_t find(std::string_view s, char c, std::size_t from = 0) { return scan::findEither(s, from, c, c); }

// A save encodes its text a piece of whole lines of about this size at a
// time, as the code page's conversion takes it.
constexpr std::size_t kPiece = 8 * 1024;

// Blank, or ";" after leading white space.
bool isCommentLine(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && isSpace(line[i]))
        ++i;
    return i == line.size() || line[i] == ';';
}

// The bytes that decide what a line is, found in as few passes as the line
// needs (two for most lines): the first "[", the last "]" if it comes after
// that "[", and the first two "=". A missing one is the line's size.
struct LineMarks {
    std::size_t size, open, close, equals, secondEquals;
};

LineMarks marksOf(std::string_view line)
{
    const std::size_t n = line.size();
    LineMarks m{n, n, n, n, n};
    for (std::size_t i = scan::findEither(line, 0, '[', '='); i < n;) {
        if (line[i] == '[') {
            m.open = i;
            break;
        }
        if (m.equals < n) {
            m.secondEquals = i;
            m.open = find(line, '[', i + 1);
            break;
        }
        m.equals = i;
        i = scan::findEither(line, i + 1, '[', '=');
    }
    if (m.open < n) {
        // Any "=" not met yet lies after the "[".
        if (m.equals == n)
            m.equals = find(line, '=', m.open + 1);
        if (m.equals < n && m.secondEquals == n)
            m.secondEquals = find(line, '=', m.equals + 1);
        const std::size_t close = line.rfind(']');
        if (close != std::string_view::npos && close > m.open)
            m.close = close;
    }
    return m;
}

// A "[" with a "]" after it; leading white space holds no "[", so searching
// the whole line is the same.
bool isSectionHeader(const LineMarks& m) { return m.close < m.size; }

// Between the first "[" and the last "]". Precondition: isSectionHeader.
std::string_view nameOfHeader(std::string_view line, const LineMarks& m)
{
    return line.substr(m.open + 1, m.close - m.open - 1);
}

std::string_view keyOfLine(std::string_view line, const LineMarks& m) { return stripBoth(line.substr(0, m.equals)); }

// Between the first "=" and the next one, stripped.
std::string_view valueOfLine(std::string_view line, const LineMarks& m)
{
    if (m.equals == m.size)
        return std::string_view();
    return stripBoth(line.substr(m.equals + 1, m.secondEquals - m.equals - 1));
}

}  // namespace

std::string_view nextIniLine(std::string_view text, std::size_t& pos)
{
    const std::size_t stop = scan::findEither(text, pos, '\r', '\n');
    const std::string_view line = text.substr(pos, stop - pos);
    pos = stop + 1;
    if (stop < text.size() && text[stop] == '\r' && pos < text.size() && text[pos] == '\n')
        ++pos;
    return line;
}

IniLine readIniLine(std::string_view line)
{
    IniLine parts;
    if (line.empty() || isCommentLine(line))
        return parts;
    const auto at = [&](std::string_view part) { return static_cast<std::size_t>(part.data() - line.data()); };
    const LineMarks marks = marksOf(line);
    if (isSectionHeader(marks)) {
        const std::string_view name = nameOfHeader(line, marks);
        if (!name.empty())
            parts = {IniLine::section, at(name), name.size(), 0, 0};
        return parts;
    }
    const std::string_view key = keyOfLine(line, marks);
    if (key.empty())
        return parts;
    const std::string_view value = valueOfLine(line, marks);
    parts = {IniLine::entry, at(key), key.size(), value.empty() ? 0 : at(value), value.size()};
    return parts;
}

std::string_view iniTrimmed(std::string_view text) { return stripBoth(text); }

ConfigIni::ConfigIni(Encoder encoder, Decoder decoder, std::pmr::memory_resource* memory)
    : memory(memory), text(memory), names(memory), sections(memory), encoder(encoder), decoder(decoder)
{
}

bool ConfigIni::hasSection(const std::string& name) { return sections.contains(name); }

Section& ConfigIni::getSection(const std::string& name)
{
    SectionPtr* place = sections.find(name);
    if (!place)
        throw AssertionFailure("assertion failed: the document has no section of that name");
    return **place;
}

void ConfigIni::addSection(SectionPtr section)
{
    // A replaced section's entry keeps the name it was filed under.
    SectionPtr* place = sections.find(section->name());
    if (!place)
        place = &sections.getOrInsert(names.emplace_back(section->name()));
    *place = std::move(section);
}

void ConfigIni::removeSection(const std::string& name) { sections.remove(name); }

std::uint32_t ConfigIni::sectionCount() { return sections.length(); }

bool ConfigIni::load(const std::string& path)
{
    parseBytes(readFile(path, memory));
    return true;
}

std::string ConfigIni::serialize()
{
    std::pmr::string out(memory);
    serializeInto(out);
    return std::string(out);
}

void ConfigIni::serializeInto(std::pmr::string& out)
{
    out.reserve(text.size() + 1024);  // a changed file is about as large as the one read
    out += mark_;
    // Lines go to the encoder a piece of many lines at a time: a code page's
    // conversion is a system call, and every encoder works character by
    // character, so the bytes are those of line-by-line encoding.
    struct Pieces {
        std::pmr::string piece;
        std::pmr::string& out;
        Encoder encoder;
    } pieces{std::pmr::string(memory), out, encoder};
    pieces.piece.reserve(kPiece + 1024);
    // One reference captured: the sink fits in the function object itself,
    // which then takes no memory of the process's heap.
    const LineSink sink = [&pieces](std::string_view line) {
        pieces.piece += line;
        if (pieces.piece.size() >= kPiece) {
            pieces.encoder(pieces.piece, pieces.out);
            pieces.piece.clear();
        }
    };
    sections.visit([&](SectionPtr& section) {
        section->write(sink, "\r\n");
        sink("\r\n");
        return 0;
    });
    encoder(pieces.piece, out);
}

bool ConfigIni::save(const std::string& path)
{
    if (sectionCount() == 0) {
        if (exists(path))
            removeFile(path);
        return true;
    }
    std::pmr::string bytes(memory);
    serializeInto(bytes);
    replaceFile(path, bytes);
    return true;
}

bool ConfigIni::parse(std::string content) { return parseBytes(std::pmr::string(content, memory)); }

bool ConfigIni::parseBytes(std::pmr::string content)
{
    clear();
    text = decoder(std::move(content));
    Section* current = nullptr;  // the section that entry lines go to
    const std::string_view all(text);
    for (std::size_t pos = 0; pos < all.size();) {
        const std::string_view line = nextIniLine(all, pos);
        const IniLine parts = readIniLine(line);
        if (parts.kind == IniLine::section) {
            SectionPtr section = makeSection(line.substr(parts.nameAt, parts.nameSize), memory);
            current = section.get();
            addSection(std::move(section));
        } else if (parts.kind == IniLine::entry && current) {
            current->setBorrowed(line.substr(parts.nameAt, parts.nameSize), line.substr(parts.valueAt, parts.valueSize));
        }
    }
    return sectionCount() > 0;
}

bool ConfigIni::isComment(std::string_view line) { return isCommentLine(line); }
bool ConfigIni::isSectionLine(std::string_view line) { return isSectionHeader(marksOf(line)); }

std::string_view ConfigIni::sectionNameOf(std::string_view line)
{
    const LineMarks marks = marksOf(line);
    if (!isSectionHeader(marks))
        throw AssertionFailure("assertion failed: not a section line");
    return nameOfHeader(line, marks);
}

std::string_view ConfigIni::keyOf(std::string_view line) { return keyOfLine(line, marksOf(line)); }
std::string_view ConfigIni::valueOf(std::string_view line) { return valueOfLine(line, marksOf(line)); }

void ConfigIni::clear()
{
    // StringTable::keys() in the document's memory.
    std::pmr::vector<std::string_view> keys(memory);
    keys.reserve(sections.length());
    sections.forEachInKeyOrder([&](std::string_view name, const SectionPtr&) { keys.push_back(name); });
    for (const std::string_view name : keys)
        sections.remove(name);
    names.clear();
}
