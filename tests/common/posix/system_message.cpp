// POSIX has no messages for Win32 error codes: the stand-in's own table is
// the system here.
#include "../system_message.h"

#include "file.h"

std::string systemMessage(unsigned long errorCode) { return systemErrorText(static_cast<std::uint32_t>(errorCode)); }
