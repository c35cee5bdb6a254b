#include "fileencoding.h"

#include <algorithm>
#include <bitset>
#include <iterator>
#include <utility>

#include "charcnv.h"
#include "scan.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16leMark = "\xFF\xFE";
constexpr std::string_view kUtf16beMark = "\xFE\xFF";
constexpr char16_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// substr clamps to the length of `s`, so input shorter than the prefix compares unequal instead of
// being read past its end.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view withoutMark(std::string_view bytes, std::string_view mark)
{
    return startsWith(bytes, mark) ? bytes.substr(mark.size()) : bytes;
}

struct Utf8Scan {
    bool strict = true;  // every sequence well-formed
    bool long_ = false;  // a sequence of three bytes or more
};

// Stops at the first ill-formed sequence, so `long_` covers the whole input only when `strict` is
// true.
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
        // nextUtf8 moves `i` past the sequence, so the difference is its length: E3 81 82 gives 3
        // and sets the flag, C3 A9 gives 2 and does not.
        if (i - start >= 3)
            scan.long_ = true;
    }
    return scan;
}

// One UTF-16 unit at p, in either byte order.
char16_t unitAt(const char* p, bool bigEndian)
{
    // The casts keep a byte such as 0xFF from being sign-extended where char is signed, which
    // would fill the high bits of the unit.
    const auto b0 = static_cast<unsigned char>(p[0]), b1 = static_cast<unsigned char>(p[1]);
    return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The UTF-16 units of `bytes`, each unpaired surrogate and an odd last byte
// made one U+FFFD; false in `wellFormed` when there was any.
std::u16string unitsOf(std::string_view bytes, bool bigEndian, bool& wellFormed)
{
    const std::size_t n = bytes.size();
    std::u16string units;
    units.reserve(n / 2 + 1);
    wellFormed = n % 2 == 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const char16_t u = unitAt(&bytes[i], bigEndian);
        // The bound makes sure that the second unit is whole. Little-endian 3D D8 00 DE gives D83D
        // and DE00, kept as a pair; `i` then moves four bytes, two here and two in the loop
        // header.
        if (isHigh(u) && i + 3 < n && isLow(unitAt(&bytes[i + 2], bigEndian))) {
            units += u;
            units += unitAt(&bytes[i + 2], bigEndian);
            i += 2;
        } else if (isHigh(u) || isLow(u)) {
            // Only this unit is replaced; the one after a lone high surrogate is judged on its own
            // in the next round.
            units += kReplacement;
            wellFormed = false;
        } else {
            units += u;
        }
    }
    if (n % 2 != 0)
        units += kReplacement;
    return units;
}

std::pmr::string decodeUtf16(std::pmr::string bytes, bool bigEndian)
{
    bool wellFormed;
    const std::u16string units =
        unitsOf(withoutMark(bytes, bigEndian ? kUtf16beMark : kUtf16leMark), bigEndian, wellFormed);
    // The allocator is passed on so that the result stays in the caller's memory resource; the
    // intermediate UTF-16 text uses the ordinary heap.
    return std::pmr::string(CharCnv::wideToUtf8(units), bytes.get_allocator());
}

void encodeUtf16(std::string_view text, bool bigEndian, std::pmr::string& out)
{
    for (const char16_t u : CharCnv::utf8ToWide(std::string(text))) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
}

// Each ill-formed part becomes one U+FFFD.
template <typename String>
String withReplacements(std::string_view bytes, String out)
{
    out.reserve(bytes.size() + 16);
    char32_t cp;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        // The loop ends only because nextUtf8 also moves `i` forward when it fails.
        if (CharCnv::nextUtf8(bytes, i, cp))
            out.append(bytes, start, i - start);
        else
            out += kReplacementUtf8;
    }
    return out;
}

std::pmr::string decodeUtf8(std::pmr::string bytes)
{
    // The mark is itself well-formed UTF-8, so without this it would stay in the text as U+FEFF.
    if (startsWith(bytes, kUtf8Mark))
        bytes.erase(0, kUtf8Mark.size());
    if (scanUtf8(bytes).strict)
        return bytes;
    return withReplacements(bytes, std::pmr::string(bytes.get_allocator()));
}

void encodeUtf8(std::string_view text, std::pmr::string& out) { out += text; }
std::pmr::string decodeUtf16le(std::pmr::string bytes) { return decodeUtf16(std::move(bytes), false); }
std::pmr::string decodeUtf16be(std::pmr::string bytes) { return decodeUtf16(std::move(bytes), true); }
void encodeUtf16le(std::string_view text, std::pmr::string& out) { encodeUtf16(text, false, out); }
void encodeUtf16be(std::string_view text, std::pmr::string& out) { encodeUtf16(text, true, out); }

}  // namespace

namespace {

// The characters of `bytes` that are not ASCII, each once, one after the
// other: a lead byte and the byte after it, or any other byte above 0x7F.
// False when a lead byte ends `bytes`.
bool distinctCharacters(std::string_view bytes, const bool (&lead)[256], std::string& out)
{
    std::bitset<0x10000> codes;  // a byte alone, or lead * 256 + trail
    if (!scan::markCharacters(bytes, lead, codes))
        return false;
    for (std::size_t code = 0x80; code < 0x10000; ++code) {
        if (!codes[code])
            continue;
        if (code >= 0x100)
            out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return true;
}

// Each character of a line that the strict decoding refuses, taken alone:
// it comes back from the code page as the same bytes (0xA0 and 0xFD..0xFF
// in 932), or the strict decoding takes it and it is the same character
// (a character the code page also writes in another code).
bool charactersReadBack(std::string_view line)
{
    const std::u16string wide = CharCnv::ansiToWide(line);
    std::size_t at = 0;
    for (std::size_t u = 0; u < wide.size(); ++u) {
        const std::size_t units = wide[u] >= 0xD800 && wide[u] <= 0xDBFF && u + 1 < wide.size() ? 2 : 1;
        const std::u16string character = wide.substr(u, units);
        u += units - 1;
        const std::string back = CharCnv::wideToAnsi(character);
        if (!back.empty() && line.compare(at, back.size(), back) == 0) {
            at += back.size();
            continue;
        }
        bool read = false;
        for (std::size_t length = 1; length <= 2 && !read && at + length <= line.size(); ++length) {
            const std::string_view bytes = line.substr(at, length);
            if (CharCnv::decodesExactly(bytes) && CharCnv::ansiToWide(bytes) == character) {
                at += length;
                read = true;
            }
        }
        if (!read)
            return false;
    }
    return at == line.size();
}

// A piece the strict decoding refuses: as a whole it may still come back
// unchanged; otherwise line by line, and the refused lines character by
// character.
bool pieceReadsBack(std::string_view piece)
{
    if (CharCnv::wideToAnsi(CharCnv::ansiToWide(piece)) == piece)
        return true;
    for (std::size_t pos = 0; pos < piece.size();) {
        std::size_t end = piece.find('\n', pos);
        end = end == std::string_view::npos ? piece.size() : end + 1;
        const std::string_view line = piece.substr(pos, end - pos);
        if (!CharCnv::decodesExactly(line) && !charactersReadBack(line))
            return false;
        pos = end;
    }
    return true;
}

}  // namespace

bool readsAsAnsi(std::string_view bytes)
{
    if (CharCnv::isAscii(bytes))
        return true;
    // A code page of one byte per character decodes each byte alone: the
    // text decodes strictly when the bytes it holds, each taken once, do.
    // The system's strict decoding of a whole file took seven times as long
    // as its plain one under Wine.
    bool lead[256];
    std::string distinct;
    if (CharCnv::ansiLeadBytes(lead) && std::find(std::begin(lead), std::end(lead), true) == std::end(lead) &&
        distinctCharacters(bytes, lead, distinct) && CharCnv::decodesExactly(distinct))
        return true;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t end = CharCnv::pieceEnd(bytes, pos);
        const std::string_view piece = bytes.substr(pos, end - pos);
        if (!CharCnv::decodesExactly(piece) && !pieceReadsBack(piece))
            return false;
        pos = end;
    }
    return true;
}

// Each character once: the code page converts a character the same
// wherever it stands, so the text comes back as it is when the list of its
// characters, each taken once, does. ASCII always comes back.
bool readsBackAsIs(std::string_view bytes)
{
    if (CharCnv::isAscii(bytes))
        return true;
    bool lead[256];
    std::string distinct;
    return CharCnv::ansiLeadBytes(lead) && distinctCharacters(bytes, lead, distinct) &&
           CharCnv::wideToAnsi(CharCnv::ansiToWide(distinct)) == distinct;
}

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
    if (scan.long_ || !readsAsAnsi(bytes))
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
        bool wellFormed;
        unitsOf(bytes, encoding.kind == FileEncoding::utf16be, wellFormed);
        return wellFormed;
    }
    default:
        return readsAsAnsi(bytes);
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

// Unlike decodeUtf8, this keeps a leading EF BB BF, since a part need not be the start of a file.
std::string decodePart(std::string_view bytes, FileEncoding encoding)
{
    if (encoding.kind == FileEncoding::ansi)
        return CharCnv::fromAnsi(std::string(bytes));
    if (scanUtf8(bytes).strict)
        return std::string(bytes);
    return withReplacements(bytes, std::string());
}
