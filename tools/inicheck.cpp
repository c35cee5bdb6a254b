#include "inicheck.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "charcnv.h"
#include "ini.h"

namespace {

// The file's lines as the document reads them: each ends at CR LF, CR or LF.
std::vector<std::string_view> splitLines(std::string_view bytes)
{
    std::vector<std::string_view> out;
    std::size_t p = 0;
    while (p < bytes.size()) {
        const std::size_t stop = bytes.find_first_of("\r\n", p);
        const std::size_t end = stop == std::string_view::npos ? bytes.size() : stop;
        out.push_back(bytes.substr(p, end - p));
        p = end;
        if (p < bytes.size() && bytes[p++] == '\r' && p < bytes.size() && bytes[p] == '\n')
            ++p;
    }
    return out;
}

bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\v\f") == std::string_view::npos; }

std::string lineList(const std::vector<std::size_t>& numbers)
{
    std::string out;
    for (std::size_t n : numbers)
        out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

std::string plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isUtf8(const std::string& s)
{
    try {
        CharCnv::utf8ToWide(s);
        return true;
    } catch (const EncodingError&) {
        return false;
    }
}

// One occurrence of a section: where its header is and the line of each key.
struct SectionSeen {
    std::size_t header = 0;
    std::map<std::string, std::size_t> keys;
};

}  // namespace

CheckReport checkIni(const std::string& name, const std::string& bytes, const std::string& codePage)
{
    // The document's own line grammar; the encoder and decoder are not used.
    ConfigIni grammar(&CharCnv::appendAnsi, &CharCnv::fromAnsi);
    CheckReport report;
    std::vector<std::string> findings;
    auto lose = [&](std::size_t line, const std::string& what) {
        findings.push_back("line " + std::to_string(line) + ": " + what);
        report.lossless = false;
    };

    const std::vector<std::string_view> lines = splitLines(bytes);
    std::map<std::string, SectionSeen> sections;
    const std::string* current = nullptr;  // the section that entry lines go to
    std::vector<std::size_t> blanks, changedBytes;
    std::size_t entryLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        const std::string raw(lines[i]);
        const std::string text = CharCnv::fromAnsi(raw);
        if (CharCnv::toAnsi(text) != raw)
            changedBytes.push_back(number);
        if (text.empty() || (grammar.isComment(text) && isBlank(text))) {
            blanks.push_back(number);
            continue;
        }
        if (grammar.isComment(text)) {
            lose(number, "comment: a save drops it");
            continue;
        }
        if (grammar.isSectionLine(text)) {
            const std::string section(grammar.sectionNameOf(text));
            if (section.empty()) {
                lose(number, std::string("section header without a name: a save drops it") +
                                 (current ? "; the lines after it stay in [" + *current + "]" : ""));
                continue;
            }
            const std::size_t open = text.find('['), close = text.rfind(']');
            if (!isBlank(std::string_view(text).substr(0, open)) || !isBlank(std::string_view(text).substr(close + 1)))
                lose(number, "text outside the brackets of [" + section + "]: a save drops it");
            auto found = sections.find(section);
            if (found != sections.end()) {
                std::vector<std::size_t> entries;
                for (const auto& key : found->second.keys)
                    entries.push_back(key.second);
                std::sort(entries.begin(), entries.end());
                lose(number, "[" + section + "] again: it wins over the [" + section + "] of line " +
                                 std::to_string(found->second.header) + ", which a save drops" +
                                 (entries.empty() ? std::string() : " with its entries on lines " + lineList(entries)));
                found->second = SectionSeen();
            } else {
                found = sections.emplace(section, SectionSeen()).first;
            }
            found->second.header = number;
            current = &found->first;
            continue;
        }
        if (!current) {
            lose(number, "outside any section: a save drops it");
            continue;
        }
        const std::string key(grammar.keyOf(text));
        if (key.empty()) {
            lose(number, "entry without a key: a save drops it");
            continue;
        }
        ++entryLines;
        const std::size_t firstEquals = text.find('=');
        if (firstEquals != std::string::npos && text.find('=', firstEquals + 1) != std::string::npos)
            lose(number, "text after the second '=' is dropped: " + key + " reads as \"" + std::string(grammar.valueOf(text)) + "\"");
        std::map<std::string, std::size_t>& keys = sections[*current].keys;
        auto seen = keys.find(key);
        if (seen != keys.end())
            lose(number, key + " again in [" + *current + "]: it wins over line " + std::to_string(seen->second) +
                             ", which a save drops");
        keys[key] = number;
    }

    std::size_t kept = 0;
    for (const auto& section : sections)
        kept += section.second.keys.size();
    report.lines.push_back(name + ": " + plural(lines.size(), "line", "lines") + ", " +
                           plural(sections.size(), "section", "sections") + ", " +
                           plural(entryLines, "entry", "entries"));
    report.lines.insert(report.lines.end(), findings.begin(), findings.end());
    if (!blanks.empty())
        report.lines.push_back(std::string("blank: line") + (blanks.size() == 1 ? " " : "s ") + lineList(blanks) +
                               " (a save writes one blank line after each section instead)");

    // A UTF-8 file can look like valid double-byte text, so it is recognised
    // as such before the bytes are checked against the code page.
    const bool ansiIsUtf8 = CharCnv::ansiToWide("\xE3\x81\x82") == u"\u3042";
    if (!isAscii(bytes) && !ansiIsUtf8 && isUtf8(bytes)) {
        report.lines.push_back("not in " + codePage + ": the file is UTF-8, so its non-ASCII keys and values "
                               "do not match requests, and a save rewrites them; save it in " + codePage);
        report.lossless = false;
    } else if (!changedBytes.empty()) {
        report.lines.push_back("not in " + codePage + ": a save changes the bytes of line" +
                               (changedBytes.size() == 1 ? " " : "s ") + lineList(changedBytes));
        report.lossless = false;
    } else {
        report.lines.push_back("in " + codePage + ": a save writes every character back as it is");
    }
    report.lines.push_back(kept == entryLines ? "a save keeps every entry"
                                              : "a save keeps " + std::to_string(kept) + " of " +
                                                    plural(entryLines, "entry", "entries"));
    report.lines.push_back(report.lossless ? "a save loses nothing" : "a save loses what is listed above");
    return report;
}
