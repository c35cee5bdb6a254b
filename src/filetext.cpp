#include "filetext.h"

#include <algorithm>
#include <cstring>
#include <forward_list>
#include <iterator>
#include <utility>

#include "charcnv.h"
#include "ini.h"
#include "plugin.h"
#include "scan.h"
#include "stringtable.h"
#include "words.h"

namespace {

constexpr const char* kWrongEncoding = "エラー：文字コードが違うため書き込めません。";

bool holdsAny(std::string_view s, std::string_view bytes) { return s.find_first_of(bytes) != std::string_view::npos; }

}  // namespace

const char* entryRefusal(std::string_view section, std::string_view key, std::string_view value)
{
    if (section.empty())
        return "エラー：セクション名がありません。";
    if (key.empty())
        return "エラー：キーがありません。";
    // The line as a save writes it, read back by the grammar: the key and the
    // value must come back as they went in.
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line.append(key).append("=").append(value);
    const IniLine parts = readIniLine(line);
    if (holdsAny(section, "\r\n") || holdsAny(key, "\r\n=") || holdsAny(value, "\r\n=") || parts.kind != IniLine::entry ||
        parts.nameSize != key.size())
        return "エラー：書き込めない文字が含まれています。";
    // What a getini gives back is a reply, in the code page.
    if (CharCnv::toAnsi(std::string(iniTrimmed(value))).size() > kReplyCapacity)
        return "エラー：値が長すぎます。";
    return nullptr;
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

// A name of the file, as the document holds it: ASCII bytes and UTF-8 are
// their own text; other bytes of a code page are decoded, into `decoded`.
std::string_view textOfName(std::string_view bytes, const ByteReading& reading, FileEncoding encoding,
                            std::pmr::forward_list<std::pmr::string>& decoded)
{
    if (reading.namesAsTheyAre || CharCnv::isAscii(bytes))
        return bytes;
    return decoded.emplace_front(decodePart(bytes, encoding));
}

// What a document parsed from the bytes gives for the key in the section,
// found without building it: the lines are read in the file's own bytes,
// with the section and key converted to them once, and only the value found
// is decoded.
std::string valueInPlace(const ByteReading& reading, FileEncoding encoding, const std::string& section,
                         const std::string& key)
{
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
            next = scan::findEither(text, pos, '[', '[');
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

// Where a file in the saved form holds a value.
struct SavedForm {
    bool is = false;                        // the bytes are line for line what the document saves
    bool found = false;                     // the section holds the key
    std::size_t valueAt = 0, valueEnd = 0;  // its value's bytes
};

// Whether the bytes are line for line what the document saves, and where
// the value of `change` (when there is one) stands in them. The lines are
// read in the file's own bytes, as valueInPlace reads them, and only names
// that are not ASCII are decoded.
SavedForm savedForm(std::string_view bytes, const ByteReading& reading, FileEncoding encoding,
                    const std::string* section, const std::string* key, std::pmr::memory_resource* memory)
{
    SavedForm form;
    const std::string_view text = reading.text;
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
                return form;
            // "[" name "]": the name is the whole line between them.
            IniLine parts = reading.read(line, copy);
            if (parts.kind != IniLine::section || parts.nameAt != 1 || parts.nameSize + 2 != line.size())
                return form;
            const std::string_view name = textOfName(line.substr(1, parts.nameSize), reading, encoding, decoded);
            sections.getOrInsert(name) = ++sectionCount;
            const bool inTarget = section && name == *section;
            StringTable<std::uint32_t> entries(memory);
            std::uint32_t entryCount = 0;
            for (;;) {
                if (pos >= text.size() || !nextLine(line))
                    return form;  // each section ends with an empty line
                if (line.empty())
                    break;
                // The whole line is key "=" value: the key cannot end before
                // an "=" unless it starts the line, and the value follows.
                parts = reading.read(line, copy);
                if (parts.kind != IniLine::entry || parts.nameSize + 1 + parts.valueSize != line.size() ||
                    line[parts.nameSize] != '=')
                    return form;
                const std::string_view name = textOfName(line.substr(0, parts.nameSize), reading, encoding, decoded);
                entries.getOrInsert(name) = ++entryCount;
                if (inTarget && name == *key) {
                    form.found = true;
                    form.valueAt = static_cast<std::size_t>(line.data() - bytes.data()) + parts.nameSize + 1;
                    form.valueEnd = static_cast<std::size_t>(line.data() - bytes.data()) + line.size();
                }
            }
            std::uint32_t next = 1;
            if (entries.visitInKeyOrder([&](std::string_view, std::uint32_t order) { return order != next++; }) != 0)
                return form;
        }
        std::uint32_t next = 1;
        form.is = sections.visit([&](std::uint32_t& order) { return order != next++; }) == 0;
    }
    return form;
}

}  // namespace

FileText::FileText(std::pmr::string bytes, FileEncoding encoding) : bytes_(std::move(bytes)), encoding_(encoding) {}

void FileText::checkRoundTrip() const
{
    if (checked_)
        return;
    checked_ = true;
    // Bytes of the code page that a round trip gives back as they are are
    // text in it: the character-by-character check is not needed. Text in
    // any other encoding comes back as it is once well formed.
    const bool ansiText = encoding_.kind == FileEncoding::ansi && !CharCnv::isAscii(bytes_);
    asIs_ = !ansiText || ::readsBackAsIs(bytes_);
    wellFormed_ = (ansiText && asIs_) || isWellFormed(bytes_, encoding_);
    asIs_ = asIs_ && wellFormed_;
}

bool FileText::wellFormed() const
{
    checkRoundTrip();
    return wellFormed_;
}

bool FileText::readsBackAsIs() const
{
    checkRoundTrip();
    return asIs_;
}

FileText FileText::of(std::pmr::string bytes)
{
    const FileEncoding encoding = detectEncoding(bytes);
    return FileText(std::move(bytes), encoding);
}

std::string FileText::findValue(const std::string& section, const std::string& key) &&
{
    const ByteReading reading(bytes_, encoding_);
    if (reading.inPlace)
        return valueInPlace(reading, encoding_, section, key);
    const TextCodec codec = codecFor(encoding_);
    ConfigIni ini(codec.encode, codec.decode, bytes_.get_allocator().resource());
    ini.parseBytes(std::move(bytes_));
    return ini.hasSection(section) ? ini.getSection(section).get(key, "") : std::string();
}

FileText::Saved FileText::withValue(const std::string& section, const std::string& key, const std::string& value) &&
{
    if (const char* refusal = entryRefusal(section, key, value))
        return {Save::none, refusal, std::pmr::string(bytes_.get_allocator())};
    const Change change{section, key, value};
    return save(&change);
}

FileText::Saved FileText::unchanged() && { return save(nullptr); }

FileText::Saved FileText::save(const Change* change)
{
    std::pmr::memory_resource* memory = bytes_.get_allocator().resource();
    Saved saved{Save::asIs, nullptr, std::pmr::string(memory)};
    // What is not text in its encoding would come back changed.
    if (!wellFormed()) {
        saved.how = Save::none;
        saved.refusal = kWrongEncoding;
        return saved;
    }
    const TextCodec codec = codecFor(encoding_);
    // A file this library saved changes in one value, in its own bytes; any
    // other is read into the document and rebuilt.
    SavedForm form;
    if (readsBackAsIs()) {
        const ByteReading reading(bytes_, encoding_);
        if (reading.inPlace)
            form = savedForm(bytes_, reading, encoding_, change ? &change->section : nullptr,
                             change ? &change->key : nullptr, memory);
    }
    if (form.is && (!change || form.found)) {
        if (!change) {
            saved.bytes = std::move(bytes_);
            return saved;
        }
        const std::string_view bytes(bytes_);
        saved.bytes.reserve(bytes.size() + change->value.size());
        saved.bytes.append(bytes.substr(0, form.valueAt));
        codec.encode(change->value, saved.bytes);
        saved.bytes.append(bytes.substr(form.valueEnd));
    } else {
        saved.how = Save::rebuilt;
        ConfigIni ini(codec.encode, codec.decode, memory);
        ini.setMark(encoding_.markBytes());
        ini.parseBytes(std::move(bytes_));
        if (change) {
            if (ini.hasSection(change->section)) {
                ini.getSection(change->section).set(change->key, change->value);
            } else {
                SectionPtr fresh = makeSection(change->section, memory);
                fresh->set(change->key, change->value);
                ini.addSection(std::move(fresh));
            }
        }
        ini.serializeInto(saved.bytes);
    }
    // The next request must read the file as this one did. UTF-8 without a
    // mark can lose the only text that showed it was UTF-8: it gets a mark.
    // Anything else would be read as other text: refused.
    if (!detectEncoding(saved.bytes).readsAs(encoding_)) {
        if (encoding_.kind != FileEncoding::utf8) {
            saved.refusal = kWrongEncoding;
            saved.bytes.clear();
            return saved;
        }
        saved.marked = true;
        saved.bytes.insert(0, FileEncoding{FileEncoding::utf8, true}.markBytes());
    }
    return saved;
}
