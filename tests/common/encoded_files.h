// INI files in the encodings that editors and the plug-in write, with what
// getini and setini must make of each at code page 932 and at 1252. Shared
// by the command tests and the end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace encoded {

// UTF-16 bytes of a text, in either byte order.
inline std::string utf16(const std::u16string& text, bool bigEndian)
{
    std::string out;
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}
inline std::string le(const std::u16string& text) { return utf16(text, false); }
inline std::string be(const std::u16string& text) { return utf16(text, true); }

// What one code page makes of a file.
struct At {
    std::string value;  // getini FILE,s,k: the text (UTF-8) before the host's conversion
    std::string saved;  // the file after setini FILE,s,n,v; empty: refused, the file kept
};

struct File {
    const char* what;
    std::string bytes;
    At at932, at1252;
    std::string named;  // getini FILE,s,名 at code page 932
    const char* encoding932;  // the check tool's name for the encoding found
    const char* encoding1252;
};

// The text with "n=v" added where a save puts it: keys are written in byte
// order, so right after the line of k, before any non-ASCII key.
template <typename String>
String plus(const String& text, const String& line)
{
    const String k{'k', '='}, crlf{'\r', '\n'};
    const std::size_t at = text.find(crlf, text.find(k)) + 2;
    return text.substr(0, at) + line + text.substr(at);
}
inline std::string plus(const std::string& bytes) { return plus<std::string>(bytes, "n=v\r\n"); }

inline std::vector<File> files()
{
    using namespace std::string_literals;
    const std::string fullWidth = "[s]\r\nk=\x82\xA0\r\n\x96\xBC=\x91\x4F\r\n\r\n";  // k=あ 名=前
    const std::string halfWidth = "[s]\r\na=\xDB\xB3\r\nb=\xC2\xB0\r\nc=\xC4\xBC\xD0\xBB\r\nk=\xC6\xBF\r\n\r\n";
    const std::string twoCodes = "[s]\r\nk=\xED\x40\x87\x90\r\n\r\n";  // 纊≒, each also written FA5C, 81E0
    const std::string private932 = "[s]\r\nk=\xA0\xFD\xFE\xFF\r\n\r\n";
    const std::string latin1 = "[s]\r\nk=CAF\xC9\xAE\r\n\r\n";
    const std::string utf8 = "[s]\r\nk=\xE3\x81\x82\r\n\xE5\x90\x8D=\xE5\x89\x8D\r\n\r\n";
    const std::string utf8Marked = "\xEF\xBB\xBF" + utf8;
    const std::string utf8Ascii = "\xEF\xBB\xBF[s]\r\nk=v\r\n\r\n";
    const std::string utf8Comment = "; \xE3\x81\x82\r\n[s]\r\nk=\xC2\xA7\r\n\r\n";  // k=§; あ only in the comment
    const std::string german = "[s]\r\nk=Gr\xC3\xB6\xC3\x9F\r\n\r\n";  // Größ
    const std::u16string wide = u"[s]\r\nk=\u3042\r\n\u540D=\u524D\r\n\r\n";
    const std::string loneLead = "[s]\r\nk=v\r\nx=\x82";
    const std::string badUtf8 = "\xEF\xBB\xBF[s]\r\nk=v\r\nx=\xE3\x81\r\n\r\n";
    const std::string oddUtf16 = le(u"\uFEFF[s]\r\nk=v\r\n") + "x";
    const std::string loneSurrogate = le(u"\uFEFF[s]\r\nk=v\r\nx=") + "\x00\xD8"s + le(u"\r\n");
    const std::string nbsp = "\xC2\xA0";  // U+00A0
    return {
        {"code page 932, full-width", fullWidth, {"あ", plus(fullWidth)}, {"\xE2\x80\x9A" + nbsp, plus(fullWidth)},
         "前", "code page 932", "code page 1252"},
        {"code page 932, half-width katakana names", halfWidth, {"ﾆｿ", plus(halfWidth)}, {"Æ¿", plus(halfWidth)},
         "", "code page 932", "code page 1252"},
        {"code page 932, characters with two codes", twoCodes,
         {"纊≒", "[s]\r\nk=\xFA\x5C\x81\xE0\r\nn=v\r\n\r\n"}, {"í@‡\xC2\x90", plus(twoCodes)}, "",
         "code page 932", "code page 1252"},
        {"code page 932, 0xA0 and 0xFD to 0xFF", private932, {"\xEF\xA3\xB0\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3", plus(private932)},
         {nbsp + "ýþÿ", plus(private932)}, "", "code page 932", "code page 1252"},
        {"code page 1252, CAFÉ®", latin1, {"CAFﾉｮ", plus(latin1)}, {"CAFÉ®", plus(latin1)}, "", "code page 932",
         "code page 1252"},
        {"UTF-8 without a mark", utf8, {"あ", plus(utf8)}, {"あ", plus(utf8)}, "前", "UTF-8", "UTF-8"},
        {"UTF-8 with a mark", utf8Marked, {"あ", plus(utf8Marked)}, {"あ", plus(utf8Marked)}, "前", "UTF-8",
         "UTF-8"},
        {"UTF-8 with a mark, ASCII only", utf8Ascii, {"v", plus(utf8Ascii)}, {"v", plus(utf8Ascii)}, "", "UTF-8",
         "UTF-8"},
        {"UTF-8 whose only kana is in a comment", utf8Comment,
         {"§", "\xEF\xBB\xBF[s]\r\nk=\xC2\xA7\r\nn=v\r\n\r\n"}, {"§", "\xEF\xBB\xBF[s]\r\nk=\xC2\xA7\r\nn=v\r\n\r\n"},
         "", "UTF-8", "UTF-8"},
        {"UTF-8 that code page 932 cannot read", german, {"Größ", plus(german)}, {"GrÃ¶ÃŸ", plus(german)}, "",
         "UTF-8", "code page 1252"},
        {"UTF-16LE", le(u"\uFEFF" + wide), {"あ", le(u"\uFEFF" + plus<std::u16string>(wide, u"n=v\r\n"))},
         {"あ", le(u"\uFEFF" + plus<std::u16string>(wide, u"n=v\r\n"))}, "前", "UTF-16LE", "UTF-16LE"},
        {"UTF-16BE", be(u"\uFEFF" + wide), {"あ", be(u"\uFEFF" + plus<std::u16string>(wide, u"n=v\r\n"))},
         {"あ", be(u"\uFEFF" + plus<std::u16string>(wide, u"n=v\r\n"))}, "前", "UTF-16BE", "UTF-16BE"},
        {"code page 932, a lone lead byte", loneLead, {"v", ""}, {"v", "[s]\r\nk=v\r\nn=v\r\nx=\x82\r\n\r\n"}, "",
         "code page 932", "code page 1252"},
        {"UTF-8, ill-formed", badUtf8, {"v", ""}, {"v", ""}, "", "UTF-8", "UTF-8"},
        {"UTF-16LE, an odd last byte", oddUtf16, {"v", ""}, {"v", ""}, "", "UTF-16LE", "UTF-16LE"},
        {"UTF-16LE, a lone surrogate", loneSurrogate, {"v", ""}, {"v", ""}, "", "UTF-16LE", "UTF-16LE"},
    };
}

}  // namespace encoded
