#include "ini.h"

#include <algorithm>
#include <forward_list>
#include <functional>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "charcnv.h"
#include "file.h"
#include "plugin.h"
#include "scan.h"
#include "words.h"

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

std::string_view iniKeyOf(std::string_view key) { return stripBoth(key); }

const char* entryRefusal(std::string_view section, std::string_view key, std::string_view value)
{
    if (section.empty())
        return "エラー：セクション名がありません。";
    if (key.empty())
        return "エラー：キーがありません。";
    const auto holds = [](std::string_view s, std::string_view bytes) {
        return s.find_first_of(bytes) != std::string_view::npos;
    };
    // The line as a save writes it, read back by the grammar: the key and the
    // value must come back as they went in.
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append("=").append(value);
    const IniLine parts = readIniLine(line);
    if (holds(section, "\r\n") || holds(key, "\r\n=") || holds(value, "\r\n=") || parts.kind != IniLine::entry ||
        parts.nameSize != key.size())
        return "エラー：書き込めない文字が含まれています。";
    // What a getini gives back is a reply, in the code page.
    if (CharCnv::toAnsi(std::string(stripBoth(value))).size() > kReplyCapacity)
        return "エラー：値が長すぎます。";
    return nullptr;
}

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

namespace {

// A section name or key of the request, and its bytes in the file's
// encoding when they decode back to it.
struct Probe {
    const std::string& text;
    std::string bytes;
    bool encoded = false;

    Probe(const std::string& text, FileEncoding encoding) : text(text)
    {
        try {
            bytes = encoding.kind == FileEncoding::ansi ? CharCnv::toAnsi(text) : text;
            encoded = decodePart(bytes, encoding) == text;
        } catch (const EncodingError&) {
            // Not UTF-8: only a decoded comparison can tell.
        }
    }

    // Whether `part` of the file decodes to the probe's text. ASCII bytes
    // are their own text in every encoding read here; equal bytes decode
    // equally; anything else is decoded (a code page may write a character
    // in two codes, and ill-formed bytes become a substitute).
    bool matches(std::string_view part, FileEncoding encoding) const
    {
        if (CharCnv::isAscii(part))
            return part == text;
        if (encoded && part == bytes)
            return true;
        return decodePart(part, encoding) == text;
    }
};

}  // namespace

namespace {

// High bit set in each byte of v that is zero, exactly (no borrow from a
// lower byte).
Word zeroLanes(Word v)
{
    constexpr Word kLows = kOnes * 0x7F;
    return ~(((v & kLows) + kLows) | v | kLows);
}

// False when a lead byte of a two-byte character takes a byte below 0x40
// (white space, a line end, "=" or ";") or the end of the text as its
// second byte: decoding would swallow that byte, and reading in place would
// not. Bytes below 0x80 never lead. A word a step looks for a high byte
// before a byte below 0x40; where one is, the run of lead bytes that ends
// there tells whether it leads: the byte before the run ends a character,
// so the run's bytes pair from its start.
bool charactersKeepTheirBytes(std::string_view text, const bool (&lead)[256])
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const auto leadsAt = [&](std::size_t j) {
        if (!lead[p[j]])
            return false;
        std::size_t start = j;
        while (start > 0 && lead[p[start - 1]])
            --start;
        return (j - start) % 2 == 0;
    };
    std::size_t i = 0;
    for (; n - i >= sizeof(Word) + 1; i += sizeof(Word)) {
        Word v, w;
        std::memcpy(&v, p + i, sizeof v);
        std::memcpy(&w, p + i + 1, sizeof w);
        Word flags = v & kHighs & zeroLanes(w & (kOnes * 0xC0));
        while (flags) {
            if (leadsAt(i + static_cast<std::size_t>(__builtin_ctzll(flags)) / 8))
                return false;
            flags &= flags - 1;
        }
    }
    for (; i + 1 < n; ++i)
        if (p[i] >= 0x80 && p[i + 1] < 0x40 && leadsAt(i))
            return false;
    return n == 0 || !leadsAt(n - 1);
}

// The line with its "[" and "]" second bytes of two-byte characters made
// plain, in `copy` when there are any; `line` starts with a character.
std::string_view withoutSecondBrackets(std::string_view line, const bool (&lead)[256], std::string& copy)
{
    bool copied = false;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (!lead[static_cast<unsigned char>(line[i])])
            continue;
        ++i;
        if (line[i] == '[' || line[i] == ']') {
            if (!copied)
                copy.assign(line);
            copied = true;
            copy[i] = '@';
        }
    }
    return copied ? std::string_view(copy) : line;
}

// How the lines of a file can be read in its own bytes: its text (after the
// mark) and its code page's lead bytes. UTF-16 has no ASCII bytes of its
// own, and a code page of longer characters, or one whose lead bytes take
// a byte below 0x40 as their second, is not read in place: `inPlace` is
// false there.
struct ByteReading {
    bool inPlace = false;
    std::string_view text;
    bool lead[256] = {};
    // Some characters take two bytes: a "[" or "]" can be a second byte.
    bool doubleByte = false;
    // Every name is its own text: the bytes are UTF-8, or ASCII (asked of a
    // code page with lead bytes, which must know it anyway).
    bool namesAsTheyAre = false;

    ByteReading(std::string_view bytes, FileEncoding encoding)
    {
        if (encoding.kind == FileEncoding::utf16le || encoding.kind == FileEncoding::utf16be ||
            (encoding.kind == FileEncoding::ansi && !CharCnv::ansiLeadBytes(lead)) ||
            std::find(std::begin(lead), std::begin(lead) + 0x80, true) != std::begin(lead) + 0x80)
            return;
        text = bytes.substr(encoding.markBytes().size());
        // With every byte below 0x40 a character of its own, a line end is
        // one in the text too, and only "[" and "]" can hide inside a
        // character.
        const bool leads = std::find(std::begin(lead), std::end(lead), true) != std::end(lead);
        namesAsTheyAre = encoding.kind != FileEncoding::ansi || (leads && CharCnv::isAscii(text));
        doubleByte = leads && !namesAsTheyAre;
        inPlace = !doubleByte || charactersKeepTheirBytes(text, lead);
    }

    // The grammar's reading of a line of the text.
    IniLine read(std::string_view line, std::string& copy) const
    {
        return readIniLine(doubleByte ? withoutSecondBrackets(line, lead, copy) : line);
    }
};

}  // namespace

std::string findIniValue(std::pmr::string bytes, FileEncoding encoding, const std::string& section,
                         const std::string& key, std::pmr::memory_resource* memory)
{
    const ByteReading reading(bytes, encoding);
    if (!reading.inPlace) {
        const TextCodec codec = codecFor(encoding);
        ConfigIni ini(codec.encode, codec.decode, memory);
        ini.parseBytes(std::move(bytes));
        return ini.hasSection(section) ? ini.getSection(section).get(key, "") : std::string();
    }
    const std::string_view text = reading.text;
    const Probe sectionProbe(section, encoding), keyProbe(key, encoding);
    // Non-ASCII bytes never decode to ASCII: the line of an ASCII key holds
    // its bytes, and the lines without them can be passed over.
    const bool keyByBytes = CharCnv::isAscii(key);
    bool inSection = false;  // the lines belong to the last section of that name so far
    bool found = false;
    std::string_view value;
    std::string copy;
    for (std::size_t pos = 0; pos < text.size();) {
        // The lines before the next one that can change the answer are
        // passed over: only a line with a "[" can start a section, and within
        // the section only one with the key's bytes can hold its entry (no
        // entry has an empty key). One pass looks for both.
        std::size_t next = pos;
        if (!inSection || (keyByBytes && key.empty()))
            next = find(text, '[', pos);
        else if (keyByBytes)
            next = scan::findTextOrByte(text, pos, key, '[');
        if (next >= text.size())
            break;
        if (next > pos) {
            const std::size_t end = text.substr(pos, next - pos).find_last_of("\r\n");
            if (end != std::string_view::npos)
                pos += end + 1;
        }
        const std::string_view line = nextIniLine(text, pos);
        const IniLine parts = reading.read(line, copy);
        if (parts.kind == IniLine::section) {
            // A later section of the same name replaces the earlier one.
            inSection = sectionProbe.matches(line.substr(parts.nameAt, parts.nameSize), encoding);
            if (inSection)
                found = false;
        } else if (parts.kind == IniLine::entry && inSection &&
                   keyProbe.matches(line.substr(parts.nameAt, parts.nameSize), encoding)) {
            found = true;  // the last line of a key wins
            value = line.substr(parts.valueAt, parts.valueSize);
        }
    }
    return found ? decodePart(value, encoding) : std::string();
}

namespace {

// A name of the file, as the document holds it: ASCII bytes and UTF-8 are
// their own text; other bytes of a code page are decoded, into `decoded`.
std::string_view textOfName(std::string_view bytes, const ByteReading& reading, FileEncoding encoding,
                            std::pmr::forward_list<std::pmr::string>& decoded)
{
    if (reading.namesAsTheyAre || CharCnv::isAscii(bytes))
        return bytes;
    return decoded.emplace_front(decodePart(bytes, encoding));
}

}  // namespace

bool setIniValueInPlace(std::string_view bytes, FileEncoding encoding, const std::string& section,
                        const std::string& key, std::string_view value, ConfigIni::Encoder encoder,
                        std::pmr::memory_resource* memory, std::pmr::string& out)
{
    const ByteReading reading(bytes, encoding);
    if (!reading.inPlace)
        return false;
    const std::string_view text = reading.text;
    std::size_t valueAt = 0, valueEnd = 0;  // the value's bytes, in `bytes`
    bool found = false;
    {
        // Each section and each key is numbered as the document's tables
        // receive them; the saved form is the one in which the tables give
        // them back in that order (sections by visit, keys by key list). A
        // name met twice is saved once: it leaves a number out. A number
        // takes less of a table's entry than a view of the line would.
        StringTable<std::uint32_t> sections(memory);
        std::pmr::forward_list<std::pmr::string> decoded(memory);  // makes nothing until a name is decoded
        std::string copy;
        std::size_t pos = 0;
        // The next line, which must end in CR LF: the only line end of two
        // bytes.
        const auto nextLine = [&](std::string_view& line) {
            line = nextIniLine(text, pos);
            return pos - static_cast<std::size_t>(line.data() - text.data()) - line.size() == 2;
        };
        std::uint32_t sectionCount = 0;
        while (pos < text.size()) {
            std::string_view line;
            if (!nextLine(line))
                return false;
            // "[" name "]": the name is the whole line between them.
            IniLine parts = reading.read(line, copy);
            if (parts.kind != IniLine::section || parts.nameAt != 1 || parts.nameSize + 2 != line.size())
                return false;
            const std::string_view name = textOfName(line.substr(1, parts.nameSize), reading, encoding, decoded);
            sections.getOrInsert(name) = ++sectionCount;
            const bool inTarget = name == section;
            StringTable<std::uint32_t> entries(memory);
            std::uint32_t entryCount = 0;
            for (;;) {
                if (pos >= text.size() || !nextLine(line))
                    return false;  // each section ends with an empty line
                if (line.empty())
                    break;
                // The whole line is key "=" value: the key cannot end before
                // an "=" unless it starts the line, and the value follows.
                parts = reading.read(line, copy);
                if (parts.kind != IniLine::entry || parts.nameSize + 1 + parts.valueSize != line.size() ||
                    line[parts.nameSize] != '=')
                    return false;
                const std::string_view name = textOfName(line.substr(0, parts.nameSize), reading, encoding, decoded);
                entries.getOrInsert(name) = ++entryCount;
                if (inTarget && name == key) {
                    found = true;
                    valueAt = static_cast<std::size_t>(line.data() - bytes.data()) + parts.nameSize + 1;
                    valueEnd = static_cast<std::size_t>(line.data() - bytes.data()) + line.size();
                }
            }
            std::uint32_t next = 1;
            if (entries.visitInKeyOrder([&](std::string_view, std::uint32_t order) { return order != next++; }) != 0)
                return false;
        }
        std::uint32_t next = 1;
        if (!found || sections.visit([&](std::uint32_t& order) { return order != next++; }) != 0)
            return false;
    }
    // The tables are given back before the new bytes are made.
    out.reserve(out.size() + bytes.size() + value.size());
    out.append(bytes.substr(0, valueAt));
    encoder(value, out);
    out.append(bytes.substr(valueEnd));
    return true;
}
