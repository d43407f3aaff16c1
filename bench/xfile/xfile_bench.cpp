// .x load time for the largest files of the shared real data: D3DXLoadMeshFromXA (the parser in its
// isolated process, the record through the pipe, the parent's checks, the mesh and its adjacency)
// beside the same parser and flattening run in-process. The difference is what isolation costs.
// Files come from $LOD_SHARED_DIR/realdata/x (default ../shared beside the source tree).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3dx/xfile/assimp_x_reader.h"
#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "platform/testing/device/recording_device.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> LargestXFiles(size_t count) {
  const char* shared = std::getenv("LOD_SHARED_DIR");
  std::string dir = std::string(shared ? shared : LOD_SOURCE_DIR "/../shared") + "/realdata/x";
  std::vector<std::pair<uintmax_t, std::string>> files;
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".x" || ext == ".X")) files.emplace_back(entry.file_size(), entry.path().string());
    }
  }
  std::sort(files.rbegin(), files.rend());
  std::vector<std::string> largest;
  for (size_t i = 0; i < files.size() && largest.size() < count; ++i) largest.push_back(files[i].second);
  return largest;
}

void Isolated(benchmark::State& state, const std::string& path) {
  auto* device = new RecordingDevice(nullptr, D3DCAPS9{}, D3DPRESENT_PARAMETERS{}, nullptr, 0);
  device->SetRecording(false);
  DWORD faces = 0;
  for (auto _ : state) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer *adjacency = nullptr, *materials = nullptr;
    if (FAILED(D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_MANAGED, device, &adjacency, &materials, nullptr, nullptr, &mesh))) {
      state.SkipWithError("load failed");
      break;
    }
    faces = mesh->GetNumFaces();
    mesh->Release();
    adjacency->Release();
    materials->Release();
  }
  state.counters["faces"] = faces;
  device->Release();
}

void InProcess(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    XMeshRecord record;
    if (ReadXFileWithAssimp(path.c_str(), &record) != AssimpXResult::Ok) {
      state.SkipWithError("parse failed");
      break;
    }
    state.counters["faces"] = record.FaceCount();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string& path : LargestXFiles(5)) {
    std::string name = fs::path(path).filename().string();
    benchmark::RegisterBenchmark(("isolated/" + name).c_str(), Isolated, path)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("in_process/" + name).c_str(), InProcess, path)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
