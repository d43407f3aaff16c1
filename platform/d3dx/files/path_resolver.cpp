#include "platform/d3dx/files/path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || stat(path.c_str(), &info) == 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The entry of `directory` that equals `component` without regard to case; empty when none does.
std::string FindNoCase(const std::string& directory, std::string_view component) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string_view entryName(entry->d_name);
    if (!EqualNoCase(entryName, component)) continue;
    if (best.empty() || entryName < best) best.assign(entryName);
  }
  closedir(dir);
  return best;
}

std::vector<std::string_view> SplitComponents(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      std::string_view part = name.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

bool IsDriveComponent(std::string_view component) {
  if (component.size() < 2 || component[1] != ':') return false;
  char letter = component[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

namespace {

// Exporters that could not write a colon put "C_" for the drive: a component of a letter and an
// underscore stands for a drive only when the name matches nothing as it is.
bool IsMangledDriveComponent(std::string_view component) {
  if (component.size() != 2 || component[1] != '_') return false;
  char letter = component[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

// Keeps what came before the last drive component, then the file name alone.
bool CutAtDrive(std::vector<std::string_view>* parts, bool (*isDrive)(std::string_view)) {
  for (size_t i = parts->size(); i-- > 0;) {
    if (!isDrive((*parts)[i])) continue;
    std::string_view fileName = parts->back();
    if (i == parts->size() - 1) {
      if (fileName.size() <= 2) return false;  // "C:" alone names no file
      fileName = fileName.substr(2);          // "C:name" is relative to that drive's directory
    }
    parts->resize(i);
    parts->push_back(fileName);
    return true;
  }
  return true;
}

std::string Walk(const std::vector<std::string_view>& parts, bool absolute) {
  std::string path = absolute ? "/" : "";
  for (std::string_view part : parts) {
    std::string candidate = path;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    std::string exact = candidate;
    exact.append(part);
    if (Exists(exact)) {
      path = std::move(exact);
      continue;
    }
    std::string found = FindNoCase(path, part);
    if (found.empty()) return {};
    path = candidate + found;
  }
  return path;
}

}  // namespace

std::string ResolveFilePath(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  bool absolute = name.front() == '/';
  std::vector<std::string_view> parts = SplitComponents(name);
  if (parts.empty()) return {};
  // Another machine's absolute path: keep what came before the drive, then the file name alone.
  if (!CutAtDrive(&parts, IsDriveComponent)) return {};
  std::string path = Walk(parts, absolute);
  if (!path.empty()) return path;
  std::vector<std::string_view> unmangled = parts;
  bool hasMangled = false;
  for (std::string_view part : parts) hasMangled |= IsMangledDriveComponent(part);
  if (!hasMangled || !CutAtDrive(&unmangled, IsMangledDriveComponent)) return {};
  return Walk(unmangled, absolute);
}
