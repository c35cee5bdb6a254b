#include "ini.h"

#include <algorithm>
#include <utility>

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
    // A replaced section's entry keeps the name it was filed under.
    std::unique_ptr<Section>* place = sections.find(section->name());
    if (!place)
        place = &sections.getOrInsert(names.emplace_back(section->name()));
    *place = std::move(section);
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
    out.reserve(text.size() + 1024);  // a changed file is about as large as the one read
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
    text = decoder(std::move(content));
    Section* current = nullptr;  // the section that entry lines go to
    const std::string_view all(text);
    std::size_t pos = 0;
    const auto lfFrom = [&](std::size_t from) { return std::min(all.find('\n', from), all.size()); };
    std::size_t nextLf = lfFrom(0);  // the next LF at or after pos; kept across lone-CR lines
    while (pos < all.size()) {
        // A line ends at CR LF, a lone CR or a lone LF.
        if (nextLf < pos)
            nextLf = lfFrom(pos);
        std::size_t lf = nextLf;
        const std::size_t cr = all.substr(pos, lf - pos).find('\r');
        std::size_t stop = lf;
        if (cr != std::string_view::npos) {
            stop = pos + cr;
            lf = stop + 1 == lf ? lf : stop;  // CR LF is one line end
        }
        const std::string_view line = all.substr(pos, stop - pos);
        pos = lf + 1;
        if (line.empty() || isComment(line))
            continue;
        if (isSectionLine(line)) {
            const std::string_view name = sectionNameOf(line);
            if (name.empty())
                continue;
            auto section = std::make_unique<Section>(std::string(name));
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
    const std::size_t open = line.find('[');
    return open != std::string_view::npos && line.find(']', open + 1) != std::string_view::npos;
}

std::string_view ConfigIni::sectionNameOf(std::string_view line)
{
    if (!isSectionLine(line))
        throw AssertionFailure("assertion failed: not a section line");
    const std::size_t open = line.find('[');
    const std::size_t close = line.rfind(']');
    return line.substr(open + 1, close - open - 1);
}

std::string_view ConfigIni::keyOf(std::string_view line) { return stripBoth(line.substr(0, line.find('='))); }

std::string_view ConfigIni::valueOf(std::string_view line)
{
    const std::size_t first = line.find('=');
    if (first == std::string_view::npos)
        return std::string_view();
    const std::size_t second = line.find('=', first + 1);
    return stripBoth(line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                             : second - first - 1));
}

void ConfigIni::clear()
{
    for (const std::string_view name : sections.keys())
        sections.remove(name);
    names.clear();
}
