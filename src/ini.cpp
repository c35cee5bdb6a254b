#include "ini.h"

#include <algorithm>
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
    return s.substr(begin, end - begin);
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
    const std::string name = section->name();
    sections.getOrInsert(name) = std::move(section);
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

bool ConfigIni::parse(const std::string& content)
{
    clear();
    const std::string text = decoder(content);
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next;
        if (end == std::string::npos) {
            end = next = text.size();
        } else {
            next = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        }
        const std::string line = text.substr(pos, end - pos);
        pos = next;
        if (line.empty() || isComment(line))
            continue;
        if (isSectionLine(line)) {
            std::string name = sectionNameOf(line);
            if (name.empty())
                continue;
            addSection(std::make_unique<Section>(name));
            current = std::move(name);
            continue;
        }
        if (current.empty())
            continue;
        const std::string key = keyOf(line);
        if (key.empty())
            continue;
        getSection(current).set(key, valueOf(line));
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
    const std::size_t open = line.find('[', firstNonSpace(line));
    const std::size_t close = line.rfind(']');
    return open != std::string::npos && close != std::string::npos && open < close;
}

std::string ConfigIni::sectionNameOf(const std::string& line)
{
    if (!isSectionLine(line))
        throw AssertionFailure("assertion failed: not a section line");
    const std::size_t open = line.find('[');
    const std::size_t close = line.rfind(']');
    return line.substr(open + 1, close - open - 1);
}

std::string ConfigIni::keyOf(const std::string& line)
{
    return stripBoth(line, 0, std::min(line.find('='), line.size()));
}

std::string ConfigIni::valueOf(const std::string& line)
{
    const std::size_t first = line.find('=');
    if (first == std::string::npos)
        return std::string();
    const std::size_t second = line.find('=', first + 1);
    return stripBoth(line, first + 1, second == std::string::npos ? line.size() : second);
}

void ConfigIni::clear()
{
    for (const std::string& name : sections.keys())
        sections.remove(name);
}
