/*
 * Carries text between the standard handles and the program, converting between the ANSI code
 * page, UTF-8 and the console's UTF-16. Output sends text to WriteConsoleW on a console and
 * through bytes() when redirected; the first failed write clears good_, which stops all later
 * ones. Input collects bytes in pending_ through fill(), and next() cuts lines off it, checks
 * their encoding and converts UTF-8 lines to ANSI.
 */
#include "hostio.h"

#include <algorithm>
#include <vector>

// The first call measures, the second converts. With flags 0 malformed bytes do not make the call
// fail, so a caller that must know asks isText() first. A failure returns the same empty string as
// empty input.
std::wstring toWide(UINT codePage, const std::string& bytes)
{
    // The API treats a length of 0 as an error, so empty text is answered before the call.
    if (bytes.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n) != n)
        return std::wstring();
    return out;
}

// Characters that the code page lacks are replaced without any sign to the caller.
std::string fromWide(UINT codePage, const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr) != n)
        return std::string();
    return out;
}

namespace {

bool isConsole(HANDLE handle)
{
    // GetConsoleMode fails for files and pipes, which is what tells a redirected handle from a
    // console.
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Whole, well-formed text in a code page (CP_UTF8 or CP_ACP).
bool isText(UINT codePage, const std::string& bytes)
{
    // The null buffer makes this a pure check, and MB_ERR_INVALID_CHARS makes it fail on malformed
    // input, such as a lone lead byte in code page 932.
    return bytes.empty() || MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

}  // namespace

// console_ is computed from handle_, so handle_ must stay declared before it in the class.
Output::Output(DWORD which, Encoding encoding)
    : handle_(GetStdHandle(which)), console_(isConsole(handle_)), encoding_(encoding)
{
}

void Output::ansi(const std::string& data)
{
    // Bytes already in the wanted code page skip the round trip through UTF-16, so even malformed
    // ones arrive unchanged.
    if (!console_ && encoding_ == Encoding::Ansi)
        bytes(data);
    else
        wide(toWide(CP_ACP, data));
}

void Output::wide(const std::wstring& text)
{
    if (!console_) {
        bytes(fromWide(encoding_ == Encoding::Utf8 ? CP_UTF8 : CP_ACP, text));
        return;
    }
    for (std::size_t done = 0; done < text.size() && good_;) {
        DWORD written = 0;
        // Long text goes out in pieces: 20000 units as 8192, 8192 and 3616.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
        // A call that succeeds but writes nothing counts as a failure; otherwise the loop would
        // never end.
        good_ = WriteConsoleW(handle_, text.data() + done, chunk, &written, nullptr) != 0 && written > 0;
        done += written;
    }
}

// Redirected text in the ANSI code page ends its lines in CR LF; a "\n"
// never occurs inside a double-byte character of an ANSI code page.
void Output::bytes(const std::string& text)
{
    std::string data;
    if (encoding_ == Encoding::Ansi) {
        data.reserve(text.size() + 8);
        for (const char c : text) {
            // Every LF gets a CR, so callers pass a bare "\n"; a CR LF would come out as CR CR LF.
            // UTF-8 output keeps its line ends as they are.
            if (c == '\n')
                data += '\r';
            data += c;
        }
    } else {
        data = text;
    }
    for (std::size_t done = 0; done < data.size() && good_;) {
        DWORD written = 0;
        good_ = WriteFile(handle_, data.data() + done, static_cast<DWORD>(data.size() - done), &written, nullptr) != 0 &&
                written > 0;
        done += written;
    }
}

Input::Input(Encoding encoding) : handle_(GetStdHandle(STD_INPUT_HANDLE)), console_(isConsole(handle_)), encoding_(encoding)
{
}

// Reads more of standard input into pending_; false at its end or on failure.
bool Input::fill()
{
    // The end is final: later calls neither prompt nor read again, and failed_ keeps the reason.
    if (eof_)
        return false;
    if (console_) {
        if (prompt_)
            prompt_();
        std::vector<wchar_t> buffer(4096);
        DWORD got = 0;
        if (!ReadConsoleW(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            eof_ = true;
            failed_ = GetLastError() != ERROR_OPERATION_ABORTED;  // Ctrl+C ends the input
            return false;
        }
        if (got == 0) {
            eof_ = true;
            return false;
        }
        // Console input is stored as UTF-8 whatever encoding_ says, and next() relies on that when
        // it checks console_.
        pending_ += fromWide(CP_UTF8, std::wstring(buffer.data(), got));
        return true;
    }
    std::vector<char> buffer(65536);
    DWORD got = 0;
    if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        eof_ = true;
        // A pipe whose writer has closed ends the input; anything else failed.
        failed_ = GetLastError() != ERROR_BROKEN_PIPE;
        return false;
    }
    if (got == 0) {
        eof_ = true;
        return false;
    }
    // A read may end inside a line or a character, so the bytes are kept unconverted until next()
    // has a whole line.
    pending_.append(buffer.data(), got);
    return true;
}

Input::Status Input::next(std::string& line)
{
    for (;;) {
        std::size_t lf = pending_.find('\n');
        while (lf == std::string::npos && fill())
            lf = pending_.find('\n');
        // A last line without LF is still delivered, even after a failed read; the end or the
        // failure is reported by the following call, once pending_ is empty.
        if (lf == std::string::npos && pending_.empty())
            return failed_ ? kReadFailed : kEnd;
        line = pending_.substr(0, lf);
        // With "a\r\nb" pending, lf is 2: the line is "a\r" and "b" stays for the next call.
        pending_.erase(0, lf == std::string::npos ? std::string::npos : lf + 1);
        // Blank lines are counted too, so the number matches the line's place in the input.
        ++number_;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first line can carry the mark, and it switches the encoding for all lines after
        // it as well.
        if (number_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);  // the byte-order mark of a file saved as UTF-8
            encoding_ = Encoding::Utf8;
        }
        const bool utf8 = console_ || encoding_ == Encoding::Utf8;
        if (console_ && line == "\x1A")
            return kEnd;  // Ctrl+Z on a console line of its own
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;  // blank lines are no requests
        // A line is reported as UTF-8 only when it is malformed in ANSI and well-formed in UTF-8.
        // In code page 932 the UTF-8 bytes E3 81 82 read as one pair and a lone lead byte, so they
        // are reported. A line malformed in both is passed on as it is.
        if (!utf8)
            return isText(CP_ACP, line) || !isText(CP_UTF8, line) ? kLine : kUtf8NotAnsi;
        // This has to come before the conversion, which would replace malformed bytes instead of
        // refusing them.
        if (!isText(CP_UTF8, line))
            return kNotInEncoding;
        line = fromWide(CP_ACP, toWide(CP_UTF8, line));
        return kLine;
    }
}
