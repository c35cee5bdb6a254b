#include "file.h"

#include <utility>

namespace {
constexpr std::uint32_t kDirectoryBit = 0x10;
}  // namespace

FileException::FileException(const std::string& path, std::uint32_t errorCode)
    : FileException(FailureText{path + ": ", systemErrorText(errorCode)}, errorCode)
{
}

FileException::FileException(FailureText text, std::uint32_t errorCode)
    : std::runtime_error(text.utf8 + text.ansi), errorCode_(errorCode), text_(std::move(text))
{
}

bool isFile(const std::string& path) { return (getAttributes(path) & kDirectoryBit) == 0; }
bool isDir(const std::string& path) { return (getAttributes(path) & kDirectoryBit) != 0; }
