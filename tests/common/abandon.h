// A lock owner that dies holding a file's lock, as a killed request does.
#pragma once

#include <string>

// Takes the FileLock of `path` in a thread (Windows) or a child process
// (POSIX, where a lock belongs to the process) that then ends without
// letting go of it.
void dieHoldingLock(const std::string& path);
