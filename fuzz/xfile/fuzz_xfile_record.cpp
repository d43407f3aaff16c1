// Bytes as the reader process might send them: the parent's checks, then the mesh built from whatever
// passes them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/d3dx/xfile/x_mesh_build.h"
#include "platform/d3dx/xfile/x_mesh_record.h"
#include "platform/testing/device/recording_device.h"

// Parses the input as a record and stops if it is refused; otherwise builds a mesh and checks its
// face count and that there is a material. The device is shared by all runs, with recording
// switched off, so everything built must be released before returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RecordingDevice* device = [] {
    auto* d = new RecordingDevice(nullptr, D3DCAPS9{}, D3DPRESENT_PARAMETERS{}, nullptr, 0);
    d->SetRecording(false);
    return d;
  }();
  XMeshRecord record;
  if (!ParseXMeshRecord(data, size, &record, nullptr)) return 0;
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *effects = nullptr;
  DWORD count = 0;
  if (SUCCEEDED(D3DXMeshFromXRecord(record, 0, device, &adjacency, &materials, &effects, &count, &mesh))) {
    if (mesh->GetNumFaces() != record.FaceCount() || count == 0) std::abort();
    mesh->Release();
    adjacency->Release();
    materials->Release();
    effects->Release();
  }
  // Also reached when building fails, so a failed build may leave nothing alive either.
  if (device->LiveResourceCount() != 0) std::abort();
  return 0;
}
