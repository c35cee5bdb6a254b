// What an INI file's bytes are to the commands, decided once per file: the
// encoding they are read in, what a getini finds in them, and what a setini
// saves of them, or why it must not. getini, setini and the check tool all
// ask this one decision.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "fileencoding.h"

// Why a setini of these fields would not be read back as it was asked, as
// the reply's text; nullptr when a getini of the same fields gives the value
// back, but for the white space at its two ends. `key` is trimmed as
// iniTrimmed trims it. What a line cannot carry: an empty section or key; a
// line end in any field; "=" in the key or the value; a key read as a
// comment; an entry line read as a section; a value longer than a reply.
const char* entryRefusal(std::string_view section, std::string_view key, std::string_view value);

class FileText {
public:
    // What a save writes.
    enum class Save : std::uint8_t {
        asIs,     // the file's own bytes, with the value changed in them
        rebuilt,  // the document read from the file, written whole
        none,     // refused before any bytes were made
    };
    struct Saved {
        Save how;
        // The reply of a refusal, else nullptr: before any bytes were made,
        // or because the bytes made would read in another encoding.
        const char* refusal;
        std::pmr::string bytes;  // what to write, unless refused
        // A UTF-8 mark put first, so that the file still reads as UTF-8.
        bool marked = false;
    };

    // The bytes of an INI file, with the encoding they are read in; a file
    // that is not there yet is no bytes, in the ANSI code page. Everything
    // made from them takes the bytes' memory.
    static FileText of(std::pmr::string bytes);
    // The bytes read in a given encoding (the tests read them in each).
    FileText(std::pmr::string bytes, FileEncoding encoding);

    FileEncoding encoding() const { return encoding_; }
    // Every byte is part of a character of the encoding, so that a save
    // writes nothing but the text read. Asked of the bytes once, by a save
    // (a getini has no need of it).
    bool wellFormed() const;
    // Decoding and encoding again gives the bytes back as they are, so that
    // a save may change them in place.
    bool readsBackAsIs() const;

    // What a getini replies for the key in the section: "" where there is
    // none.
    std::string findValue(const std::string& section, const std::string& key) &&;
    // What a setini of the key in the section saves.
    Saved withValue(const std::string& section, const std::string& key, const std::string& value) &&;
    // What a save that changes no value writes.
    Saved unchanged() &&;

private:
    struct Change {
        const std::string& section;
        const std::string& key;
        const std::string& value;
    };
    Saved save(const Change* change);

    // Both answers of the round trip, made once.
    void checkRoundTrip() const;

    std::pmr::string bytes_;
    FileEncoding encoding_;
    mutable bool checked_ = false;
    mutable bool wellFormed_ = true;
    mutable bool asIs_ = true;
};
