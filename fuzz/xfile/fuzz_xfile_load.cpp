// A whole .x load on arbitrary bytes: the file goes through the reader process, whose crashes and
// blow-ups must come back as failed loads, and through the parent's checks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "platform/testing/device/recording_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordingDevice* device = [] {
    auto* d = new RecordingDevice(nullptr, D3DCAPS9{}, D3DPRESENT_PARAMETERS{}, nullptr, 0);
    d->SetRecording(false);
    return d;
  }();
  static const std::string path = "/tmp/lod_fuzz_xfile_" + std::to_string(getpid()) + ".x";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  HRESULT hr = D3DXLoadMeshFromXA(path.c_str(), 0, device, nullptr, &materials, nullptr, &count, &mesh);
  if (SUCCEEDED(hr)) {
    if (mesh == nullptr || materials == nullptr || count == 0) std::abort();
    mesh->Release();
    materials->Release();
  } else if (mesh != nullptr || materials != nullptr) {
    std::abort();
  }
  if (device->LiveResourceCount() != 0) std::abort();
  return 0;
}
