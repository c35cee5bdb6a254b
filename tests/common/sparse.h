// A sparse file larger than 32 bits can count, made and checked with the
// system's own calls (the i686 C++ runtime cannot seek that far).
#pragma once

#include <cstdint>
#include <string>

// Writes `head` at the start and `tail` at the end of a file of `size` bytes.
void makeSparseFile(const std::string& name, const std::string& head, std::uint64_t size, const std::string& tail);
// True when the file has that size, head and tail.
bool sparseFileIs(const std::string& name, const std::string& head, std::uint64_t size, const std::string& tail);
