// The code-page step through the system, with CP_ACP.
#include "../charcnv.h"

#include <windows.h>

#include <climits>
#include <new>
#include <stdexcept>

namespace {

int checkedLength(std::size_t n)
{
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    return static_cast<int>(n);
}

}  // namespace

// Each call converts into room for the worst case, so the system walks the
// text once: at most three bytes per UTF-16 unit (the UTF-8 code page; a
// double-byte code page needs two), at most one unit per byte.
std::string CharCnv::wideToAnsi(const std::u16string& text)
{
    if (text.empty())
        return std::string();
    const auto* src = reinterpret_cast<const wchar_t*>(text.data());
    const int m = checkedLength(text.size());
    std::string out(static_cast<std::size_t>(checkedLength(3 * text.size())), '\0');
    int n = WideCharToMultiByte(CP_ACP, 0, src, m, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
    if (n <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        n = WideCharToMultiByte(CP_ACP, 0, src, m, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            out.assign(static_cast<std::size_t>(n), '\0');
            n = WideCharToMultiByte(CP_ACP, 0, src, m, &out[0], n, nullptr, nullptr);
        }
    }
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::u16string CharCnv::ansiToWide(std::string_view bytes)
{
    if (bytes.empty())
        return std::u16string();
    const int m = checkedLength(bytes.size());
    std::u16string out(bytes.size(), u'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), m, reinterpret_cast<wchar_t*>(&out[0]), m);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool CharCnv::decodesExactly(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    // Measured only: the system checks every byte without writing anything.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), checkedLength(bytes.size()), nullptr, 0) > 0)
        return true;
    if (GetLastError() == ERROR_NO_UNICODE_TRANSLATION)
        return false;
    throw std::runtime_error("the system cannot decode text in the ANSI code page");
}

bool CharCnv::ansiLeadBytes(bool (&lead)[256])
{
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info))
        throw std::runtime_error("the system cannot describe the ANSI code page");
    if (info.MaxCharSize > 2)
        return false;
    for (bool& b : lead)
        b = false;
    // Pairs of inclusive ranges, ended by a pair of zeros.
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
        for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
            lead[b] = true;
    return true;
}
