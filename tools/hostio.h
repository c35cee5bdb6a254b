// molu-host's text in and out. A console gets UTF-16 (WriteConsoleW,
// ReadConsoleW), so every console shows Japanese right whatever its code
// page. Redirected streams carry the ANSI code page with CR LF line ends, as
// the system's own tools write them, or UTF-8 with LF line ends (--utf8).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

enum class Encoding { Utf8, Ansi };

std::wstring toWide(UINT codePage, const std::string& bytes);
std::string fromWide(UINT codePage, const std::wstring& text);

class Output {
public:
    Output(DWORD which, Encoding encoding);
    // Text in UTF-8, and text in the ANSI code page (the DLL's replies);
    // each "\n" becomes the line end of the encoding.
    void text(const std::string& utf8) { wide(toWide(CP_UTF8, utf8)); }
    void ansi(const std::string& bytes);
    // False once any write has failed.
    bool good() const { return good_; }
    bool console() const { return console_; }

private:
    void wide(const std::wstring& text);
    void bytes(const std::string& data);

    HANDLE handle_;
    bool console_;
    Encoding encoding_;
    bool good_ = true;
};

// Standard input, one line at a time, as ANSI bytes for the DLL.
class Input {
public:
    explicit Input(Encoding encoding);
    enum Status { kLine, kEnd, kNotInEncoding, kUtf8NotAnsi, kReadFailed };
    // The next line without its line end; kNotInEncoding for a line that is
    // not UTF-8 in UTF-8 mode, kUtf8NotAnsi for one in the ANSI code page's
    // mode that is not text in it but is UTF-8 (either is given unconverted).
    // Input that begins with UTF-8's byte-order mark is read as UTF-8 in
    // either mode.
    Status next(std::string& line);
    bool console() const { return console_; }
    // Called before each read of a console, where the user types each line.
    void onConsoleRead(std::function<void()> prompt) { prompt_ = std::move(prompt); }
    // Number of the line last returned, from 1.
    unsigned long number() const { return number_; }

private:
    bool fill();

    HANDLE handle_;
    bool console_;
    Encoding encoding_;
    std::string pending_;  // bytes read, not yet returned (UTF-8 for a console)
    bool eof_ = false;
    bool failed_ = false;
    unsigned long number_ = 0;
    std::function<void()> prompt_;
};
