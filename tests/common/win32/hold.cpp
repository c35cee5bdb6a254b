/*
 * Opens an existing file for reading, denying other openers nothing, until letGo closes it.
 */
#include "../hold.h"

#include <windows.h>

#include <filesystem>

void* holdSharingAll(const std::string& path)
{
    const HANDLE h = CreateFileW(std::filesystem::u8path(path).wstring().c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW fails with INVALID_HANDLE_VALUE, not null, while letGo skips only null.
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void letGo(void* held)
{
    if (held)
        CloseHandle(held);
}
