// Which encoding a file's bytes are in, decided once per file, and the
// decoder and encoder of each encoding. Reading, saving and the check tool
// all ask the same decision.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

struct FileEncoding {
    enum Kind : std::uint8_t { ansi, utf8, utf16le, utf16be };
    Kind kind = ansi;
    bool mark = false;  // the file starts with a byte order mark

    // The mark's bytes; empty without one.
    std::string_view markBytes() const;
    // "UTF-8", "UTF-16LE", ...; the ANSI code page is named by the caller.
    const char* name() const;
    // The same reading: a UTF-8 file reads the same with or without a mark.
    bool readsAs(const FileEncoding& other) const { return kind == other.kind; }
};

// The decision, in this order: a byte order mark (UTF-16LE, UTF-16BE,
// UTF-8); strict UTF-8 with a sequence of three or more bytes, which text in
// an ANSI code page hardly ever makes; bytes the ANSI code page reads; strict
// UTF-8 that it cannot read; otherwise the ANSI code page. Where the ANSI
// code page is UTF-8 itself, a file without a mark is read in it.
FileEncoding detectEncoding(std::string_view bytes);

// True when every byte of `bytes` belongs to a character of `encoding`, so
// that a save writes the text back as it is. Otherwise a save would turn
// what is not text into something else, and is refused.
bool isWellFormed(std::string_view bytes, FileEncoding encoding);

// True when every byte is part of a character of the ANSI code page: one
// the system decodes strictly, or one that comes back as the same bytes.
// Such text is written back unchanged, but for characters the code page
// writes in two codes, which come back in its preferred one.
bool readsAsAnsi(std::string_view bytes);
// True when a round trip through the code page gives back `bytes` as they
// are: every character comes back in the same code. False for a code page
// of longer characters (UTF-8), which is not asked.
bool readsBackAsIs(std::string_view bytes);

// How a document reads and writes a file in one encoding. The decoder takes
// the file's bytes, mark included, and gives UTF-8: each ill-formed part
// becomes one U+FFFD. The encoder appends the file bytes of a UTF-8 text,
// without the mark.
struct TextCodec {
    void (*encode)(std::string_view text, std::pmr::string& out);
    std::pmr::string (*decode)(std::pmr::string bytes);
};
TextCodec codecFor(FileEncoding encoding);

// The text that decoding a whole file of ANSI or UTF-8 gives for `bytes`,
// a part of it that starts and ends at whole characters after the mark.
std::string decodePart(std::string_view bytes, FileEncoding encoding);
