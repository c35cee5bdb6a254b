// The plug-in's file commands and the path rule they share.
#pragma once

#include <string>

#include "plugin.h"

// Code 1 and "ok" for a path that stays below the current directory;
// otherwise code -1 and the reason.
Result checkPath(const std::string& path);

Result doMkdir(const std::string& path);
Result doGetini(const std::string& file, const std::string& section, const std::string& key);
Result doSetini(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value);
Result doPutlog(const std::string& text);
