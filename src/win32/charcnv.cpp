// The code-page step through the system, with CP_ACP.
#include "../charcnv.h"

#include <windows.h>

#include <climits>
#include <new>

namespace {

int checkedLength(std::size_t n)
{
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    return static_cast<int>(n);
}

}  // namespace

std::string CharCnv::wideToAnsi(const std::u16string& text)
{
    if (text.empty())
        return std::string();
    const auto* src = reinterpret_cast<const wchar_t*>(text.data());
    const int m = checkedLength(text.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, src, m, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, src, m, &out[0], n, nullptr, nullptr);
    return out;
}

std::u16string CharCnv::ansiToWide(const std::string& bytes)
{
    if (bytes.empty())
        return std::u16string();
    const int m = checkedLength(bytes.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), m, nullptr, 0);
    if (n <= 0)
        return std::u16string();
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), m, reinterpret_cast<wchar_t*>(&out[0]), n);
    return out;
}
