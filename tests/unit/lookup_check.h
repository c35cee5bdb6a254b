// Compares FileText::findValue with the document it stands in for: for the section
// names and keys that a file holds, and a few it does not, both must give
// the same value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filetext.h"
#include "ini.h"

// The first probe on which the two disagree, described; "" when they agree.
inline std::string lookupDisagreement(const std::string& bytes, FileEncoding encoding)
{
    const TextCodec codec = codecFor(encoding);
    ConfigIni ini(codec.encode, codec.decode);
    ini.parseBytes(std::pmr::string(bytes));
    // Probes drawn from the decoded lines: every name and key as the document
    // reads them, bounded so that a large input stays quick.
    std::vector<std::string> sections = {"", "missing"}, keys = {"", "missing"};
    const std::pmr::string text = codec.decode(std::pmr::string(bytes));
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view line = nextIniLine(text, pos);
        const IniLine parts = readIniLine(line);
        auto& probes = parts.kind == IniLine::section ? sections : keys;
        if (parts.kind != IniLine::other && probes.size() < 40)
            probes.emplace_back(line.substr(parts.nameAt, parts.nameSize));
    }
    for (const std::string& section : sections) {
        for (const std::string& key : keys) {
            const std::string expected = ini.hasSection(section) ? ini.getSection(section).get(key, "") : "";
            const std::string found = FileText(std::pmr::string(bytes), encoding).findValue(section, key);
            if (found != expected)
                return std::string(encoding.name()) + " [" + section + "] " + key + ": document \"" + expected +
                       "\", lookup \"" + found + "\"";
        }
    }
    return "";
}
