#include "fileencoding.h"

#include <utility>

#include "charcnv.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16leMark = "\xFF\xFE";
constexpr std::string_view kUtf16beMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view withoutMark(std::string_view bytes, std::string_view mark)
{
    return startsWith(bytes, mark) ? bytes.substr(mark.size()) : bytes;
}

template <typename String>
void appendCodePoint(char32_t cp, String& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

struct Utf8Scan {
    bool strict = true;  // every sequence well-formed
    bool long_ = false;  // a sequence of three bytes or more
};

Utf8Scan scanUtf8(std::string_view s)
{
    Utf8Scan scan;
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        if (!CharCnv::nextUtf8(s, i, cp)) {
            scan.strict = false;
            return scan;
        }
        if (i - start >= 3)
            scan.long_ = true;
    }
    return scan;
}

// One UTF-16 unit at p, in either byte order.
char16_t unitAt(const char* p, bool bigEndian)
{
    const auto b0 = static_cast<unsigned char>(p[0]), b1 = static_cast<unsigned char>(p[1]);
    return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Calls each(code point, well-formed) for the UTF-16 text of `bytes`: an
// unpaired surrogate and an odd last byte are ill-formed, each one U+FFFD.
template <typename Each>
void walkUtf16(std::string_view bytes, bool bigEndian, Each each)
{
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const char16_t u = unitAt(&bytes[i], bigEndian);
        if (isHigh(u) && i + 3 < n && isLow(unitAt(&bytes[i + 2], bigEndian))) {
            const char16_t low = unitAt(&bytes[i + 2], bigEndian);
            each(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00), true);
            i += 2;
        } else if (isHigh(u) || isLow(u)) {
            each(kReplacement, false);
        } else {
            each(u, true);
        }
    }
    if (n % 2 != 0)
        each(kReplacement, false);
}

std::pmr::string decodeUtf16(std::pmr::string bytes, bool bigEndian)
{
    const std::string_view text = withoutMark(bytes, bigEndian ? kUtf16beMark : kUtf16leMark);
    std::pmr::string out(bytes.get_allocator());
    out.reserve(text.size() + text.size() / 2);
    walkUtf16(text, bigEndian, [&](char32_t cp, bool) { appendCodePoint(cp, out); });
    return out;
}

void encodeUtf16(std::string_view text, bool bigEndian, std::pmr::string& out)
{
    const auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        if (!CharCnv::nextUtf8(text, i, cp))
            throw EncodingError("ill-formed UTF-8");
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
}

std::pmr::string decodeUtf8(std::pmr::string bytes)
{
    if (startsWith(bytes, kUtf8Mark))
        bytes.erase(0, kUtf8Mark.size());
    if (scanUtf8(bytes).strict)
        return bytes;
    std::pmr::string out(bytes.get_allocator());
    out.reserve(bytes.size() + 16);
    char32_t cp;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        if (CharCnv::nextUtf8(bytes, i, cp))
            out.append(bytes, start, i - start);
        else
            appendCodePoint(kReplacement, out);
    }
    return out;
}

void encodeUtf8(std::string_view text, std::pmr::string& out) { out += text; }
std::pmr::string decodeUtf16le(std::pmr::string bytes) { return decodeUtf16(std::move(bytes), false); }
std::pmr::string decodeUtf16be(std::pmr::string bytes) { return decodeUtf16(std::move(bytes), true); }
void encodeUtf16le(std::string_view text, std::pmr::string& out) { encodeUtf16(text, false, out); }
void encodeUtf16be(std::string_view text, std::pmr::string& out) { encodeUtf16(text, true, out); }

}  // namespace

std::string_view FileEncoding::markBytes() const
{
    if (!mark)
        return {};
    switch (kind) {
    case utf8: return kUtf8Mark;
    case utf16le: return kUtf16leMark;
    case utf16be: return kUtf16beMark;
    default: return {};
    }
}

const char* FileEncoding::name() const
{
    switch (kind) {
    case utf8: return "UTF-8";
    case utf16le: return "UTF-16LE";
    case utf16be: return "UTF-16BE";
    default: return "ANSI";
    }
}

FileEncoding detectEncoding(std::string_view bytes)
{
    if (startsWith(bytes, kUtf16leMark))
        return {FileEncoding::utf16le, true};
    if (startsWith(bytes, kUtf16beMark))
        return {FileEncoding::utf16be, true};
    if (startsWith(bytes, kUtf8Mark))
        return {FileEncoding::utf8, true};
    if (CharCnv::isAscii(bytes))
        return {};
    const Utf8Scan scan = scanUtf8(bytes);
    if (!scan.strict || CharCnv::ansiIsUtf8())
        return {};
    // Two-byte sequences alone are what half-width katakana and accented
    // capitals look like in an ANSI code page: no evidence of UTF-8.
    if (scan.long_ || !CharCnv::readsAsAnsi(bytes))
        return {FileEncoding::utf8, false};
    return {};
}

bool isWellFormed(std::string_view bytes, FileEncoding encoding)
{
    bytes = withoutMark(bytes, encoding.markBytes());
    switch (encoding.kind) {
    case FileEncoding::utf8:
        return scanUtf8(bytes).strict;
    case FileEncoding::utf16le:
    case FileEncoding::utf16be: {
        bool wellFormed = true;
        walkUtf16(bytes, encoding.kind == FileEncoding::utf16be, [&](char32_t, bool ok) { wellFormed &= ok; });
        return wellFormed;
    }
    default:
        return CharCnv::readsAsAnsi(bytes);
    }
}

TextCodec codecFor(FileEncoding encoding)
{
    switch (encoding.kind) {
    case FileEncoding::utf8: return {encodeUtf8, decodeUtf8};
    case FileEncoding::utf16le: return {encodeUtf16le, decodeUtf16le};
    case FileEncoding::utf16be: return {encodeUtf16be, decodeUtf16be};
    default: return {CharCnv::appendAnsi, CharCnv::fromAnsi};
    }
}
