/*
 * Finds what a save would do by reading the same bytes in two ways. FileText decides the encoding,
 * any refusal and the bytes a save writes; a line-by-line walk with the ConfigIni grammar then
 * works out which lines would not survive. checkIni returns early when FileText reports the bytes
 * as already in saved form. Otherwise the walk fills a map of sections and several lists of line
 * numbers, and the report is put together only afterwards: verdict and counts, findings in line
 * order, then notes on order, blanks, spacing, line ends and characters.
 */
#include "inicheck.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "charcnv.h"
#include "filetext.h"
#include "ini.h"
#include "messages.h"

namespace {

// One line of a file as the document reads it, and whether CR LF ended it.
struct TextLine {
    // A view into the text given to splitLines, so that text must outlive every TextLine made from
    // it.
    std::string_view text;
    bool crlf;
};

// Each nextIniLine call moves pos past the line and its line end. What was consumed beyond the
// line itself is therefore the size of the line end: 2 counts as CR LF, 1 is a lone line-end
// character, 0 is a last line that simply stops.
std::vector<TextLine> splitLines(std::string_view text)
{
    std::vector<TextLine> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const std::string_view line = nextIniLine(text, pos);
        out.push_back({line, pos - start - line.size() == 2});
    }
    return out;
}

// An empty string is blank too, since nothing is found in it; checkIni relies on this for the text
// before and after a section's brackets.
bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\v\f") == std::string_view::npos; }

// The separator goes before every number but the first, so {2, 4} gives "2, 4" in English; it
// comes from the message table because Japanese uses another mark.
std::string lineList(const std::vector<std::size_t>& numbers)
{
    std::string out;
    for (std::size_t n : numbers)
        out += (out.empty() ? "" : say(Msg::ListSeparator)) + std::to_string(n);
    return out;
}

std::string nameList(const std::vector<std::string>& names, bool brackets)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : say(Msg::ListSeparator)) + (brackets ? "[" + n + "]" : n);
    return out;
}

// Zero takes the plural form: "0 lines".
std::string plural(std::size_t n, Msg one, Msg many) { return say(n == 1 ? one : many, {std::to_string(n)}); }

// "line 3" or "lines 2, 4".
std::string lineRef(const std::vector<std::size_t>& numbers)
{
    // The callers test that the list is not empty first; an empty one would give "lines " with no
    // number.
    return say(numbers.size() == 1 ? Msg::LineRef : Msg::LinesRef, {lineList(numbers)});
}

std::string hexBytes(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // A plain char may be signed, and a negative value would index outside the digits; as
        // unsigned, 0x8F splits into 8 and 15 and prints as "8F".
        const auto b = static_cast<unsigned char>(c);
        out += (out.empty() ? "" : " ") + std::string{digits[b >> 4], digits[b & 15]};
    }
    return out;
}

// The first character of a line (its line end excluded) that is not text in
// the encoding: its bytes; empty when there is none, or for UTF-16, whose
// lines are not read here.
std::string_view firstBadCharacter(std::string_view line, FileEncoding encoding)
{
    if (encoding.kind == FileEncoding::utf8) {
        char32_t cp;
        for (std::size_t i = 0; i < line.size();) {
            const std::size_t start = i;
            // nextUtf8 moves i as it reads, so the bytes between start and i are the ones it
            // refused.
            if (!CharCnv::nextUtf8(line, i, cp))
                return line.substr(start, i - start);
        }
        return {};
    }
    bool lead[256];
    // Without a table of lead bytes the line cannot be cut into characters, so nothing is
    // reported.
    if (encoding.kind != FileEncoding::ansi || !CharCnv::ansiLeadBytes(lead))
        return {};
    for (std::size_t i = 0; i < line.size();) {
        // A lead byte takes the byte after it along, whatever that is, so that a second byte is
        // never judged as a character of its own.
        const std::size_t size = lead[static_cast<unsigned char>(line[i])] && i + 1 < line.size() ? 2 : 1;
        const std::string_view character = line.substr(i, size);
        if (lead[static_cast<unsigned char>(line[i])] && size == 1)
            return character;  // a lead byte that ends its line
        if (!readsAsAnsi(character))
            return character;
        i += size;
    }
    return {};
}

// One occurrence of a section: where its header is and the line of each key,
// with the keys in the order the file gives them.
struct SectionSeen {
    std::size_t header = 0;
    // Maps a key to the line that last gave it, as the later entry wins.
    std::map<std::string, std::size_t> keys;
    // Holds a repeated key once, at the place where it first appeared.
    std::vector<std::string> order;
};

// The sections of a text in the order it gives them, each with its keys in
// order: the order a save writes, read from what it writes.
std::vector<std::pair<std::string, std::vector<std::string>>> orderOf(std::string_view text)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view line = nextIniLine(text, pos);
        const IniLine parts = readIniLine(line);
        // Entries before the first section have no list to go to and are skipped.
        if (parts.kind == IniLine::section)
            out.emplace_back(std::string(line.substr(parts.nameAt, parts.nameSize)), std::vector<std::string>());
        else if (parts.kind == IniLine::entry && !out.empty())
            out.back().second.emplace_back(line.substr(parts.nameAt, parts.nameSize));
    }
    return out;
}

}  // namespace

CheckReport checkIni(const std::string& name, const std::string& bytes, const std::string& codePage)
{
    // The plug-in's own decision: what a save that changes no value writes.
    const FileText file = FileText::of(std::pmr::string(bytes));
    const FileEncoding encoding = file.encoding();
    // Works on a copy, since file is asked again below whether its bytes are well formed.
    FileText::Saved save = FileText(file).unchanged();
    CheckReport report;
    const std::string encodingName =
        encoding.kind == FileEncoding::ansi
            ? codePage
            : encoding.mark ? say(Msg::WithMark, {std::string(encoding.name())}) : std::string(encoding.name());
    // All three conditions are needed: a refusal or an added byte-order mark has to be reported
    // even if the bytes would otherwise stay as they are. lossless keeps its default, true.
    if (save.how == FileText::Save::asIs && !save.refusal && !save.marked) {
        report.lines.push_back(name + ": " + say(Msg::SavedForm, {encodingName}));
        return report;
    }

    std::vector<std::string> findings;
    // For findings that cost the user something. Remarks that cost nothing, such as a spaced
    // section name, go to findings directly and leave lossless alone.
    auto lose = [&](std::size_t line, const std::string& what) {
        findings.push_back(say(Msg::Line, {std::to_string(line), what}));
        report.lossless = false;
    };
    const TextCodec codec = codecFor(encoding);
    ConfigIni grammar(codec.encode, codec.decode);
    // Owns the text that the views in lines point into, so it has to stay unchanged until the walk
    // is over.
    const std::string decoded(codec.decode(std::pmr::string(bytes)));
    const std::vector<TextLine> lines = splitLines(decoded);
    // The file's own lines, for the bytes a save could not carry or would
    // write otherwise.
    const bool byteLines = encoding.kind == FileEncoding::ansi || encoding.kind == FileEncoding::utf8;
    // The mark is cut off first, so that line numbers and text match those of the decoded lines.
    // UTF-16 gets no raw lines.
    const std::vector<TextLine> rawLines =
        byteLines ? splitLines(std::string_view(bytes).substr(encoding.markBytes().size())) : std::vector<TextLine>();
    std::map<std::string, SectionSeen> sections;
    std::vector<std::string> sectionOrder;  // each name once, as the file first gives it
    // Points at a key inside the map. A std::map does not move its elements when others are added,
    // so the pointer stays valid as sections grows.
    const std::string* current = nullptr;   // the section that entry lines go to
    std::vector<std::size_t> blanks, changedBytes, spacing, lineEnds;
    std::size_t entryLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        const std::string text(lines[i].text);
        if (!lines[i].crlf)
            lineEnds.push_back(number);
        // Converts the decoded line back to ANSI and compares it with the file's bytes; a
        // difference means a save would write other bytes for the same characters. This comes
        // before the tests below, so comments are compared as well.
        if (encoding.kind == FileEncoding::ansi && file.wellFormed() && i < rawLines.size() &&
            CharCnv::toAnsi(text) != rawLines[i].text)
            changedBytes.push_back(number);
        // Must come before the comment test: a line of spaces that the grammar takes for a comment
        // would otherwise be reported as a lost comment.
        if (text.empty() || (grammar.isComment(text) && isBlank(text))) {
            blanks.push_back(number);
            continue;
        }
        if (grammar.isComment(text)) {
            lose(number, say(Msg::Comment));
            continue;
        }
        if (grammar.isSectionLine(text)) {
            const std::string section(grammar.sectionNameOf(text));
            if (section.empty()) {
                // current is left as it was, so the entries that follow are still counted in the
                // section before.
                lose(number, say(Msg::NamelessSection) + (current ? say(Msg::LinesStayIn, {*current}) : ""));
                continue;
            }
            // First '[' and last ']': in "x [a] y" the text outside is "x " and " y", which is
            // lost; in " [a] " it is only spaces, which are listed as spacing.
            const std::size_t open = text.find('['), close = text.rfind(']');
            const std::string_view before = std::string_view(text).substr(0, open);
            const std::string_view after = std::string_view(text).substr(close + 1);
            if (!isBlank(before) || !isBlank(after))
                lose(number, say(Msg::OutsideBrackets, {section}));
            else if (!before.empty() || !after.empty())
                spacing.push_back(number);
            if (section != iniTrimmed(section))
                findings.push_back(say(Msg::Line, {std::to_string(number), say(Msg::SpacedName, {section})}));
            // A repeated section replaces the one before it, and the entries seen so far are
            // dropped with it. sectionOrder is not extended, so the name keeps its first place.
            auto found = sections.find(section);
            if (found != sections.end()) {
                std::vector<std::size_t> entries;
                for (const auto& key : found->second.keys)
                    entries.push_back(key.second);
                std::sort(entries.begin(), entries.end());
                lose(number, say(Msg::SectionAgain, {section, std::to_string(found->second.header)}) +
                                 (entries.empty() ? std::string() : say(Msg::WithEntriesOn, {lineList(entries)})));
                found->second = SectionSeen();
            } else {
                found = sections.emplace(section, SectionSeen()).first;
                sectionOrder.push_back(section);
            }
            found->second.header = number;
            current = &found->first;
            continue;
        }
        if (!current) {
            lose(number, say(Msg::OutsideSection));
            continue;
        }
        const std::string key(grammar.keyOf(text));
        if (key.empty()) {
            lose(number, say(Msg::NoKey));
            continue;
        }
        // Counts every line with a key inside a section, repeats included, to be compared with
        // kept at the end. Lines outside a section or without a key are reported but not counted.
        ++entryLines;
        const std::string value(grammar.valueOf(text));
        // The three cases exclude each other: "a" becomes a key without a value, "a=b=c" loses
        // text, and "a = b" differs from "a=b" only in spacing.
        const std::size_t firstEquals = text.find('=');
        if (firstEquals == std::string::npos)
            findings.push_back(say(Msg::Line, {std::to_string(number), say(Msg::BecomesKey, {key})}));
        else if (text.find('=', firstEquals + 1) != std::string::npos)
            lose(number, say(Msg::AfterSecondEquals, {key, value}));
        else if (text != key + "=" + value)
            spacing.push_back(number);
        SectionSeen& seen = sections[*current];
        auto again = seen.keys.find(key);
        if (again != seen.keys.end())
            lose(number, say(Msg::KeyAgain, {key, *current, std::to_string(again->second)}));
        else
            seen.order.push_back(key);
        seen.keys[key] = number;
    }

    // Repeated keys and replaced sections have already fallen out of the map, so what is left is
    // what a save keeps.
    std::size_t kept = 0;
    for (const auto& section : sections)
        kept += section.second.keys.size();

    // The verdict: what a save writes, as a setini decides it.
    const std::string refusal = say(Msg::Refusal);
    std::string verdict = say(Msg::SavesInEncoding, {encodingName});
    std::vector<std::string> badBytes;
    // Tested before save.refusal, so that bytes that are not text are named as the reason instead
    // of the risk of being read as UTF-8.
    if (!file.wellFormed()) {
        verdict = say(Msg::NotText, {encodingName, refusal});
        report.lossless = false;
        // Stops at the first line with a bad character; one example is enough to find the trouble.
        for (std::size_t i = 0; i < rawLines.size() && badBytes.empty(); ++i) {
            const std::string_view bad = firstBadCharacter(rawLines[i].text, encoding);
            if (!bad.empty())
                badBytes.push_back(say(Msg::Line, {std::to_string(i + 1), say(Msg::BadBytes, {hexBytes(bad), encodingName})}));
        }
    } else if (save.refusal) {
        verdict = say(Msg::WouldReadAsUtf8, {encodingName, refusal});
        report.lossless = false;
    } else if (save.marked) {
        verdict = say(Msg::Utf8GetsMark);
    }
    report.lines.push_back(name + ": " + verdict);
    report.lines.push_back(name + ": " + say(Msg::Counts, {plural(lines.size(), Msg::LineOne, Msg::LineMany),
                                                           plural(sections.size(), Msg::SectionOne, Msg::SectionMany),
                                                           plural(entryLines, Msg::EntryOne, Msg::EntryMany)}));
    report.lines.insert(report.lines.end(), badBytes.begin(), badBytes.end());
    report.lines.insert(report.lines.end(), findings.begin(), findings.end());
    // With a refusal nothing is written, so the notes below on what a save writes would not apply.
    if (save.refusal) {
        report.lines.push_back(say(Msg::RefusesEverySave));
        return report;
    }

    // The order a save writes, where it is not the file's.
    const auto savedOrder = orderOf(std::string(codec.decode(std::move(save.bytes))));
    std::vector<std::string> savedSections;
    for (const auto& [section, keys] : savedOrder)
        savedSections.push_back(section);
    if (savedSections != sectionOrder)
        report.lines.push_back(say(Msg::SectionOrder, {nameList(savedSections, true)}));
    for (const auto& [section, keys] : savedOrder) {
        const auto seen = sections.find(section);
        if (seen != sections.end() && keys != seen->second.order)
            report.lines.push_back(say(Msg::KeyOrder, {section, nameList(keys, false)}));
    }
    // Blank lines, spacing and line ends are mentioned but leave lossless true, since no entry,
    // comment or character goes with them.
    if (!blanks.empty())
        report.lines.push_back(say(Msg::Blank, {lineRef(blanks)}) + say(Msg::BlankNote));
    if (!spacing.empty())
        report.lines.push_back(say(Msg::Spacing, {lineRef(spacing)}));
    if (!lineEnds.empty())
        report.lines.push_back(say(Msg::LineEnds, {lineRef(lineEnds)}));
    if (!changedBytes.empty()) {
        report.lines.push_back(say(Msg::TwoCodes, {codePage, lineRef(changedBytes)}));
        report.lossless = false;
    } else {
        report.lines.push_back(say(Msg::EveryCharacterBack, {encodingName}));
    }
    // For "[a]", "x=1", "[a]" the second header discards the only entry: kept is 0 and entryLines
    // 1, which reads "a save keeps 0 of 1 entry".
    report.lines.push_back(kept == entryLines ? say(Msg::KeepsEvery)
                                              : say(entryLines == 1 ? Msg::KeepsSomeOfOne : Msg::KeepsSomeOfMany,
                                                    {std::to_string(kept), std::to_string(entryLines)}));
    report.lines.push_back(say(report.lossless ? Msg::LosesNothing : Msg::LosesListed));
    return report;
}
