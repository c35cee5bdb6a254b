/*
 * Reports what reading an INI file and saving it again would lose. checkIni detects the encoding,
 * decodes the bytes and classifies each line by asking ConfigIni's own grammar, noting what would
 * be dropped or replaced. It then does a trial save in memory and checks that the result would be
 * read in the same encoding. The notes become report lines, and any real loss clears the lossless
 * flag, which decides the closing line.
 */
#include "inicheck.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "charcnv.h"
#include "fileencoding.h"
#include "ini.h"
#include "messages.h"

namespace {

// The file's lines as the document reads them: each ends at CR LF, CR or LF.
std::vector<std::string_view> splitLines(std::string_view bytes)
{
    // The views point into the caller's bytes, which must outlive them.
    std::vector<std::string_view> out;
    std::size_t p = 0;
    while (p < bytes.size()) {
        const std::size_t stop = bytes.find_first_of("\r\n", p);
        const std::size_t end = stop == std::string_view::npos ? bytes.size() : stop;
        out.push_back(bytes.substr(p, end - p));
        p = end;
        // CR LF counts as one line end, and a line end at the very end adds no empty line:
        // "a\r\nb\n" gives "a" and "b".
        if (p < bytes.size() && bytes[p++] == '\r' && p < bytes.size() && bytes[p] == '\n')
            ++p;
    }
    return out;
}

// Empty text counts as blank, since nothing in it differs from white space.
bool isBlank(std::string_view s) { return s.find_first_not_of(" \t\v\f") == std::string_view::npos; }

std::string lineList(const std::vector<std::size_t>& numbers)
{
    std::string out;
    for (std::size_t n : numbers)
        out += (out.empty() ? "" : say(Msg::ListSeparator)) + std::to_string(n);
    return out;
}

std::string plural(std::size_t n, Msg one, Msg many) { return say(n == 1 ? one : many, {std::to_string(n)}); }

// "line 3" or "lines 2, 4".
std::string lineRef(const std::vector<std::size_t>& numbers)
{
    return say(numbers.size() == 1 ? Msg::LineRef : Msg::LinesRef, {lineList(numbers)});
}

// One occurrence of a section: where its header is and the line of each key.
struct SectionSeen {
    // Line numbers start at 1, so 0 means no header has been recorded yet.
    std::size_t header = 0;
    std::map<std::string, std::size_t> keys;
};

}  // namespace

CheckReport checkIni(const std::string& name, const std::string& bytes, const std::string& codePage)
{
    // The plug-in's own decision, decoding and line grammar.
    const FileEncoding encoding = detectEncoding(bytes);
    const bool wellFormed = isWellFormed(bytes, encoding);
    const TextCodec codec = codecFor(encoding);
    ConfigIni grammar(codec.encode, codec.decode);
    CheckReport report;
    std::vector<std::string> findings;
    // Notes a finding for one line and marks the file as not lossless. Blank lines do not go
    // through here, as dropping them costs no content.
    auto lose = [&](std::size_t line, const std::string& what) {
        findings.push_back(say(Msg::Line, {std::to_string(line), what}));
        report.lossless = false;
    };

    const std::string encodingName =
        encoding.kind == FileEncoding::ansi
            ? codePage
            : std::string(encoding.name()) + (encoding.mark ? say(Msg::WithMark) : "");
    // Must stay alive as long as lines, whose views point into it.
    const std::string decoded(codec.decode(std::pmr::string(bytes)));
    const std::vector<std::string_view> lines = splitLines(decoded);
    // Raw lines, for the bytes a save in the code page writes differently.
    const std::vector<std::string_view> rawLines =
        encoding.kind == FileEncoding::ansi && wellFormed ? splitLines(bytes) : std::vector<std::string_view>();
    std::map<std::string, SectionSeen> sections;
    // Points at a key inside the sections map. Map nodes do not move, so it stays valid while more
    // sections are added.
    const std::string* current = nullptr;  // the section that entry lines go to
    std::vector<std::size_t> blanks, changedBytes;
    std::size_t entryLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        const std::string text(lines[i]);
        // Encodes the decoded line again and compares it with the original bytes. Where a code
        // page has two codes for one character, only one comes back. For other encodings or
        // malformed text rawLines is empty, which turns the test off.
        if (i < rawLines.size() && CharCnv::toAnsi(text) != rawLines[i])
            changedBytes.push_back(number);
        // White space alone is blank only if the grammar treats it as a comment; otherwise it goes
        // on to the tests below.
        if (text.empty() || (grammar.isComment(text) && isBlank(text))) {
            blanks.push_back(number);
            continue;
        }
        // Comments are tested before sections and entries, so a commented-out header does not open
        // a section.
        if (grammar.isComment(text)) {
            lose(number, say(Msg::Comment));
            continue;
        }
        if (grammar.isSectionLine(text)) {
            const std::string section(grammar.sectionNameOf(text));
            if (section.empty()) {
                // A nameless header leaves current as it was, so the entries after it still count
                // for the section before, if there is one.
                lose(number, say(Msg::NamelessSection) + (current ? say(Msg::LinesStayIn, {*current}) : ""));
                continue;
            }
            // The first "[" and the last "]" bound the name; anything but white space outside them
            // is reported, as in "x [A] y".
            const std::size_t open = text.find('['), close = text.rfind(']');
            if (!isBlank(std::string_view(text).substr(0, open)) || !isBlank(std::string_view(text).substr(close + 1)))
                lose(number, say(Msg::OutsideBrackets, {section}));
            auto found = sections.find(section);
            if (found != sections.end()) {
                std::vector<std::size_t> entries;
                for (const auto& key : found->second.keys)
                    entries.push_back(key.second);
                // The map yields entries by key name, so the line numbers need sorting before they
                // are listed.
                std::sort(entries.begin(), entries.end());
                lose(number, say(Msg::SectionAgain, {section, std::to_string(found->second.header)}) +
                                 (entries.empty() ? std::string() : say(Msg::WithEntriesOn, {lineList(entries)})));
                // A repeated header starts the section afresh and forgets the keys of the earlier
                // one. With x and y under the first [A] and x under the second, three entry lines
                // are counted but one is kept.
                found->second = SectionSeen();
            } else {
                found = sections.emplace(section, SectionSeen()).first;
            }
            found->second.header = number;
            current = &found->first;
            continue;
        }
        // An entry before the first named header belongs to no section and is not counted as an
        // entry line.
        if (!current) {
            lose(number, say(Msg::OutsideSection));
            continue;
        }
        const std::string key(grammar.keyOf(text));
        if (key.empty()) {
            lose(number, say(Msg::NoKey));
            continue;
        }
        // Counted before the checks for repeats, so that lines later overridden still enter the
        // total compared with kept.
        ++entryLines;
        // A second "=" cuts the value short; the finding names the key and the value the grammar
        // takes from the line.
        const std::size_t firstEquals = text.find('=');
        if (firstEquals != std::string::npos && text.find('=', firstEquals + 1) != std::string::npos)
            lose(number, say(Msg::AfterSecondEquals, {key, std::string(grammar.valueOf(text))}));
        std::map<std::string, std::size_t>& keys = sections[*current].keys;
        auto seen = keys.find(key);
        if (seen != keys.end())
            lose(number, say(Msg::KeyAgain, {key, *current, std::to_string(seen->second)}));
        // The later line wins, and a third occurrence will refer to it rather than to the first.
        keys[key] = number;
    }

    // Counts the keys that survive both repeated sections and repeated keys.
    std::size_t kept = 0;
    for (const auto& section : sections)
        kept += section.second.keys.size();

    // What a save writes, through the document itself, read back by the
    // same decision.
    const std::string refusal = say(Msg::Refusal);
    std::string verdict = say(Msg::SavesInEncoding, {encodingName});
    // Malformed text skips the trial save, but the findings from its decoded lines are still
    // reported.
    if (!wellFormed) {
        verdict = say(Msg::NotText, {encodingName, refusal});
        report.lossless = false;
    } else {
        // The trial save goes into this string, so the file itself is not touched.
        std::pmr::string saved;
        grammar.setMark(encoding.markBytes());
        grammar.parseBytes(std::pmr::string(bytes));
        grammar.serializeInto(saved);
        // Saving can remove the very bytes that revealed the encoding, so the decision is made
        // again on the saved bytes.
        if (detectEncoding(saved).readsAs(encoding)) {
            // read back as it was read
        } else if (encoding.kind == FileEncoding::utf8) {
            // Gaining a mark changes no text, so lossless keeps its value here.
            verdict = say(Msg::Utf8GetsMark);
        } else {
            verdict = say(Msg::WouldReadAsUtf8, {encodingName, refusal});
            report.lossless = false;
        }
    }
    report.lines.push_back(name + ": " + verdict);
    report.lines.push_back(name + ": " + say(Msg::Counts, {plural(lines.size(), Msg::LineOne, Msg::LineMany),
                                                           plural(sections.size(), Msg::SectionOne, Msg::SectionMany),
                                                           plural(entryLines, Msg::EntryOne, Msg::EntryMany)}));
    // Findings were gathered from top to bottom and so are already in line order.
    report.lines.insert(report.lines.end(), findings.begin(), findings.end());
    if (!blanks.empty())
        report.lines.push_back(say(Msg::Blank, {lineRef(blanks)}) + say(Msg::BlankNote));
    // Bytes that would change are a loss even though the characters read the same.
    if (!changedBytes.empty()) {
        report.lines.push_back(say(Msg::TwoCodes, {codePage, lineRef(changedBytes)}));
        report.lossless = false;
    } else if (wellFormed) {
        report.lines.push_back(say(Msg::EveryCharacterBack, {encodingName}));
    }
    report.lines.push_back(kept == entryLines ? say(Msg::KeepsEvery)
                                              : say(entryLines == 1 ? Msg::KeepsSomeOfOne : Msg::KeepsSomeOfMany,
                                                    {std::to_string(kept), std::to_string(entryLines)}));
    // Comes last because every step above may still clear the flag.
    report.lines.push_back(say(report.lossless ? Msg::LosesNothing : Msg::LosesListed));
    return report;
}
