// The system's own message for an error code, in the ANSI code page and
// without its line break, taken from the system by the test itself.
#pragma once

#include <string>

std::string systemMessage(unsigned long errorCode);
