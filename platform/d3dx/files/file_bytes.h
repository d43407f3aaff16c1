// Reads a whole file into memory, refusing files beyond a size limit so that a damaged or hostile
// file cannot make the loaders allocate without bound.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class FileReadResult { Ok, Missing, Unreadable, TooLarge };

FileReadResult ReadFileBytes(const std::string& path, size_t maxBytes, std::vector<unsigned char>* bytes);
