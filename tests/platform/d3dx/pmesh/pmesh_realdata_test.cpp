// Progressive meshes of textured .x files from the shared real data: at every level the indices stay in
// the active vertex prefix, no directed edge is used more often than at full detail, and no crack opens
// (the number of edges without a twin never exceeds the full mesh's, so seams stay closed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "platform/testing/device/recording_device.h"

namespace {

std::string SharedDir() {
  const char* env = std::getenv("LOD_SHARED_DIR");
  return env ? env : std::string(LOD_SOURCE_DIR_FALLBACK) + "/../shared";
}

struct LevelShape {
  size_t openEdges = 0;
  size_t repeatedEdges = 0;  // uses of a directed edge beyond the first: two-sided sheets, fans of sheets
  bool inPrefix = true;
};

LevelShape Shape(ID3DXPMesh* pmesh) {
  LevelShape shape;
  void* v = nullptr;
  pmesh->LockVertexBuffer(D3DLOCK_READONLY, &v);
  void* ix = nullptr;
  pmesh->LockIndexBuffer(D3DLOCK_READONLY, &ix);
  const UINT stride = pmesh->GetNumBytesPerVertex();
  const bool wide = pmesh->GetOptions() & D3DXMESH_32BIT;
  std::map<std::tuple<float, float, float>, uint32_t> ids;
  auto position = [&](uint32_t i) {
    const float* p = reinterpret_cast<const float*>(static_cast<const BYTE*>(v) + size_t(i) * stride);
    return ids.emplace(std::make_tuple(p[0], p[1], p[2]), uint32_t(ids.size())).first->second;
  };
  DWORD n = 0;
  pmesh->GetAttributeTable(nullptr, &n);
  std::vector<D3DXATTRIBUTERANGE> table(n);
  pmesh->GetAttributeTable(table.data(), &n);
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (const D3DXATTRIBUTERANGE& r : table) {
    for (DWORD f = r.FaceStart; f < r.FaceStart + r.FaceCount; ++f) {
      uint32_t p[3];
      for (int k = 0; k < 3; ++k) {
        const uint32_t i = wide ? static_cast<const uint32_t*>(ix)[f * 3 + k] : static_cast<const uint16_t*>(ix)[f * 3 + k];
        shape.inPrefix &= i < pmesh->GetNumVertices();
        p[k] = position(i);
      }
      if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) continue;  // the file's own degenerate faces
      for (int k = 0; k < 3; ++k) ++edges[{p[k], p[(k + 1) % 3]}];
    }
  }
  for (const auto& [e, count] : edges) {
    shape.repeatedEdges += count - 1;
    if (!edges.count({e.second, e.first})) ++shape.openEdges;
  }
  pmesh->UnlockIndexBuffer();
  pmesh->UnlockVertexBuffer();
  return shape;
}

TEST(PMeshRealData, TexturedXMeshesStayClosedAtEveryLevel) {
  // Each must reach 5 % of its faces, or the requested 50 where that is more. ROOM.X and hall.x have
  // two-sided sheets, edges of three and four faces, and junctions of borders and material boundaries;
  // mak_robotic.x and ninja.X have many small closed parts that end as tetrahedra and must fold away.
  const char* files[] = {"x/assimp/test/models/X/BCN_Epileptic.X",
                         "x/Dark-Basic-Pro/Install/Help/examples/basic3d/models/ninja.X",
                         "x/blitz3d/_release/samples/si/fps/interior.X",
                         "x/Dark-Basic-Pro/Install/Help/examples/light/world/ROOM.X",
                         "x/Dark-Basic-Pro/Dark Basic Public Shared/Official Plugins/3D Cloth & Particles/Install/Examples/Hall/Media/hall.x",
                         "x/blitz3d/_release/samples/mak/anim/makbot/mak_robotic.x"};
  int tested = 0;
  for (const char* name : files) {
    const std::string path = SharedDir() + "/realdata/" + name;
    if (FILE* f = std::fopen(path.c_str(), "rb")) std::fclose(f);
    else continue;
    SCOPED_TRACE(name);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 1;
    pp.Windowed = TRUE;
    RecordingDevice* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
    device->SetRecording(false);
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_MANAGED, device, nullptr, nullptr, nullptr, nullptr, &mesh), S_OK);
    ID3DXPMesh* pmesh = nullptr;
    ASSERT_EQ(D3DXGeneratePMesh(mesh, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh), S_OK);
    const LevelShape full = Shape(pmesh);
    const DWORD maxFaces = pmesh->GetMaxFaces(), minFaces = pmesh->GetMinFaces();
    EXPECT_LE(minFaces, std::max<double>(50, 0.05 * maxFaces)) << "the textured mesh simplifies";
    // In steps down to 400 faces, then every level, where the coarse levels bend borders and sheets.
    const DWORD step = std::max<DWORD>(1, (maxFaces - minFaces) / 60);
    for (DWORD n = maxFaces;; n = n > minFaces + step && n > 400 ? n - step : n - 1) {
      pmesh->SetNumFaces(n);
      const LevelShape s = Shape(pmesh);
      ASSERT_TRUE(s.inPrefix) << "at " << pmesh->GetNumFaces();
      ASSERT_LE(s.repeatedEdges, full.repeatedEdges) << "less manifold at " << pmesh->GetNumFaces();
      ASSERT_LE(s.openEdges, full.openEdges) << "a crack at " << pmesh->GetNumFaces() << " faces";
      if (pmesh->GetNumFaces() <= minFaces) break;
      n = pmesh->GetNumFaces();
    }
    pmesh->Release();
    mesh->Release();
    device->Release();
    ++tested;
  }
  if (tested == 0) GTEST_SKIP() << "no shared real data";
}

}  // namespace
