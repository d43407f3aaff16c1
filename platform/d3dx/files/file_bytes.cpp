/*
 * Checks a path with stat before opening it, so missing, non-regular and oversized files are
 * turned away before memory is reserved, then reads it in one call and reports the outcome as a
 * result code.
 */
#include "platform/d3dx/files/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

FileReadResult ReadFileBytes(const std::string& path, size_t maxBytes, std::vector<unsigned char>* bytes) {
  // Cleared first, so every early return leaves the output empty.
  bytes->clear();
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return FileReadResult::Missing;
  if (!S_ISREG(info.st_mode)) return FileReadResult::Unreadable;
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) return FileReadResult::TooLarge;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return FileReadResult::Unreadable;
  bytes->resize(static_cast<size_t>(info.st_size));
  size_t got = bytes->empty() ? 0 : std::fread(bytes->data(), 1, bytes->size(), file);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    bytes->clear();
    return FileReadResult::Unreadable;
  }
  // A file that shrank while being read is taken as it was read.
  bytes->resize(got);
  return FileReadResult::Ok;
}
