#include "ini.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "file.h"

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string stripBoth(const std::string& s, std::size_t begin, std::size_t end)
{
    while (begin < end && isSpace(s[begin]))
        ++begin;
    while (end > begin && isSpace(s[end - 1]))
        --end;
    return std::string(s.data() + begin, end - begin);
}

std::size_t firstNonSpace(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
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
    const std::string text = decoder(std::move(content));
    Section* current = nullptr;  // the section that entry lines go to
    std::string line;            // one buffer for every line
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end;) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        line.assign(p, static_cast<std::size_t>(stop - p));
        p = stop;
        if (p < end && *p++ == '\r' && p < end && *p == '\n')
            ++p;
        if (line.empty() || isComment(line))
            continue;
        if (isSectionLine(line)) {
            std::string name = sectionNameOf(line);
            if (name.empty())
                continue;
            auto section = std::make_unique<Section>(name);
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

bool ConfigIni::isComment(const std::string& line)
{
    const std::size_t i = firstNonSpace(line);
    return i == line.size() || line[i] == ';';
}

bool ConfigIni::isSectionLine(const std::string& line)
{
    // Leading whitespace holds no "[": searching the whole line is the same.
    const void* open = std::memchr(line.data(), '[', line.size());
    if (!open)
        return false;
    const std::size_t from = static_cast<std::size_t>(static_cast<const char*>(open) - line.data()) + 1;
    return std::memchr(line.data() + from, ']', line.size() - from) != nullptr;
}

std::string ConfigIni::sectionNameOf(const std::string& line)
{
    if (!isSectionLine(line))
        throw AssertionFailure("assertion failed: not a section line");
    const std::size_t open = line.find('[');
    const std::size_t close = line.rfind(']');
    return line.substr(open + 1, close - open - 1);
}

namespace {

// Index of the first `c` in s at or after `from`, or s.size().
std::size_t indexOf(const std::string& s, char c, std::size_t from)
{
    if (from >= s.size())
        return s.size();
    const void* hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
}

}  // namespace

std::string ConfigIni::keyOf(const std::string& line)
{
    return stripBoth(line, 0, indexOf(line, '=', 0));
}

std::string ConfigIni::valueOf(const std::string& line)
{
    const std::size_t first = indexOf(line, '=', 0);
    if (first == line.size())
        return std::string();
    return stripBoth(line, first + 1, indexOf(line, '=', first + 1));
}

void ConfigIni::clear()
{
    for (const std::string& name : sections.keys())
        sections.remove(name);
}
