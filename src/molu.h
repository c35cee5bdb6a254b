// The library's one export, as the host calls it.
#pragma once

#include <cstdint>

extern "C" std::int32_t NScrPlugInMain(std::int32_t unused1, std::int32_t unused2, const char* parameter,
                                       std::int32_t* codeCell, char* textBuffer);

// The export's address, as a host gets it from GetProcAddress.
using PluginMain = decltype(&NScrPlugInMain);
