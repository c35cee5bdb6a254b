// Compares the change that FileText makes in a file's own bytes with the
// set and whole save it stands in for: where it changes a value in place,
// both must give the same bytes. A file in the form the document saves must
// be changed in place for every key it holds, in every encoding but UTF-16.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "charcnv.h"
#include "filetext.h"
#include "ini.h"

namespace inplace_check {

// The (section, key) pairs that the lines of `text` name, as read: the
// first and the last 30, so that a large input stays quick; a missing
// section and key besides.
inline std::vector<std::pair<std::string, std::string>> probes(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::string section = "missing";
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view line = nextIniLine(text, pos);
        const IniLine parts = readIniLine(line);
        if (parts.kind == IniLine::section)
            section = std::string(line.substr(parts.nameAt, parts.nameSize));
        else if (parts.kind == IniLine::entry)
            out.emplace_back(section, std::string(line.substr(parts.nameAt, parts.nameSize)));
    }
    if (out.size() > 60)
        out.erase(out.begin() + 30, out.end() - 30);
    out.emplace_back("missing", "k");
    out.emplace_back(section, "missing");
    return out;
}

// What a set then a whole save gives.
inline std::string bySave(const std::string& bytes, const TextCodec& codec, std::string_view mark,
                          const std::string& section, const std::string& key, const std::string& value)
{
    ConfigIni ini(codec.encode, codec.decode);
    ini.setMark(mark);
    ini.parseBytes(std::pmr::string(bytes));
    if (ini.hasSection(section)) {
        ini.getSection(section).set(key, value);
    } else {
        SectionPtr fresh = makeSection(section, std::pmr::get_default_resource());
        fresh->set(key, value);
        ini.addSection(std::move(fresh));
    }
    std::pmr::string out;
    ini.serializeInto(out);
    return std::string(out);
}

inline bool readsBackAsIs(const std::string& bytes, FileEncoding encoding)
{
    return FileText(std::pmr::string(bytes), encoding).readsBackAsIs();
}

// The first case on which the two disagree, described; "" when they agree.
// `taken` counts the cases that were changed in place.
inline std::string disagreement(const std::string& bytes, FileEncoding encoding, std::size_t& taken)
{
    if (!readsBackAsIs(bytes, encoding))
        return "";  // a save rebuilds such a file, or refuses it
    const TextCodec codec = codecFor(encoding);
    const std::string_view mark = encoding.markBytes();
    const std::pmr::string text = codec.decode(std::pmr::string(bytes));
    for (const auto& [section, key] : probes(text)) {
        for (const std::string value : {"", "x", "a longer value than any before", "\xE6\x97\xA5\xE6\x9C\xAC"}) {
            const std::string where = std::string(encoding.name()) + " [" + section + "] " + key + "=" + value;
            FileText::Saved out{FileText::Save::none, nullptr, {}, false};
            try {
                out = FileText(std::pmr::string(bytes), encoding).withValue(section, key, value);
            } catch (const std::exception&) {
                continue;  // a value the encoding cannot hold: the save fails the same way
            }
            if (out.how != FileText::Save::asIs)
                continue;  // rebuilt by the document itself, or refused first
            ++taken;
            if (out.refusal)
                continue;  // the bytes would read in another encoding
            const std::string saved = std::string(out.marked ? "\xEF\xBB\xBF" : "") + bySave(bytes, codec, mark, section, key, value);
            if (std::string_view(out.bytes) != saved)
                return where + ": in place \"" + std::string(out.bytes) + "\", saved \"" + saved + "\"";
        }
    }
    return "";
}

// disagreement() on the bytes, and on the bytes the document saves from
// them, which must be changed in place for every key they hold when they
// read back as the same document.
inline std::string disagreementSavedOrNot(const std::string& bytes, FileEncoding encoding)
{
    std::size_t taken = 0;
    std::string d = disagreement(bytes, encoding, taken);
    if (!d.empty())
        return d;
    const TextCodec codec = codecFor(encoding);
    ConfigIni ini(codec.encode, codec.decode);
    ini.setMark(encoding.markBytes());
    ini.parseBytes(std::pmr::string(bytes));
    std::pmr::string saved;
    ini.serializeInto(saved);
    ConfigIni again(codec.encode, codec.decode);
    again.setMark(encoding.markBytes());
    again.parseBytes(saved);
    std::pmr::string resaved;
    again.serializeInto(resaved);
    if (resaved != saved)
        return "";  // the saved form reads back as another document
    std::size_t keys = 0;
    const std::pmr::string text = codec.decode(saved);
    for (const auto& [section, key] : probes(text))
        keys += section != "missing" && key != "missing";
    taken = 0;
    d = disagreement(std::string(saved), encoding, taken);
    if (!d.empty())
        return "saved form: " + d;
    // Each key with its four values, but for values the encoding cannot
    // hold. UTF-16 is always rebuilt.
    const bool utf16 = encoding.kind == FileEncoding::utf16le || encoding.kind == FileEncoding::utf16be;
    if (!utf16 && readsBackAsIs(std::string(saved), encoding) && taken < keys * 3)
        return "saved form: only " + std::to_string(taken) + " of " + std::to_string(keys) + " keys' changes taken";
    return "";
}

}  // namespace inplace_check
