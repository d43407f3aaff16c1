/*
 * Gives tests a device built without a window or Direct3D object, a scratch directory to write
 * files into, and the location of an optional shared data directory.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/device/recording_device.h"

inline IDirect3DDevice9* NewTestDevice() {
  D3DCAPS9 caps{};
  caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
  return new RecordingDevice(nullptr, caps, D3DPRESENT_PARAMETERS{}, nullptr, 0);
}

// A temporary directory removed with the object.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/lod_xfile_XXXXXX";
    // mkdtemp fills in the X characters in place, so pattern has to be a writable array.
    path = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string file = path + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
  }
  std::string path;
};

inline std::string SharedDir() {
  const char* fromEnvironment = std::getenv("LOD_SHARED_DIR");
  std::string dir = fromEnvironment ? fromEnvironment : "../shared";
  // An empty string tells the caller that the data is not there.
  return std::filesystem::is_directory(dir + "/realdata") ? dir : std::string();
}
