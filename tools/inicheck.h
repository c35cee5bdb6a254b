// What a save through the plug-in would do to an INI file, found without
// changing it: the lines it drops, the entries it loses, the bytes it
// cannot carry back.
#pragma once

#include <string>
#include <vector>

struct CheckReport {
    std::vector<std::string> lines;  // the report, UTF-8, one line each
    bool lossless = true;            // a save keeps every entry, comment and byte
};

// `bytes` is the whole file as read; `name` names it in the report;
// `codePage` names the system's ANSI code page ("code page 932").
CheckReport checkIni(const std::string& name, const std::string& bytes, const std::string& codePage);
