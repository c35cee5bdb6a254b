/*
 * Asks Windows for its own text for an error code.
 */
#include "../system_message.h"

#include <windows.h>

std::string systemMessage(unsigned long errorCode)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                       FORMAT_MESSAGE_FROM_SYSTEM,
                                   nullptr, errorCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                   reinterpret_cast<char*>(&text), 0, nullptr);
    // Drops the closing CR LF, so 19 characters become 17; on failure n is 0 and the result is
    // empty.
    std::string out = n >= 2 ? std::string(text, n - 2) : std::string(text ? text : "", n);
    if (text)
        LocalFree(text);
    return out;
}
