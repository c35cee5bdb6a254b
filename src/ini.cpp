#include "ini.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "file.h"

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

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word-at-a-time scan reads bytes little-endian");

// High bit set in each byte of v that is zero; exact for the lowest one,
// which is all the scan uses.
std::uint64_t zeroBytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// The first byte equal to a or b in [from, s.size()), or s.size(). Eight
// bytes a step: the C runtime's memchr under Wine takes one.
std::size_t findEither(std::string_view s, std::size_t from, char a, char b)
{
    const char* p = s.data() + std::min(from, s.size());
    const char* const end = s.data() + s.size();
    const std::uint64_t va = kOnes * static_cast<unsigned char>(a);
    const std::uint64_t vb = kOnes * static_cast<unsigned char>(b);
    for (; end - p >= 8; p += 8) {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        if (const std::uint64_t flags = zeroBytes(v ^ va) | zeroBytes(v ^ vb))
            return static_cast<std::size_t>(p - s.data()) + static_cast<std::size_t>(__builtin_ctzll(flags)) / 8;
    }
    while (p < end && *p != a && *p != b)
        ++p;
    return static_cast<std::size_t>(p - s.data());
}

std::size_t find(std::string_view s, char c, std::size_t from = 0) { return findEither(s, from, c, c); }

}  // namespace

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
    const LineSink sink = [&](std::string_view line) { encoder(line, out); };
    sections.visit([&](SectionPtr& section) {
        section->write(sink, "\r\n");
        encoder("\r\n", out);
        return 0;
    });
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
    std::size_t pos = 0;
    while (pos < all.size()) {
        // A line ends at CR LF, a lone CR or a lone LF.
        const std::size_t stop = findEither(all, pos, '\r', '\n');
        const std::string_view line = all.substr(pos, stop - pos);
        pos = stop + 1;
        if (stop < all.size() && all[stop] == '\r' && pos < all.size() && all[pos] == '\n')
            ++pos;
        if (line.empty() || isComment(line))
            continue;
        if (isSectionLine(line)) {
            const std::string_view name = sectionNameOf(line);
            if (name.empty())
                continue;
            SectionPtr section = makeSection(name, memory);
            current = section.get();
            addSection(std::move(section));
            continue;
        }
        if (!current)
            continue;
        const std::string_view key = keyOf(line);
        if (key.empty())
            continue;
        current->setBorrowed(key, valueOf(line));
    }
    return sectionCount() > 0;
}

bool ConfigIni::isComment(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && isSpace(line[i]))
        ++i;
    return i == line.size() || line[i] == ';';
}

bool ConfigIni::isSectionLine(std::string_view line)
{
    // Leading whitespace holds no "[": searching the whole line is the same.
    const std::size_t open = find(line, '[');
    return open < line.size() && find(line, ']', open + 1) < line.size();
}

std::string_view ConfigIni::sectionNameOf(std::string_view line)
{
    if (!isSectionLine(line))
        throw AssertionFailure("assertion failed: not a section line");
    const std::size_t open = line.find('[');
    const std::size_t close = line.rfind(']');
    return line.substr(open + 1, close - open - 1);
}

std::string_view ConfigIni::keyOf(std::string_view line) { return stripBoth(line.substr(0, find(line, '='))); }

std::string_view ConfigIni::valueOf(std::string_view line)
{
    const std::size_t first = find(line, '=');
    if (first == line.size())
        return std::string_view();
    return stripBoth(line.substr(first + 1, find(line, '=', first + 1) - first - 1));
}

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
