// lod-tool pm FILE [--faces N ...] [--obj OUT.obj] [--samples N] [--fit D]
//
// Loads a .x file (or anything assimp reads: .obj, .ply, ...), runs the viewer's preparation of a
// progressive mesh on it (weld with all epsilons 0.001, vertex-cache optimisation, progressive mesh with
// a 50-face minimum counted in faces, vertex-cache optimisation of the base level) on a headless device,
// and prints
//   MinFaces N
//   MaxFaces N
//   BuildSeconds S            the preparation, from the loaded mesh to the finished progressive mesh
//   Faces N RMS R Hausdorff H for each --faces request: the level reached and its symmetric sampled
//                             distance to the full mesh, in % of the full mesh's bounding-box diagonal
// --obj writes the level of the last request (positions, texture coordinates, normals) for a person to
// look at. --fit D first scales the mesh about the origin so that its bounding-box diagonal is D: the
// viewer's weld and adjacency tolerance of 0.001 is absolute, and it merges neighbouring vertices of
// meshes measured in small units (a scan of 15 cm in metres), which the viewer's scenes are not. The
// distances are relative to the diagonal and so do not change with the scale. Exit status 2 when the
// file cannot be loaded or prepared.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "platform/d3dx/pmesh/mesh_file_import.h"
#include "platform/d3dx/pmesh/pm_surface_distance.h"
#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "platform/testing/device/recording_device.h"

namespace {

constexpr float kEpsilon = 0.001f;  // the viewer's weld and adjacency tolerance
constexpr DWORD kMinFaces = 50;

bool EndsWithX(const std::string& path) {
  return path.size() > 2 && path[path.size() - 2] == '.' && (path.back() == 'x' || path.back() == 'X');
}

// Positions (3 floats per vertex) and 32-bit indices of the active faces of a mesh.
struct Soup {
  std::vector<float> positions, texcoords, normals;
  std::vector<uint32_t> indices;
};

Soup ReadSoup(ID3DXBaseMesh* mesh, DWORD vertexCount, const std::vector<D3DXATTRIBUTERANGE>& ranges) {
  Soup s;
  const UINT stride = mesh->GetNumBytesPerVertex();
  const bool hasNormal = (mesh->GetFVF() & D3DFVF_NORMAL) != 0;
  const bool hasTex = ((mesh->GetFVF() & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 0;
  // Position, then normal, then (after optional colours) the first texture coordinate.
  UINT texOffset = 12 + (hasNormal ? 12 : 0);
  if (mesh->GetFVF() & D3DFVF_PSIZE) texOffset += 4;
  if (mesh->GetFVF() & D3DFVF_DIFFUSE) texOffset += 4;
  if (mesh->GetFVF() & D3DFVF_SPECULAR) texOffset += 4;
  void* v = nullptr;
  mesh->LockVertexBuffer(D3DLOCK_READONLY, &v);
  for (DWORD i = 0; i < vertexCount; ++i) {
    const float* p = reinterpret_cast<const float*>(static_cast<const BYTE*>(v) + size_t(i) * stride);
    s.positions.insert(s.positions.end(), p, p + 3);
    if (hasNormal) s.normals.insert(s.normals.end(), p + 3, p + 6);
    const float* t = reinterpret_cast<const float*>(reinterpret_cast<const BYTE*>(p) + texOffset);
    if (hasTex) s.texcoords.insert(s.texcoords.end(), t, t + 2);
  }
  mesh->UnlockVertexBuffer();
  void* ix = nullptr;
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &ix);
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  for (const D3DXATTRIBUTERANGE& r : ranges) {
    for (DWORD i = r.FaceStart * 3; i < (r.FaceStart + r.FaceCount) * 3; ++i) {
      s.indices.push_back(wide ? static_cast<const uint32_t*>(ix)[i] : static_cast<const uint16_t*>(ix)[i]);
    }
  }
  mesh->UnlockIndexBuffer();
  return s;
}

std::vector<D3DXATTRIBUTERANGE> Table(ID3DXBaseMesh* mesh) {
  DWORD n = 0;
  mesh->GetAttributeTable(nullptr, &n);
  std::vector<D3DXATTRIBUTERANGE> table(n);
  if (n) mesh->GetAttributeTable(table.data(), &n);
  if (table.empty()) table.push_back({0, 0, mesh->GetNumFaces(), 0, mesh->GetNumVertices()});
  return table;
}

pm::TriangleSoup View(const Soup& s) {
  pm::TriangleSoup t;
  t.positions = s.positions.data();
  t.vertexCount = uint32_t(s.positions.size() / 3);
  t.indices = s.indices.data();
  t.faceCount = s.indices.size() / 3;
  return t;
}

bool WriteObj(const std::string& path, const Soup& s) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const size_t n = s.positions.size() / 3;
  for (size_t i = 0; i < n; ++i) std::fprintf(f, "v %.9g %.9g %.9g\n", s.positions[i * 3], s.positions[i * 3 + 1], s.positions[i * 3 + 2]);
  const bool tex = s.texcoords.size() == n * 2, nor = s.normals.size() == n * 3;
  // .x texture coordinates run downwards; .obj's run upwards.
  for (size_t i = 0; tex && i < n; ++i) std::fprintf(f, "vt %.9g %.9g\n", s.texcoords[i * 2], 1.0f - s.texcoords[i * 2 + 1]);
  for (size_t i = 0; nor && i < n; ++i) std::fprintf(f, "vn %.9g %.9g %.9g\n", s.normals[i * 3], s.normals[i * 3 + 1], s.normals[i * 3 + 2]);
  for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
    std::fprintf(f, "f");
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = s.indices[i + k] + 1;
      if (tex && nor) std::fprintf(f, " %u/%u/%u", v, v, v);
      else if (tex) std::fprintf(f, " %u/%u", v, v);
      else if (nor) std::fprintf(f, " %u//%u", v, v);
      else std::fprintf(f, " %u", v);
    }
    std::fprintf(f, "\n");
  }
  return std::fclose(f) == 0;
}

// The preparation sequence, step by step as the viewer's progressive mesh object runs it.
HRESULT Prepare(ID3DXMesh* mesh, ID3DXPMesh** pmesh) {
  const DWORD faces = mesh->GetNumFaces();
  std::vector<DWORD> adjacency(size_t(faces) * 3);
  HRESULT hr = mesh->GenerateAdjacency(kEpsilon, adjacency.data());
  if (FAILED(hr)) return hr;
  D3DXWELDEPSILONS epsilons;
  float* e = reinterpret_cast<float*>(&epsilons);
  for (size_t i = 0; i < sizeof(epsilons) / sizeof(float); ++i) e[i] = kEpsilon;
  if (SUCCEEDED(D3DXWeldVertices(mesh, 0, &epsilons, adjacency.data(), adjacency.data(), nullptr, nullptr))) {
    adjacency.resize(size_t(mesh->GetNumFaces()) * 3);
    mesh->GenerateAdjacency(kEpsilon, adjacency.data());
  }
  if (SUCCEEDED(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(), nullptr, nullptr))) {
    adjacency.resize(size_t(mesh->GetNumFaces()) * 3);
    mesh->GenerateAdjacency(kEpsilon, adjacency.data());
  }
  ID3DXMesh* source = mesh;
  source->AddRef();
  std::vector<DWORD> cleanedAdjacency;
  if (FAILED(D3DXValidMesh(mesh, adjacency.data(), nullptr))) {
    cleanedAdjacency.resize(adjacency.size());
    ID3DXMesh* cleaned = nullptr;
    hr = D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &cleaned, cleanedAdjacency.data(), nullptr);
    if (FAILED(hr)) {
      source->Release();
      return hr;
    }
    source->Release();
    source = cleaned;
  }
  hr = D3DXGeneratePMesh(source, cleanedAdjacency.empty() ? adjacency.data() : cleanedAdjacency.data(), nullptr,
                         nullptr, kMinFaces, D3DXMESHSIMP_FACE, pmesh);
  source->Release();
  if (FAILED(hr)) return hr;
  (*pmesh)->OptimizeBaseLOD(D3DXMESHOPT_VERTEXCACHE, nullptr);
  return S_OK;
}

}  // namespace

int LodTool_pm(int argc, char** argv, std::FILE* out, std::FILE* err) {
  std::string file, objPath;
  std::vector<DWORD> requests;
  uint32_t samples = 100000;
  float fit = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--faces" || a == "--obj" || a == "--samples" || a == "--fit") && i + 1 < argc) {
      const char* value = argv[++i];
      if (a == "--obj") {
        objPath = value;
        continue;
      }
      if (a == "--fit") {
        char* end = nullptr;
        fit = std::strtof(value, &end);
        if (end == value || *end != '\0' || !(fit > 0) || !(fit < 1e30f)) {
          std::fprintf(err, "pm: --fit needs a number above 0, not '%s'\n", value);
          return 1;
        }
        continue;
      }
      char* end = nullptr;
      const unsigned long n = std::strtoul(value, &end, 10);
      if (end == value || *end != '\0' || n > 0xFFFFFFFFul) {
        std::fprintf(err, "pm: %s needs a whole number, not '%s'\n", a.c_str(), value);
        return 1;
      }
      if (a == "--faces") requests.push_back(DWORD(n));
      else samples = uint32_t(n);
    } else if (a.rfind("--", 0) == 0 || !file.empty()) {
      std::fprintf(err, "usage: lod-tool pm FILE [--faces N ...] [--obj OUT.obj] [--samples N] [--fit D]\n");
      return 1;
    } else {
      file = a;
    }
  }
  if (file.empty()) {
    std::fprintf(err, "usage: lod-tool pm FILE [--faces N ...] [--obj OUT.obj] [--samples N] [--fit D]\n");
    return 1;
  }

  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 1;
  pp.BackBufferHeight = 1;
  pp.Windowed = TRUE;
  RecordingDevice* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
  device->SetRecording(false);
  ID3DXMesh* mesh = nullptr;
  HRESULT hr = EndsWithX(file) ? D3DXLoadMeshFromXA(file.c_str(), D3DXMESH_MANAGED, device, nullptr, nullptr, nullptr,
                                                    nullptr, &mesh)
                               : ImportMeshFile(file.c_str(), D3DXMESH_MANAGED, device, &mesh);
  if (FAILED(hr)) {
    std::fprintf(err, "pm: cannot load %s (0x%08X)\n", file.c_str(), unsigned(hr));
    device->Release();
    return 2;
  }
  if (fit > 0) {
    const Soup original = ReadSoup(mesh, mesh->GetNumVertices(), Table(mesh));
    const double d = pm::BoundingDiagonal(View(original));
    void* v = nullptr;
    if (d > 0 && SUCCEEDED(mesh->LockVertexBuffer(0, &v))) {
      const UINT stride = mesh->GetNumBytesPerVertex();
      for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
        float* p = reinterpret_cast<float*>(static_cast<BYTE*>(v) + size_t(i) * stride);
        for (int k = 0; k < 3; ++k) p[k] = float(p[k] * (fit / d));
      }
      mesh->UnlockVertexBuffer();
    }
  }
  const Soup full = ReadSoup(mesh, mesh->GetNumVertices(), Table(mesh));
  const double diagonal = pm::BoundingDiagonal(View(full));

  ID3DXPMesh* pmesh = nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  hr = Prepare(mesh, &pmesh);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  mesh->Release();
  if (FAILED(hr)) {
    std::fprintf(err, "pm: cannot prepare %s (0x%08X)\n", file.c_str(), unsigned(hr));
    device->Release();
    return 2;
  }
  std::fprintf(out, "MinFaces %u\nMaxFaces %u\nBuildSeconds %.3f\n", unsigned(pmesh->GetMinFaces()),
               unsigned(pmesh->GetMaxFaces()), seconds);
  Soup level;
  for (DWORD n : requests) {
    pmesh->SetNumFaces(n);
    level = ReadSoup(pmesh, pmesh->GetNumVertices(), Table(pmesh));
    const pm::SurfaceDistance d = pm::MeasureDistance(View(full), View(level), samples);
    std::fprintf(out, "Faces %u RMS %.4f Hausdorff %.4f\n", unsigned(pmesh->GetNumFaces()),
                 diagonal > 0 ? 100 * d.rms / diagonal : 0.0, diagonal > 0 ? 100 * d.hausdorff / diagonal : 0.0);
  }
  int status = 0;
  if (!objPath.empty()) {
    if (requests.empty()) level = ReadSoup(pmesh, pmesh->GetNumVertices(), Table(pmesh));
    if (!WriteObj(objPath, level)) {
      std::fprintf(err, "pm: cannot write %s\n", objPath.c_str());
      status = 2;
    }
  }
  pmesh->Release();
  device->Release();
  return status;
}
