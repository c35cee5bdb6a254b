// The INI reader: any bytes parse without a crash, and a saved document reads
// back as itself when it meets the round-trip conditions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "charcnv.h"
#include "ini.h"

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Round-trip conditions on what a document holds, checked on its own saved
// lines: a section name without CR, LF; keys non-empty, not starting with
// ";", without "=", CR, LF, or whitespace at the ends; values likewise
// without "=", CR, LF, end whitespace; no entry line with "[" before "]".
bool roundTrips(const std::string& saved)
{
    std::size_t pos = 0;
    bool header = true;
    while (pos < saved.size()) {
        const std::size_t end = saved.find("\r\n", pos);
        const std::string line = saved.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty()) {
            header = true;
            continue;
        }
        if (header) {
            header = false;
            if (line.find_first_of("\r\n") != std::string::npos)
                return false;
            continue;
        }
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key.empty() || key[0] == ';' || value.find('=') != std::string::npos ||
            line.find_first_of("\r\n") != std::string::npos || isSpace(key.front()) || isSpace(key.back()) ||
            (!value.empty() && (isSpace(value.front()) || isSpace(value.back()))))
            return false;
        const std::size_t open = line.find('[');
        if (open != std::string::npos && line.find(']', open) != std::string::npos)
            return false;
    }
    return true;
}

void same(std::string_view s, std::pmr::string& out) { out.append(s); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Saved with an identity encoder, the document shows its UTF-8 lines.
    ConfigIni first(same, CharCnv::fromAnsi);
    first.parse(bytes);  // the decoder never fails on file bytes
    const std::string saved = first.serialize();
    const std::string fileBytes = CharCnv::toAnsi(saved);
    ConfigIni second(same, CharCnv::fromAnsi);
    const bool any = second.parse(fileBytes);
    if (any != (first.sectionCount() > 0))
        std::abort();
    // Every character must also survive the code page both ways.
    if (roundTrips(saved) && CharCnv::fromAnsi(fileBytes) == saved && second.serialize() != saved)
        std::abort();
    return 0;
}
