// Conversion between the system's ANSI code page and the library's UTF-8.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised for ill-formed UTF-8, or a lone surrogate on the way back to UTF-8.
class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const char* what) : std::runtime_error(what) {}
};

class CharCnv {
public:
    CharCnv() = delete;

    // UTF-8 -> ANSI; throws EncodingError on ill-formed UTF-8.
    static std::string toAnsi(const std::string& text);
    // toAnsi appended to `out`; ASCII, the common case, without a copy.
    static void appendAnsi(std::string_view text, std::pmr::string& out);
    // ANSI -> UTF-8; the system substitutes whatever it cannot map. Taken by
    // value: ASCII, the common case, comes back in the same buffer. The
    // second form keeps the text in the bytes' own allocator.
    static std::string fromAnsi(std::string bytes);
    template <typename Allocator>
    static std::basic_string<char, std::char_traits<char>, Allocator> fromAnsi(
        std::basic_string<char, std::char_traits<char>, Allocator> bytes);

    // True when the ANSI code page is UTF-8 itself.
    static bool ansiIsUtf8();
    static bool isAscii(std::string_view bytes);
    // Decodes one UTF-8 sequence at s[i] into cp and moves i past it; false
    // when it is ill-formed, with i moved past its maximal ill-formed part.
    static bool nextUtf8(std::string_view s, std::size_t& i, char32_t& cp);

    // The system step, one body per platform (src/win32, src/posix).
    static std::string wideToAnsi(const std::u16string& text);
    static std::u16string ansiToWide(std::string_view bytes);
    // True when the system decodes every byte without a substitute.
    static bool decodesExactly(std::string_view bytes);
    // Marks in `lead` the bytes that begin a two-byte character of the ANSI
    // code page; false when the code page has longer characters (UTF-8).
    static bool ansiLeadBytes(bool (&lead)[256]);

    // The library's own strict UTF-8 <-> UTF-16 step.
    static std::u16string utf8ToWide(const std::string& text);
    static std::string wideToUtf8(const std::u16string& text);

    // Large texts are converted a piece at a time, each piece ending just
    // after a line feed: 0x0A is never the trail byte of a double-byte
    // character in any ANSI code page, so no character is split. The end of
    // the piece that starts at `pos`: about 8 KB on, or the end of `all`.
    static std::size_t pieceEnd(std::string_view all, std::size_t pos);

    // ANSI bytes of the longest whole-character prefix of `text` that fits in
    // maxBytes: a double-byte character is never split.
    static std::string toAnsiWithin(const std::u16string& text, std::size_t maxBytes);
};
