// The code-page step on POSIX, through iconv. The code page follows the
// process locale as a Windows system's would: Japanese means 932, anything
// else 1252. Like the system's conversion, it never fails: what cannot be
// mapped becomes the code page's default character; decodesExactly answers
// as the system's strict conversion does.
#include "../charcnv.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

bool japaneseLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

const char* ansiCharset() { return japaneseLocale() ? "CP932" : "CP1252"; }

// A byte that begins a two-byte character of code page 932.
bool leads932(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Owns one iconv descriptor.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { iconv_close(cd_); }

    // Converts as much as it can; returns false at an input it cannot take,
    // leaving `in` there.
    bool run(char*& in, std::size_t& inLeft, std::string& out)
    {
        char buffer[4096];
        while (inLeft > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t rc = iconv(cd_, &in, &inLeft, &dst, &room);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string CharCnv::wideToAnsi(const std::u16string& text)
{
    Converter conv(ansiCharset(), "UTF-16LE");
    std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    char* p = &in[0];
    std::size_t left = in.size();
    std::string out;
    const bool japanese = japaneseLocale();
    while (!conv.run(p, left, out)) {
        // The characters that the system gives the bytes iconv does not map
        // (see ansiToWide) go back to those bytes; anything else becomes one
        // default character per UTF-16 unit, as the system gives.
        const unsigned unit = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8;
        char byte = '?';
        if (japanese && unit == 0x80)
            byte = '\x80';
        else if (japanese && unit >= 0xF8F0 && unit <= 0xF8F3)
            byte = static_cast<char>(unit == 0xF8F0 ? 0xA0 : 0xFD + (unit - 0xF8F1));
        else if (!japanese && (unit == 0x81 || unit == 0x8D || unit == 0x8F || unit == 0x90 || unit == 0x9D))
            byte = static_cast<char>(unit);
        out.push_back(byte);
        p += 2;
        left -= 2;
    }
    return out;
}

std::u16string CharCnv::ansiToWide(std::string_view bytes)
{
    const bool japanese = japaneseLocale();
    Converter conv("UTF-16LE", japanese ? "CP932" : "CP1252");
    std::string in(bytes);
    char* p = &in[0];
    std::size_t left = in.size();
    std::string out;
    while (!conv.run(p, left, out)) {
        const unsigned char b = static_cast<unsigned char>(*p);
        char16_t unit;
        std::size_t skip = 1;
        if (!japanese) {
            unit = b;  // 1252's five undefined bytes map to the same code points
        } else if (b == 0x80) {
            unit = 0x0080;
        } else if (b == 0xA0 || b >= 0xFD) {
            unit = static_cast<char16_t>(b == 0xA0 ? 0xF8F0 : 0xF8F1 + (b - 0xFD));
        } else {
            // The default character; a lead byte takes the next byte with it.
            unit = 0x30FB;
            if (leads932(b) && left >= 2)
                skip = 2;
        }
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
        p += skip;
        left -= skip;
    }
    std::u16string result(out.size() / 2, u'\0');
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                          static_cast<unsigned char>(out[2 * i + 1]) << 8);
    return result;
}

// Strict iconv, with the bytes that iconv refuses but the system maps to a
// character of their own (0x80 in 932; 0x81, 0x8D, 0x8F, 0x90 and 0x9D in
// 1252) taken as the system takes them.
bool CharCnv::decodesExactly(std::string_view bytes)
{
    const bool japanese = japaneseLocale();
    Converter conv("UTF-16LE", japanese ? "CP932" : "CP1252");
    std::string in(bytes);
    char* p = &in[0];
    std::size_t left = in.size();
    std::string out;
    while (!conv.run(p, left, out)) {
        const unsigned char b = static_cast<unsigned char>(*p);
        const bool mapped = japanese ? b == 0x80 : (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D);
        if (!mapped)
            return false;
        ++p;
        --left;
    }
    return true;
}

bool CharCnv::ansiLeadBytes(bool (&lead)[256])
{
    const bool japanese = japaneseLocale();
    for (int b = 0; b < 256; ++b)
        lead[b] = japanese && leads932(static_cast<unsigned>(b));
    return true;
}
