// Weld, adjacency and vertex-cache optimisation of the 1-million-face scan, with ACMR before and after
// at cache sizes 16 and 32, beside meshoptimizer's own optimizeVertexCache on the same indices.
// Usage: bench_mesh [mesh.ply] (default: the shared real data's igea_loop1_1M.ply).
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/mesh/ply_mesh.h"
#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/testing/device/recording_device.h"

namespace {

// The members follow the fixed-function order that Fvf declares: position, normal, then one
// two-component texture coordinate, 32 bytes in all. MakeMesh copies these structs raw into the
// vertex buffer, so a change here needs the matching change in Fvf.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Returns a mesh the caller must release, or null when creation fails. The index count must be a
// multiple of three. D3DXMESH_32BIT is what makes the 4-byte index copies here and in Indices
// right, and a soup of this size has far more vertices than 16-bit indices can address.
ID3DXMesh* MakeMesh(IDirect3DDevice9* device, const std::vector<Vertex>& vertices, const std::vector<UINT>& indices) {
  ID3DXMesh* mesh = nullptr;
  if (FAILED(D3DXCreateMeshFVF(static_cast<DWORD>(indices.size() / 3), static_cast<DWORD>(vertices.size()),
                               D3DXMESH_MANAGED | D3DXMESH_32BIT, Fvf, device, &mesh))) {
    return nullptr;
  }
  void* data = nullptr;
  mesh->LockVertexBuffer(0, &data);
  std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
  mesh->UnlockVertexBuffer();
  mesh->LockIndexBuffer(0, &data);
  std::memcpy(data, indices.data(), indices.size() * 4);
  mesh->UnlockIndexBuffer();
  return mesh;
}

// Takes a snapshot that stays unchanged when the mesh is later reordered in place, which lets main
// compare the order before and after OptimizeInplace.
std::vector<UINT> Indices(ID3DXMesh* mesh) {
  std::vector<UINT> out(mesh->GetNumFaces() * 3);
  void* data = nullptr;
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
  std::memcpy(out.data(), data, out.size() * 4);
  mesh->UnlockIndexBuffer();
  return out;
}

// Vertices transformed per triangle in a simulated cache: 3.0 when nothing is reused, lower is
// better. The two zeros switch off the warp and primitive group limits, leaving cache size as the
// only variable.
float Acmr(const std::vector<UINT>& indices, std::size_t vertexCount, unsigned cache) {
  return meshopt_analyzeVertexCache(indices.data(), indices.size(), vertexCount, cache, 0, 0).acmr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  if (argc > 1) {
    path = argv[1];
  } else {
    const char* shared = std::getenv("LOD_SHARED_DIR");
    std::filesystem::path dir = shared ? shared : std::filesystem::path(LOD_SOURCE_DIR) / ".." / "shared";
    path = (dir / "realdata" / "meshes" / "derived" / "igea_loop1_1M.ply").string();
  }
  // Absent data counts as a skip with exit code 0, while a file that exists but cannot be read
  // ends with 1.
  if (!std::filesystem::exists(path)) {
    std::printf("skipped: %s is not on this machine\n", path.c_str());
    return 0;
  }
  PlyMesh ply;
  std::string error;
  auto start = std::chrono::steady_clock::now();
  if (!ReadPly(path, &ply, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s: %zu vertices, %zu faces, read in %.2f s\n", path.c_str(), ply.positions.size() / 3,
              ply.indices.size() / 3, Seconds(start));

  // The welding epsilon is absolute, as scenes use it: bring the scan to 100 units across first.
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  // Positions are flat x, y, z triples, so i % 3 picks the axis: element 7 is the y of vertex 2.
  for (std::size_t i = 0; i < ply.positions.size(); ++i) {
    low[i % 3] = std::min(low[i % 3], ply.positions[i]);
    high[i % 3] = std::max(high[i % 3], ply.positions[i]);
  }
  // One factor from the widest axis keeps the proportions: extents of 0.5, 0.25 and 0.2 give a
  // factor of 200 and become 100, 50 and 40.
  float scale = 100.0f / std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});

  // A triangle soup (every face its own three vertices), as a loader that shares nothing would make it.
  std::vector<Vertex> soup;
  std::vector<UINT> soupIndices;
  soup.reserve(ply.indices.size());
  for (unsigned i : ply.indices) {
    const float* p = &ply.positions[3 * std::size_t{i}];
    // The index is taken before the push, when size() is still the slot the new vertex will get;
    // the indices therefore simply count 0, 1, 2 and so on.
    soupIndices.push_back(static_cast<UINT>(soup.size()));
    // All corners get the same normal and texture coordinate, so position alone decides what can
    // be welded. Copies of one scan vertex scale to identical floats.
    soup.push_back({p[0] * scale, p[1] * scale, p[2] * scale, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f});
  }

  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  auto* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
  device->SetRecording(false);
  ID3DXMesh* mesh = MakeMesh(device, soup, soupIndices);
  if (mesh == nullptr) {
    std::fprintf(stderr, "cannot make the mesh\n");
    return 1;
  }
  // Three entries per face, one for each edge. The same array is handed from step to step below,
  // each call reading what an earlier one left in it.
  std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);

  start = std::chrono::steady_clock::now();
  // The soup's faces have no index in common, so neighbours can be found only by comparing
  // positions within the epsilon. The weld needs this result.
  mesh->GenerateAdjacency(0.001f, adjacency.data());
  double adjacencySoup = Seconds(start);

  D3DXWELDEPSILONS eps;
  // D3DXWELDEPSILONS consists of 17 floats, so filling it as a flat array gives each vertex
  // component the same tolerance.
  std::fill_n(reinterpret_cast<float*>(&eps), 17, 0.001f);
  start = std::chrono::steady_clock::now();
  HRESULT hr = D3DXWeldVertices(mesh, 0, &eps, adjacency.data(), adjacency.data(), nullptr, nullptr);
  double weld = Seconds(start);
  if (FAILED(hr)) return std::fprintf(stderr, "weld failed %x\n", static_cast<unsigned>(hr)), 1;

  start = std::chrono::steady_clock::now();
  // Repeats the search on the welded mesh to show what shared vertices change in its cost. The
  // result replaces the adjacency from the weld and feeds OptimizeInplace.
  mesh->GenerateAdjacency(0.001f, adjacency.data());
  double adjacencyWelded = Seconds(start);

  // Must be copied before OptimizeInplace reorders the faces. It serves both as the baseline for
  // ACMR and as the input to meshoptimizer alone, so both optimisers start from the same welded
  // order.
  const std::vector<UINT> before = Indices(mesh);
  const std::size_t vertexCount = mesh->GetNumVertices();
  start = std::chrono::steady_clock::now();
  // Passing the array as input and output keeps the adjacency in step with the new face order,
  // which the validation and cleaning below rely on.
  hr = mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(), nullptr, nullptr);
  double optimize = Seconds(start);
  if (FAILED(hr)) return std::fprintf(stderr, "optimise failed %x\n", static_cast<unsigned>(hr)), 1;
  const std::vector<UINT> after = Indices(mesh);

  std::vector<unsigned> alone(before.size());
  start = std::chrono::steady_clock::now();
  // Writes to its own array, leaving the baseline intact for the ACMR table.
  meshopt_optimizeVertexCache(alone.data(), before.data(), before.size(), vertexCount);
  double meshoptAlone = Seconds(start);

  start = std::chrono::steady_clock::now();
  hr = D3DXValidMesh(mesh, adjacency.data(), nullptr);
  double validate = Seconds(start);
  // An invalid mesh is a result to print, not a reason to stop, so the run goes on to the cleaning
  // step either way.
  const bool valid = hr == S_OK;

  ID3DXMesh* cleaned = nullptr;
  std::vector<DWORD> cleanedAdjacency(adjacency.size());
  start = std::chrono::steady_clock::now();
  hr = D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &cleaned, cleanedAdjacency.data(), nullptr);
  double clean = Seconds(start);
  if (FAILED(hr)) return std::fprintf(stderr, "clean failed %x\n", static_cast<unsigned>(hr)), 1;
  // The counts are read out now because the cleaned mesh is released before the table is printed.
  const DWORD cleanedFaces = cleaned->GetNumFaces();
  const DWORD cleanedVertices = cleaned->GetNumVertices();
  cleaned->Release();

  std::printf("\n%-52s %10s\n", "step", "seconds");
  std::printf("%-52s %10.3f\n", "GenerateAdjacency(0.001), soup of 3.2M vertices", adjacencySoup);
  std::printf("%-52s %10.3f  (%zu -> %zu vertices)\n", "D3DXWeldVertices with that adjacency", weld, soup.size(),
              vertexCount);
  std::printf("%-52s %10.3f\n", "GenerateAdjacency(0.001), welded", adjacencyWelded);
  std::printf("%-52s %10.3f\n", "OptimizeInplace(D3DXMESHOPT_VERTEXCACHE)", optimize);
  std::printf("%-52s %10.3f\n", "meshopt_optimizeVertexCache alone", meshoptAlone);
  std::printf("%-52s %10.3f  (%s)\n", "D3DXValidMesh", validate, valid ? "valid" : "not valid");
  std::printf("%-52s %10.3f  (%u faces, %u vertices)\n", "D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION)", clean,
              static_cast<unsigned>(cleanedFaces), static_cast<unsigned>(cleanedVertices));
  // ACMR is computed only here, after the last timing, so the analysis adds nothing to the seconds
  // above.
  std::printf("\n%-30s %10s %10s\n", "ACMR", "cache 16", "cache 32");
  std::printf("%-30s %10.3f %10.3f\n", "before", Acmr(before, vertexCount, 16), Acmr(before, vertexCount, 32));
  std::printf("%-30s %10.3f %10.3f\n", "OptimizeInplace", Acmr(after, vertexCount, 16), Acmr(after, vertexCount, 32));
  std::printf("%-30s %10.3f %10.3f\n", "meshoptimizer alone", Acmr(alone, vertexCount, 16),
              Acmr(alone, vertexCount, 32));

  mesh->Release();
  device->Release();
  return 0;
}
