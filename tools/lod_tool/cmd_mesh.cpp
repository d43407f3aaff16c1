// lod-tool mesh FILE.x: what loading a .x file as the scene does gives.
//
// The file is loaded with D3DXLoadMeshFromXA on a headless device, then welded (all epsilons 0.001)
// and optimised for the vertex cache, as the scene prepares every mesh before making it progressive.
// Each material's texture is looked for as the scene looks for it: the name joined to the directory of
// FILE (cut after its last backslash, else its last slash) and loaded as X8R8G8B8 with 3 mip levels.
// Output, one item per line:
//   file PATH
//   loaded vertices V faces F fvf 0xFVF materials M
//   welded vertices V faces F
//   optimized vertices V faces F            (vertices shared by two subsets are split)
//   subset ATTR faces N vertices K          one per attribute range, after optimisation
//   material I diffuse R G B A ambient R G B A specular R G B A emissive R G B A power P
//     texture "NAME" resolved PATH|none loaded WxH|failed 0xCODE     (or: texture none)
//   acmr before X after Y                   average cache misses per face, FIFO cache of 16 entries
// A failing load prints `error NAME 0xCODE` as its last line and exits with status 2.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/d3dx/files/path_resolver.h"
#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/d3dx/texture/d3dx_texture.h"
#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "platform/testing/device/recording_device.h"

namespace {

constexpr float WeldEpsilon = 0.001f;
constexpr size_t CacheSize = 16;

const char* ResultName(HRESULT hr) {
  switch (hr) {
    case D3DERR_NOTFOUND: return "notfound";
    case D3DXERR_INVALIDDATA: return "invaliddata";
    case D3DERR_INVALIDCALL: return "invalidcall";
    case E_OUTOFMEMORY: return "outofmemory";
    case E_ABORT: return "timeout";
    default: return "failed";
  }
}

// Vertices transformed per face with a first-in first-out post-transform cache (Hoppe, "Optimization
// of mesh locality for transparent vertex caching", 1999).
double AverageCacheMissRatio(ID3DXMesh* mesh) {
  void* data = nullptr;
  if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)) || mesh->GetNumFaces() == 0) return 0;
  bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  std::deque<DWORD> cache;
  size_t misses = 0;
  for (size_t i = 0; i < size_t{mesh->GetNumFaces()} * 3; ++i) {
    DWORD index = wide ? static_cast<const DWORD*>(data)[i] : static_cast<const WORD*>(data)[i];
    bool hit = false;
    for (DWORD cached : cache) hit |= cached == index;
    if (hit) continue;
    ++misses;
    cache.push_back(index);
    if (cache.size() > CacheSize) cache.pop_front();
  }
  mesh->UnlockIndexBuffer();
  return static_cast<double>(misses) / mesh->GetNumFaces();
}

std::string DirectoryOf(const std::string& path) {
  size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void PrintColor(std::FILE* out, const char* name, const D3DCOLORVALUE& c) {
  std::fprintf(out, " %s %g %g %g %g", name, c.r, c.g, c.b, c.a);
}

int Fail(std::FILE* out, HRESULT hr) {
  std::fprintf(out, "error %s 0x%08X\n", ResultName(hr), static_cast<unsigned>(hr));
  return 2;
}

}  // namespace

int LodTool_mesh(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc != 2) {
    std::fprintf(err, "usage: lod-tool mesh FILE.x\n");
    return 1;
  }
  const std::string name = argv[1];
  D3DCAPS9 caps{};
  caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
  auto* device = new RecordingDevice(nullptr, caps, D3DPRESENT_PARAMETERS{}, nullptr, 0);
  device->SetRecording(false);

  std::string resolved = ResolveFilePath(name);
  std::fprintf(out, "file %s\n", resolved.empty() ? name.c_str() : resolved.c_str());
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *effects = nullptr;
  DWORD count = 0;
  HRESULT hr = D3DXLoadMeshFromXA(name.c_str(), D3DXMESH_MANAGED, device, &adjacency, &materials, &effects, &count, &mesh);
  if (FAILED(hr)) {
    device->Release();
    return Fail(out, hr);
  }
  std::fprintf(out, "loaded vertices %u faces %u fvf 0x%X materials %u\n", mesh->GetNumVertices(), mesh->GetNumFaces(),
               mesh->GetFVF(), count);
  double before = AverageCacheMissRatio(mesh);

  std::vector<DWORD> adjacent(size_t{mesh->GetNumFaces()} * 3);
  mesh->GenerateAdjacency(WeldEpsilon, adjacent.data());
  D3DXWELDEPSILONS epsilons;
  float* all = reinterpret_cast<float*>(&epsilons);
  for (size_t i = 0; i < sizeof epsilons / sizeof(float); ++i) all[i] = WeldEpsilon;
  D3DXWeldVertices(mesh, 0, &epsilons, adjacent.data(), adjacent.data(), nullptr, nullptr);
  std::fprintf(out, "welded vertices %u faces %u\n", mesh->GetNumVertices(), mesh->GetNumFaces());
  adjacent.resize(size_t{mesh->GetNumFaces()} * 3);
  mesh->GenerateAdjacency(WeldEpsilon, adjacent.data());
  mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacent.data(), adjacent.data(), nullptr, nullptr);
  double after = AverageCacheMissRatio(mesh);
  std::fprintf(out, "optimized vertices %u faces %u\n", mesh->GetNumVertices(), mesh->GetNumFaces());

  DWORD ranges = 0;
  mesh->GetAttributeTable(nullptr, &ranges);
  std::vector<D3DXATTRIBUTERANGE> table(ranges);
  if (ranges > 0) mesh->GetAttributeTable(table.data(), &ranges);
  for (const D3DXATTRIBUTERANGE& range : table)
    std::fprintf(out, "subset %u faces %u vertices %u\n", range.AttribId, range.FaceCount, range.VertexCount);

  const std::string directory = DirectoryOf(name);
  const auto* entries = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
  for (DWORD i = 0; i < count; ++i) {
    const D3DMATERIAL9& m = entries[i].MatD3D;
    std::fprintf(out, "material %u", i);
    PrintColor(out, "diffuse", m.Diffuse);
    PrintColor(out, "ambient", m.Ambient);
    PrintColor(out, "specular", m.Specular);
    PrintColor(out, "emissive", m.Emissive);
    std::fprintf(out, " power %g\n", m.Power);
    if (entries[i].pTextureFilename == nullptr) {
      std::fprintf(out, "  texture none\n");
      continue;
    }
    std::string path = directory + entries[i].pTextureFilename;
    std::string found = ResolveFilePath(path);
    std::fprintf(out, "  texture \"%s\" resolved %s", entries[i].pTextureFilename, found.empty() ? "none" : found.c_str());
    IDirect3DTexture9* texture = nullptr;
    HRESULT loaded = D3DXCreateTextureFromFileExA(device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 3, 0, D3DFMT_X8R8G8B8,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    if (SUCCEEDED(loaded)) {
      D3DSURFACE_DESC desc{};
      texture->GetLevelDesc(0, &desc);
      std::fprintf(out, " loaded %ux%u\n", desc.Width, desc.Height);
      texture->Release();
    } else {
      std::fprintf(out, " failed 0x%08X\n", static_cast<unsigned>(loaded));
    }
  }
  std::fprintf(out, "acmr before %.3f after %.3f\n", before, after);
  mesh->Release();
  adjacency->Release();
  materials->Release();
  effects->Release();
  device->Release();
  return 0;
}
