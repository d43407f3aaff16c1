// The viewer's whole preparation of a progressive mesh, step by step, beside meshopt_simplify to the same
// 50-face minimum on the same mesh in the same run.
//
// Each mesh is read as `lod-tool pm` reads it (assimp, joined identical vertices, smooth normals) and
// scaled about the origin to a bounding-box diagonal of 100: the viewer's weld and adjacency tolerance
// of 0.001 is absolute, and on a scan measured in metres it would merge distinct vertices. The steps
// are the progressive mesh object's, in its order: adjacency (the built mesh has none), weld with every
// epsilon 0.001 and adjacency again, vertex-cache optimisation and adjacency again, the validity check
// (and the clean when it fails), D3DXGeneratePMesh, and the vertex-cache optimisation of the base level.
// The collapse engine's share of D3DXGeneratePMesh (pm::Simplify and the replay layout) is timed apart
// on the same input, so what the rest of the sequence costs can be read off.
//
// Digests of every step's output (adjacency, welded and optimised contents, the progressive mesh's
// buffers) are printed so that a change meant as a pure speed-up can be seen to change nothing.
//
// bench_prepare [--runs N] [--quality] [mesh files...]; without files it runs the meshes of
// realdata/meshes. --quality also measures the prepared progressive mesh's error at 10 % and 1 %.
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pmesh/bench_meshes.h"
#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/d3dx/mesh/fvf_layout.h"
#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "platform/d3dx/pmesh/mesh_file_import.h"
#include "platform/d3dx/pmesh/pm_face_order.h"
#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"
#include "platform/testing/device/recording_device.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr float kEpsilon = 0.001f;
constexpr DWORD kMinFaces = 50;

enum Step {
  kAdjacency0,
  kWeld,
  kAdjacency1,
  kOptimize,
  kAdjacency2,
  kValid,
  kClean,
  kGenerate,
  kOptimizeBase,
  kStepCount
};
const char* const kStepNames[kStepCount] = {"adjacency",  "weld",  "adjacency", "optimize",     "adjacency",
                                            "valid mesh", "clean", "generate",  "optimize base"};

struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
};

void AddMesh(Digest* d, ID3DXBaseMesh* mesh) {
  void* data = nullptr;
  mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
  d->Add(data, size_t(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex());
  mesh->UnlockVertexBuffer();
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
  const DWORD faces = mesh->GetNumFaces();
  d->Add(data, size_t(faces) * 3 * ((mesh->GetOptions() & D3DXMESH_32BIT) ? 4 : 2));
  mesh->UnlockIndexBuffer();
  DWORD n = 0;
  mesh->GetAttributeTable(nullptr, &n);
  std::vector<D3DXATTRIBUTERANGE> table(n);
  if (n) mesh->GetAttributeTable(table.data(), &n);
  d->Add(table.data(), table.size() * sizeof(D3DXATTRIBUTERANGE));
}

struct RunResult {
  double step[kStepCount] = {};
  double simplify = 0, replay = 0, total = 0;
  bool cleaned = false;
  DWORD minFaces = 0;
  uint64_t prepDigest = 0, pmeshDigest = 0;
  double acmr = 0;
};

// The engine's share of D3DXGeneratePMesh, on the input it would read from this mesh.
void TimeEngine(ID3DXMesh* mesh, RunResult* r) {
  const DWORD faces = mesh->GetNumFaces(), vertexCount = mesh->GetNumVertices();
  const UINT stride = mesh->GetNumBytesPerVertex();
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  void *v = nullptr, *ix = nullptr;
  DWORD* attributes = nullptr;
  mesh->LockVertexBuffer(D3DLOCK_READONLY, &v);
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &ix);
  mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
  std::vector<uint32_t> indices(size_t(faces) * 3);
  for (size_t i = 0; i < indices.size(); ++i) {
    indices[i] = wide ? static_cast<const uint32_t*>(ix)[i] : static_cast<const uint16_t*>(ix)[i];
  }
  pm::Input in;
  const FvfLayout layout = LayoutOfFvf(mesh->GetFVF());
  for (const FvfElement& e : layout.elements) {
    const float* at = reinterpret_cast<const float*>(static_cast<const BYTE*>(v) + e.offset);
    if (e.component == FvfComponent::Position) in.positions = at;
    if (e.component == FvfComponent::Normal && e.floatCount == 3) in.normals = at;
    if (e.component == FvfComponent::Texcoord && e.set == 0 && e.floatCount >= 2) in.texcoords = at;
  }
  in.vertexCount = vertexCount;
  in.positionStride = in.normalStride = in.texcoordStride = stride;
  in.faceCount = faces;
  in.indices = indices.data();
  in.attributes = attributes;
  in.minimum = kMinFaces;
  const auto t0 = Clock::now();
  const pm::Sequence sequence = pm::Simplify(in);
  const auto t1 = Clock::now();
  pm::Replay::Layout order;
  pm::Replay replay(in, sequence, &order);
  const auto t2 = Clock::now();
  r->simplify = Seconds(t0, t1);
  r->replay = Seconds(t1, t2);
  mesh->UnlockAttributeBuffer();
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
}

// One preparation of a copy of the mesh, as the progressive mesh object runs it (each adjacency in a
// buffer of its own, as the object makes them). The total is the sum of the steps; digests and the
// engine's separate timing happen between them.
bool PrepareOnce(ID3DXMesh* original, IDirect3DDevice9* device, RunResult* r, ID3DXPMesh** keep = nullptr) {
  ID3DXMesh* mesh = nullptr;
  if (FAILED(original->CloneMeshFVF(original->GetOptions(), original->GetFVF(), device, &mesh))) return false;
  auto timed = [r](Step s, auto&& work) {
    const auto t0 = Clock::now();
    const bool ok = work();
    r->step[s] += Seconds(t0, Clock::now());
    return ok;
  };
  Digest prep;
  ID3DXBuffer* adjacency = nullptr;
  auto adjacencyData = [](ID3DXBuffer* b) { return static_cast<DWORD*>(b->GetBufferPointer()); };
  auto makeAdjacency = [&] {
    SafeRelease(adjacency);
    if (FAILED(D3DXCreateBuffer(mesh->GetNumFaces() * 12, &adjacency))) return false;
    return SUCCEEDED(mesh->GenerateAdjacency(kEpsilon, adjacencyData(adjacency)));
  };
  auto addAdjacency = [&] { prep.Add(adjacency->GetBufferPointer(), adjacency->GetBufferSize()); };
  D3DXWELDEPSILONS epsilons;
  std::fill_n(reinterpret_cast<float*>(&epsilons), sizeof epsilons / sizeof(float), kEpsilon);

  bool ok = timed(kAdjacency0, makeAdjacency);
  if (ok) addAdjacency();
  ok = ok && timed(kWeld, [&] {
         return SUCCEEDED(D3DXWeldVertices(mesh, 0, &epsilons, adjacencyData(adjacency), adjacencyData(adjacency),
                                           nullptr, nullptr));
       });
  if (ok) addAdjacency(), AddMesh(&prep, mesh);
  ok = ok && timed(kAdjacency1, makeAdjacency);
  if (ok) addAdjacency();
  ok = ok && timed(kOptimize, [&] {
         return SUCCEEDED(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacencyData(adjacency),
                                                adjacencyData(adjacency), nullptr, nullptr));
       });
  if (ok) addAdjacency(), AddMesh(&prep, mesh);
  ok = ok && timed(kAdjacency2, makeAdjacency);
  if (!ok) {
    SafeRelease(adjacency);
    mesh->Release();
    return false;
  }
  addAdjacency();

  bool valid = false;
  timed(kValid, [&] { return valid = SUCCEEDED(D3DXValidMesh(mesh, adjacencyData(adjacency), nullptr)); });
  ID3DXMesh* source = mesh;
  source->AddRef();
  ID3DXBuffer* sourceAdjacency = adjacency;
  sourceAdjacency->AddRef();
  if (!valid) {
    r->cleaned = true;
    timed(kClean, [&] {
      ID3DXBuffer* cleanedAdjacency = nullptr;
      ID3DXMesh* cleaned = nullptr;
      if (SUCCEEDED(D3DXCreateBuffer(adjacency->GetBufferSize(), &cleanedAdjacency)) &&
          SUCCEEDED(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacencyData(adjacency), &cleaned,
                                  adjacencyData(cleanedAdjacency), nullptr))) {
        source->Release();
        sourceAdjacency->Release();
        source = cleaned;
        sourceAdjacency = cleanedAdjacency;
        return true;
      }
      SafeRelease(cleanedAdjacency);
      return false;
    });
  }
  TimeEngine(source, r);

  ID3DXPMesh* pmesh = nullptr;
  HRESULT hr = S_OK;
  timed(kGenerate, [&] {
    hr = D3DXGeneratePMesh(source, adjacencyData(sourceAdjacency), nullptr, nullptr, kMinFaces, D3DXMESHSIMP_FACE,
                           &pmesh);
    source->Release();
    sourceAdjacency->Release();
    SafeRelease(adjacency);
    mesh->Release();  // the plain mesh goes once the progressive mesh exists
    return SUCCEEDED(hr);
  });
  if (FAILED(hr)) return false;
  timed(kOptimizeBase, [&] { return SUCCEEDED(pmesh->OptimizeBaseLOD(D3DXMESHOPT_VERTEXCACHE, nullptr)); });

  for (double s : r->step) r->total += s;
  r->minFaces = pmesh->GetMinFaces();
  r->prepDigest = prep.h;
  Digest pd;
  AddMesh(&pd, pmesh);
  pmesh->SetNumFaces(0);
  AddMesh(&pd, pmesh);
  r->pmeshDigest = pd.h;
  // ACMR of the full level as drawn.
  pmesh->SetNumFaces(pmesh->GetMaxFaces());
  {
    void* ix = nullptr;
    pmesh->LockIndexBuffer(D3DLOCK_READONLY, &ix);
    const size_t n = size_t(pmesh->GetNumFaces()) * 3;
    r->acmr = (pmesh->GetOptions() & D3DXMESH_32BIT) ? pm::Acmr(static_cast<const uint32_t*>(ix), n, pmesh->GetNumVertices())
                                                     : pm::Acmr(static_cast<const uint16_t*>(ix), n, pmesh->GetNumVertices());
    pmesh->UnlockIndexBuffer();
  }
  if (keep != nullptr) *keep = pmesh;
  else pmesh->Release();
  return true;
}

// The plain mesh's vertex-cache ACMR after weld and OptimizeInplace, for keeping the ordering honest.
double OptimizedAcmr(ID3DXMesh* original, IDirect3DDevice9* device) {
  ID3DXMesh* mesh = nullptr;
  if (FAILED(original->CloneMeshFVF(original->GetOptions(), original->GetFVF(), device, &mesh))) return 0;
  std::vector<DWORD> adjacency(size_t(mesh->GetNumFaces()) * 3);
  mesh->GenerateAdjacency(kEpsilon, adjacency.data());
  D3DXWELDEPSILONS epsilons;
  std::fill_n(reinterpret_cast<float*>(&epsilons), sizeof epsilons / sizeof(float), kEpsilon);
  D3DXWeldVertices(mesh, 0, &epsilons, adjacency.data(), adjacency.data(), nullptr, nullptr);
  mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(), nullptr, nullptr);
  void* ix = nullptr;
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &ix);
  const size_t n = size_t(mesh->GetNumFaces()) * 3;
  const double acmr = (mesh->GetOptions() & D3DXMESH_32BIT)
                          ? pm::Acmr(static_cast<const uint32_t*>(ix), n, mesh->GetNumVertices())
                          : pm::Acmr(static_cast<const uint16_t*>(ix), n, mesh->GetNumVertices());
  mesh->UnlockIndexBuffer();
  mesh->Release();
  return acmr;
}

double MeshoptSimplify(ID3DXMesh* mesh, size_t* resultFaces) {
  const DWORD faces = mesh->GetNumFaces();
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  void *v = nullptr, *ix = nullptr;
  mesh->LockVertexBuffer(D3DLOCK_READONLY, &v);
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &ix);
  std::vector<uint32_t> indices(size_t(faces) * 3);
  for (size_t i = 0; i < indices.size(); ++i) {
    indices[i] = wide ? static_cast<const uint32_t*>(ix)[i] : static_cast<const uint16_t*>(ix)[i];
  }
  std::vector<uint32_t> out(indices.size());
  const auto t0 = Clock::now();
  const size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), static_cast<const float*>(v),
                                    mesh->GetNumVertices(), mesh->GetNumBytesPerVertex(), 3 * kMinFaces, 1.0f, 0,
                                    nullptr);
  const double seconds = Seconds(t0, Clock::now());
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
  *resultFaces = n / 3;
  return seconds;
}

// The indices of a mesh as 32-bit numbers: faces [first, first + count).
std::vector<uint32_t> IndicesOf(ID3DXBaseMesh* mesh, DWORD first, DWORD count) {
  void* ix = nullptr;
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &ix);
  std::vector<uint32_t> out(size_t(count) * 3);
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t at = size_t(first) * 3 + i;
    out[i] = wide ? static_cast<const uint32_t*>(ix)[at] : static_cast<const uint16_t*>(ix)[at];
  }
  mesh->UnlockIndexBuffer();
  return out;
}

// The error of the prepared progressive mesh at 10 % and 1 % of the faces, beside meshopt_simplify's on
// the mesh as read, to the same face count, each measured with two sets of sample points. The vertex-cache
// order of the preparation reaches the collapse sequence only through ties, so a change to it is judged
// here, on the whole preparation, rather than on the engine fed the mesh as read.
void Quality(ID3DXMesh* original, IDirect3DDevice9* device) {
  RunResult r;
  ID3DXPMesh* pmesh = nullptr;
  if (!PrepareOnce(original, device, &r, &pmesh)) return;
  const DWORD faces = original->GetNumFaces();
  const std::vector<uint32_t> fullIndices = IndicesOf(original, 0, faces);
  void* fullVertices = nullptr;
  original->LockVertexBuffer(D3DLOCK_READONLY, &fullVertices);
  pm::TriangleSoup full;
  full.positions = static_cast<const float*>(fullVertices);
  full.stride = original->GetNumBytesPerVertex();
  full.vertexCount = original->GetNumVertices();
  full.indices = fullIndices.data();
  full.faceCount = faces;
  const double diagonal = pm::BoundingDiagonal(full);
  std::vector<uint32_t> peer(fullIndices.size());
  for (const double share : {0.10, 0.01}) {
    pmesh->SetNumFaces(DWORD(faces * share));
    std::vector<uint32_t> level;
    DWORD n = 0;
    pmesh->GetAttributeTable(nullptr, &n);
    std::vector<D3DXATTRIBUTERANGE> table(n);
    if (n) pmesh->GetAttributeTable(table.data(), &n);
    for (const D3DXATTRIBUTERANGE& range : table) {
      const std::vector<uint32_t> part = IndicesOf(pmesh, range.FaceStart, range.FaceCount);
      level.insert(level.end(), part.begin(), part.end());
    }
    void* levelVertices = nullptr;
    pmesh->LockVertexBuffer(D3DLOCK_READONLY, &levelVertices);
    pm::TriangleSoup ours = full;
    ours.positions = static_cast<const float*>(levelVertices);
    ours.stride = pmesh->GetNumBytesPerVertex();
    ours.vertexCount = pmesh->GetNumVertices();
    ours.indices = level.data();
    ours.faceCount = level.size() / 3;
    const size_t m = meshopt_simplify(peer.data(), fullIndices.data(), fullIndices.size(), full.positions,
                                      full.vertexCount, full.stride, level.size(), 1.0f, 0, nullptr);
    pm::TriangleSoup theirs = full;
    theirs.indices = peer.data();
    theirs.faceCount = m / 3;
    for (const uint64_t seed : {1u, 2u}) {
      const pm::SurfaceDistance e = pm::MeasureDistance(full, ours, 100000, seed);
      const pm::SurfaceDistance p = pm::MeasureDistance(full, theirs, 100000, seed);
      std::printf("quality %4.1f %% seed %u: ours %6zu faces RMS %.4f Hausdorff %.3f | meshopt %6zu faces RMS %.4f "
                  "Hausdorff %.3f\n",
                  100 * share, unsigned(seed), ours.faceCount, 100 * e.rms / diagonal, 100 * e.hausdorff / diagonal,
                  theirs.faceCount, 100 * p.rms / diagonal, 100 * p.hausdorff / diagonal);
    }
    pmesh->UnlockVertexBuffer();
  }
  original->UnlockVertexBuffer();
  pmesh->Release();
}

void ScaleToDiagonal(ID3DXMesh* mesh, float diagonal) {
  void* v = nullptr;
  if (FAILED(mesh->LockVertexBuffer(0, &v))) return;
  const UINT stride = mesh->GetNumBytesPerVertex();
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
    const float* p = reinterpret_cast<const float*>(static_cast<const BYTE*>(v) + size_t(i) * stride);
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  }
  double d = 0;
  for (int k = 0; k < 3; ++k) d += double(hi[k] - lo[k]) * (hi[k] - lo[k]);
  d = std::sqrt(d);
  for (DWORD i = 0; d > 0 && i < mesh->GetNumVertices(); ++i) {
    float* p = reinterpret_cast<float*>(static_cast<BYTE*>(v) + size_t(i) * stride);
    for (int k = 0; k < 3; ++k) p[k] = float(p[k] * (diagonal / d));
  }
  mesh->UnlockVertexBuffer();
}

struct Range {
  double lo = 1e300, hi = -1e300;
  void Add(double x) { lo = std::min(lo, x), hi = std::max(hi, x); }
};

void Run(const std::string& path, int runs, bool quality, IDirect3DDevice9* device) {
  ID3DXMesh* mesh = nullptr;
  if (FAILED(ImportMeshFile(path.c_str(), D3DXMESH_MANAGED, device, &mesh))) {
    std::printf("%s: cannot load\n", path.c_str());
    return;
  }
  ScaleToDiagonal(mesh, 100.0f);
  const DWORD faces = mesh->GetNumFaces();
  std::printf("\n== %s: %u faces, %u vertices\n", path.substr(path.rfind('/') + 1).c_str(), unsigned(faces),
              unsigned(mesh->GetNumVertices()));
  Range step[kStepCount], simplify, replay, total, meshopt, ratio, outside;
  RunResult last;
  size_t meshoptFaces = 0;
  bool same = true;
  for (int i = 0; i < runs; ++i) {
    // Alternate the order so neither side always runs on a warm machine.
    double m = 0;
    if (i % 2 == 0) m = MeshoptSimplify(mesh, &meshoptFaces);
    RunResult r;
    if (!PrepareOnce(mesh, device, &r)) {
      std::printf("preparation failed\n");
      mesh->Release();
      return;
    }
    if (i % 2 == 1) m = MeshoptSimplify(mesh, &meshoptFaces);
    if (i > 0) same &= r.prepDigest == last.prepDigest && r.pmeshDigest == last.pmeshDigest;
    last = r;
    for (int s = 0; s < kStepCount; ++s) step[s].Add(r.step[s]);
    simplify.Add(r.simplify);
    replay.Add(r.replay);
    // Within one run: every step but D3DXGeneratePMesh, and the replay layout of the engine's own run.
    outside.Add(r.total - r.step[kGenerate] + r.replay);
    total.Add(r.total);
    meshopt.Add(m);
    ratio.Add(r.total / m);
  }
  auto ms = [](const Range& r) {
    static char buffer[8][48];
    static int next = 0;
    char* b = buffer[next++ % 8];
    std::snprintf(b, 48, "%8.1f - %-8.1f", r.lo * 1e3, r.hi * 1e3);
    return b;
  };
  std::printf("step (ms, range over %d runs)\n", runs);
  for (int s = 0; s < kStepCount; ++s) {
    if (s == kClean && !last.cleaned) continue;
    std::printf("  %-14s %s\n", kStepNames[s], ms(step[s]));
    if (s == kGenerate) {
      std::printf("    simplify     %s\n", ms(simplify));
      std::printf("    replay       %s\n", ms(replay));
      // Best against best: on a shared machine the separately timed engine runs vary on their own.
      std::printf("    the rest     %8.1f (best generate less best simplify and replay)\n",
                  1e3 * std::max(0.0, step[s].lo - simplify.lo - replay.lo));
    }
  }
  std::printf("  %-14s %s  (%.2f - %.2f M faces/s)\n", "total", ms(total), faces / total.hi / 1e6, faces / total.lo / 1e6);
  std::printf("  outside engine %8.1f (best total less best simplify and replay)\n",
              1e3 * std::max(0.0, total.lo - simplify.lo - replay.lo));
  std::printf("  other steps    %s (each run: the steps but generate, plus the replay layout)\n", ms(outside));
  std::printf("meshopt_simplify to %zu faces: %s ms\n", meshoptFaces, ms(meshopt));
  std::printf("ratio total / meshopt: %.2f - %.2f   (MinFaces %u%s)\n", ratio.lo, ratio.hi, unsigned(last.minFaces),
              last.cleaned ? ", cleaned" : "");
  std::printf("ACMR (cache 16): plain mesh after optimize %.3f, progressive mesh full level %.3f\n",
              OptimizedAcmr(mesh, device), last.acmr);
  std::printf("digests: preparation %016llx  progressive mesh %016llx%s\n",
              static_cast<unsigned long long>(last.prepDigest), static_cast<unsigned long long>(last.pmeshDigest),
              same ? "" : "  (DIFFER BETWEEN RUNS)");
  if (quality) Quality(mesh, device);
  mesh->Release();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  int runs = 3;
  bool quality = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::string(argv[i]) == "--quality") quality = true;
    else files.push_back(argv[i]);
  }
  if (files.empty()) files = bench::RealMeshes();
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 1;
  pp.BackBufferHeight = 1;
  pp.Windowed = TRUE;
  RecordingDevice* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
  device->SetRecording(false);
  for (const std::string& f : files) Run(f, runs, quality, device);
  device->Release();
  return 0;
}
