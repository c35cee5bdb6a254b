#include "ini.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "file.h"

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string stripBoth(std::string_view s)
{
    std::size_t begin = 0, end = s.size();
    while (begin < end && isSpace(s[begin]))
        ++begin;
    while (end > begin && isSpace(s[end - 1]))
        --end;
    return std::string(s.data() + begin, end - begin);
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

std::uint64_t load8(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// High bit set in each byte of v that is zero; exact for the lowest one,
// which is all the callers use.
std::uint64_t zeroBytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word-at-a-time scans read bytes little-endian");

// Byte offset of the lowest flagged byte (little-endian loads).
std::size_t firstFlagged(std::uint64_t flags) { return static_cast<std::size_t>(__builtin_ctzll(flags)) / 8; }

// The first byte equal to a or b in [p, end), or end. Eight bytes a step.
const char* findEither(const char* p, const char* end, char a, char b)
{
    const std::uint64_t va = kOnes * static_cast<unsigned char>(a);
    const std::uint64_t vb = kOnes * static_cast<unsigned char>(b);
    for (; end - p >= 8; p += 8) {
        const std::uint64_t v = load8(p);
        if (const std::uint64_t flags = zeroBytes(v ^ va) | zeroBytes(v ^ vb))
            return p + firstFlagged(flags);
    }
    while (p < end && *p != a && *p != b)
        ++p;
    return p;
}

// Index of the first `c` in s at or after `from`, or s.size().
std::size_t indexOf(std::string_view s, char c, std::size_t from)
{
    if (from >= s.size())
        return s.size();
    return static_cast<std::size_t>(findEither(s.data() + from, s.data() + s.size(), c, c) - s.data());
}

}  // namespace

ConfigIni::ConfigIni(Encoder encoder, Decoder decoder) : encoder(encoder), decoder(decoder) {}

bool ConfigIni::hasSection(const std::string& name) { return sections.contains(name); }

Section& ConfigIni::getSection(const std::string& name)
{
    std::unique_ptr<Section>* place = sections.find(name);
    if (!place)
        throw AssertionFailure("assertion failed: the document has no section of that name");
    return **place;
}

void ConfigIni::addSection(std::unique_ptr<Section> section)
{
    sections.getOrInsert(section->name()) = std::move(section);
}

void ConfigIni::removeSection(const std::string& name) { sections.remove(name); }

std::uint32_t ConfigIni::sectionCount() { return sections.length(); }

bool ConfigIni::load(const std::string& path)
{
    parse(readFile(path));
    return true;
}

std::string ConfigIni::serialize()
{
    std::string out;
    out.reserve(sizeHint + 1024);  // a changed file is about as large as the one read
    const LineSink sink = [&](const std::string& line) { out += encoder(line); };
    sections.visit([&](std::unique_ptr<Section>& section) {
        section->write(sink, "\r\n");
        out += "\r\n";
        return 0;
    });
    return out;
}

bool ConfigIni::save(const std::string& path)
{
    if (sectionCount() == 0) {
        if (exists(path))
            removeFile(path);
        return true;
    }
    replaceFile(path, serialize());
    return true;
}

bool ConfigIni::parse(std::string content)
{
    clear();
    sizeHint = content.size();
    const std::string text = decoder(std::move(content));
    Section* current = nullptr;  // the section that entry lines go to
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const char* const stop = findEither(p, end, '\r', '\n');
        const std::string_view line(p, static_cast<std::size_t>(stop - p));
        p = stop;
        if (p < end && *p++ == '\r' && p < end && *p == '\n')
            ++p;
        if (line.empty() || isComment(line))
            continue;
        if (isSectionLine(line)) {
            std::string name = sectionNameOf(line);
            if (name.empty())
                continue;
            auto section = std::make_unique<Section>(std::move(name));
            current = section.get();
            addSection(std::move(section));
            continue;
        }
        if (!current)
            continue;
        std::string key = keyOf(line);
        if (key.empty())
            continue;
        current->set(std::move(key), valueOf(line));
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
    const std::size_t open = indexOf(line, '[', 0);
    return open < line.size() && indexOf(line, ']', open + 1) < line.size();
}

std::string ConfigIni::sectionNameOf(std::string_view line)
{
    if (!isSectionLine(line))
        throw AssertionFailure("assertion failed: not a section line");
    const std::size_t open = line.find('[');
    const std::size_t close = line.rfind(']');
    return std::string(line.substr(open + 1, close - open - 1));
}

std::string ConfigIni::keyOf(std::string_view line) { return stripBoth(line.substr(0, indexOf(line, '=', 0))); }

std::string ConfigIni::valueOf(std::string_view line)
{
    const std::size_t first = indexOf(line, '=', 0);
    if (first == line.size())
        return std::string();
    return stripBoth(line.substr(first + 1, indexOf(line, '=', first + 1) - first - 1));
}

void ConfigIni::clear()
{
    for (const std::string& name : sections.keys())
        sections.remove(name);
}
