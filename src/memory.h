// Memory for the INI document's tables: one body per platform (src/win32,
// src/posix).
#pragma once

#include <memory_resource>

// The resource the document's tables allocate from. On Windows it is a
// private system heap that the library creates on first use and keeps with
// a few megabytes committed, so that what one request gives back the next
// takes again without new pages from the system. Nothing of a request's
// data stays in it after the request; nothing is done to it at exit.
std::pmr::memory_resource* documentMemory();
