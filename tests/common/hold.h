// A reader that keeps a file open while a save runs, sharing everything, as
// a reader that the save must step around does.
#pragma once

#include <string>

// The holder's handle; nullptr when the file cannot be opened.
void* holdSharingAll(const std::string& path);
void letGo(void* held);
