#include "charcnv.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "scan.h"

bool CharCnv::isAscii(std::string_view s) { return scan::isAscii(s); }

// Ranges as in the Unicode Standard, table 3-7.
bool CharCnv::nextUtf8(std::string_view s, std::size_t& i, char32_t& cp)
{
    const std::size_t n = s.size();
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        cp = b0;
        return true;
    }
    int extra;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no encoded surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = i + k < n ? static_cast<unsigned char>(s[i + k]) : 0;
        if (b < lo || b > hi) {
            i += k;
            return false;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return true;
}

namespace {

// Small enough that each piece's UTF-16 and result buffers come from blocks
// the C runtime's heap keeps: a buffer of hundreds of KB is fresh pages from
// the system every time, and touching them costs more than converting.
constexpr std::size_t kPiece = 8 * 1024;

}  // namespace

std::size_t CharCnv::pieceEnd(std::string_view all, std::size_t pos)
{
    if (all.size() - pos <= kPiece)
        return all.size();
    // The last line feed within the piece, or else the first after it.
    std::size_t lf = all.rfind('\n', pos + kPiece - 1);
    if (lf == std::string_view::npos || lf < pos)
        lf = all.find('\n', pos + kPiece);
    return lf == std::string_view::npos ? all.size() : lf + 1;
}

std::u16string CharCnv::utf8ToWide(const std::string& text)
{
    // Never more units than bytes.
    std::u16string out(text.size(), u'\0');
    char16_t* o = &out[0];
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // A run of ASCII, the most of any file's text, eight bytes a step.
            for (std::uint64_t word; text.size() - i >= 8; i += 8) {
                std::memcpy(&word, text.data() + i, 8);
                if (word & 0x8080808080808080ull)
                    break;
                for (int k = 0; k < 8; ++k)
                    o[k] = static_cast<char16_t>(static_cast<unsigned char>(text[i + k]));
                o += 8;
            }
            if (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) {
                *o++ = static_cast<unsigned char>(text[i]);
                ++i;
            }
            continue;
        }
        // Three-byte characters whose second byte may be any continuation
        // byte (E1..EC, EE, EF): most of CJK text, decoded in line.
        if (((b >= 0xE1 && b <= 0xEC) || b >= 0xEE) && b <= 0xEF && text.size() - i > 2) {
            const unsigned char b1 = static_cast<unsigned char>(text[i + 1]);
            const unsigned char b2 = static_cast<unsigned char>(text[i + 2]);
            if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
                *o++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
                i += 3;
                continue;
            }
        }
        char32_t cp;
        if (!nextUtf8(text, i, cp))
            throw EncodingError("ill-formed UTF-8");
        if (cp >= 0x10000) {
            *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

namespace {

// Appends the UTF-8 form of n UTF-16 units; throws on an unpaired surrogate.
template <typename String>
void appendUtf8(const char16_t* text, std::size_t n, String& out)
{
    // At most three bytes per unit (a pair makes four bytes of two units).
    const std::size_t start = out.size();
    out.resize(start + 3 * n);
    char* o = &out[start];
    for (std::size_t i = 0; i < n; ++i) {
        char32_t cp = text[i];
        if (cp < 0x80) {
            // A run of ASCII, four units a step.
            while (n - i >= 5 && (text[i + 1] | text[i + 2] | text[i + 3] | text[i + 4]) < 0x80) {
                o[0] = static_cast<char>(text[i]);
                o[1] = static_cast<char>(text[i + 1]);
                o[2] = static_cast<char>(text[i + 2]);
                o[3] = static_cast<char>(text[i + 3]);
                o += 4;
                i += 4;
            }
            *o++ = static_cast<char>(text[i]);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (cp >= 0xDC00 || i + 1 >= n || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                out.resize(start);
                throw EncodingError("unpaired surrogate");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x800) {
            *o++ = static_cast<char>(0xC0 | (cp >> 6));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (cp >> 12));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace

std::string CharCnv::wideToUtf8(const std::u16string& text)
{
    std::string out;
    appendUtf8(text.data(), text.size(), out);
    return out;
}

// Every Windows ANSI code page maps 0x00..0x7F to ASCII unchanged, so pure
// ASCII text skips both conversion steps.
std::string CharCnv::toAnsi(const std::string& text)
{
    if (isAscii(text))
        return text;
    return wideToAnsi(utf8ToWide(text));
}

// A piece at a time, as fromAnsi: each piece ends after a line feed, which
// ends a character in UTF-8 too.
void CharCnv::appendAnsi(std::string_view text, std::pmr::string& out)
{
    if (isAscii(text)) {
        out.append(text);
        return;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = pieceEnd(text, pos);
        out += wideToAnsi(utf8ToWide(std::string(text.substr(pos, end - pos))));
        pos = end;
    }
}

// A piece at a time (see pieceEnd): no UTF-16 copy of the whole file is
// ever made.
template <typename Allocator>
std::basic_string<char, std::char_traits<char>, Allocator> CharCnv::fromAnsi(
    std::basic_string<char, std::char_traits<char>, Allocator> bytes)
{
    if (isAscii(bytes))
        return bytes;
    const std::string_view all(bytes);
    std::basic_string<char, std::char_traits<char>, Allocator> out(bytes.get_allocator());
    std::basic_string<char, std::char_traits<char>, Allocator> piece(bytes.get_allocator());  // every piece's text
    std::size_t pos = 0;
    while (pos < all.size()) {
        const std::size_t end = pieceEnd(all, pos);
        const std::u16string wide = ansiToWide(all.substr(pos, end - pos));
        piece.clear();
        appendUtf8(wide.data(), wide.size(), piece);
        if (pos == 0) {
            if (end == all.size())
                return piece;
            // The first piece shows how much text the whole will make.
            const double perByte = static_cast<double>(piece.size()) / static_cast<double>(end);
            out.reserve(static_cast<std::size_t>(perByte * static_cast<double>(all.size()) * 1.0625) + 64);
        }
        out += piece;
        pos = end;
    }
    return out;
}

template std::pmr::string CharCnv::fromAnsi(std::pmr::string bytes);

std::string CharCnv::fromAnsi(std::string bytes) { return fromAnsi<std::allocator<char>>(std::move(bytes)); }

bool CharCnv::ansiIsUtf8() { return ansiToWide("\xE3\x81\x82") == u"\u3042"; }

std::string CharCnv::toAnsiWithin(const std::u16string& text, std::size_t maxBytes)
{
    // Character boundaries of the candidate prefix: every character takes at
    // least one byte, so at most maxBytes characters can fit.
    std::vector<std::size_t> ends;  // ends[k]: units in the first k+1 characters
    for (std::size_t i = 0; i < text.size() && ends.size() < maxBytes; ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        ends.push_back(i + 1);
    }
    // Longest prefix whose bytes fit; the byte count grows with the prefix.
    std::string best;
    std::size_t lo = 0, hi = ends.size();  // lo characters fit, hi+1 do not
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        std::string bytes = wideToAnsi(text.substr(0, ends[mid - 1]));
        if (bytes.size() <= maxBytes) {
            lo = mid;
            best.swap(bytes);
        } else {
            hi = mid - 1;
        }
    }
    return best;
}
