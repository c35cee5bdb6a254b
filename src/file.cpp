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

namespace {

void appendHex(std::string& out, unsigned long value)
{
    char digits[2 * sizeof value];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

// Reads lower-case hex digits at s[i] up to `end`; false when there are none.
bool readHex(const std::string& s, std::size_t& i, char end, unsigned long& value)
{
    const std::size_t start = i;
    value = 0;
    for (; i < s.size() && s[i] != end; ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) || i - start >= 2 * sizeof value)
            return false;
        value = value * 16 + static_cast<unsigned long>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return i > start && i < s.size();
}

}  // namespace

std::string temporaryNameFor(const std::string& path, unsigned long pid, unsigned long sequence)
{
    std::string name = path + ".";
    appendHex(name, pid);
    name += "-";
    appendHex(name, sequence);
    return name + ".tmp";
}

unsigned long temporaryOwner(const std::string& fileName, const std::string& baseName)
{
    if (fileName.size() <= baseName.size() + 1 || fileName.compare(0, baseName.size(), baseName) != 0 ||
        fileName[baseName.size()] != '.')
        return 0;
    std::size_t i = baseName.size() + 1;
    unsigned long pid = 0, sequence = 0;
    if (!readHex(fileName, i, '-', pid) || !readHex(fileName, ++i, '.', sequence))
        return 0;
    return fileName.compare(i, std::string::npos, ".tmp") == 0 ? pid : 0;
}

bool isFile(const std::string& path) { return (getAttributes(path) & kDirectoryBit) == 0; }
bool isDir(const std::string& path) { return (getAttributes(path) & kDirectoryBit) != 0; }
