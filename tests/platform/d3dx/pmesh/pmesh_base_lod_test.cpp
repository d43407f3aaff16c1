// OptimizeBaseLOD called away from full detail, as a caller may: the level stays where it was, every
// level keeps its faces, only the base faces move, and the device's copy of the indices stays in step
// with the mesh's own (the reordering uploads just the base ranges).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "platform/testing/device/recording_device.h"
#include "platform/testing/device/recording_resources.h"
#include "tests/platform/d3dx/pmesh/d3dx_test_mesh.h"
#include "tests/platform/d3dx/pmesh/test_meshes.h"

namespace {

using pm_test::ReadIndices;

// The active faces of the current level, each rotated to its lowest corner.
std::multiset<std::vector<uint32_t>> ActiveFaces(ID3DXPMesh* pmesh, bool wide) {
  const std::vector<uint32_t> ix = ReadIndices(pmesh, pmesh->GetMaxFaces() * 3, wide);
  DWORD size = 0;
  pmesh->GetAttributeTable(nullptr, &size);
  std::vector<D3DXATTRIBUTERANGE> table(size);
  pmesh->GetAttributeTable(table.data(), &size);
  std::multiset<std::vector<uint32_t>> faces;
  for (const D3DXATTRIBUTERANGE& r : table) {
    for (DWORD f = r.FaceStart; f < r.FaceStart + r.FaceCount; ++f) {
      std::vector<uint32_t> face(ix.begin() + f * 3, ix.begin() + f * 3 + 3);
      std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
      faces.insert(face);
    }
  }
  return faces;
}

TEST(PMeshBaseLod, OptimizingAtACoarserLevelKeepsTheLevelAndTheDeviceInStep) {
  for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)}) {
    SCOPED_TRACE(options);
    const bool wide = (options & D3DXMESH_32BIT) != 0;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 8;
    pp.Windowed = TRUE;
    RecordingDevice* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
    const pm_test::Mesh m = pm_test::Sphere(16, 20, 3);
    ID3DXMesh* mesh = pm_test::MakeD3dxMesh(m, options, device);
    ASSERT_NE(mesh, nullptr);
    ID3DXPMesh* pmesh = nullptr;
    ASSERT_EQ(D3DXGeneratePMesh(mesh, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh), S_OK);

    std::vector<DWORD> levels = {pmesh->GetMinFaces(), 200, 400, pmesh->GetMaxFaces()};
    std::vector<std::multiset<std::vector<uint32_t>>> before;
    for (DWORD n : levels) {
      pmesh->SetNumFaces(n);
      before.push_back(ActiveFaces(pmesh, wide));
    }
    ASSERT_EQ(pmesh->SetNumFaces(300), S_OK);
    const DWORD level = pmesh->GetNumFaces();
    const std::vector<uint32_t> full = [&] {
      pmesh->SetNumFaces(pmesh->GetMaxFaces());
      std::vector<uint32_t> ix = ReadIndices(pmesh, pmesh->GetMaxFaces() * 3, wide);
      pmesh->SetNumFaces(300);
      return ix;
    }();
    std::vector<DWORD> remap(pmesh->GetMaxFaces());
    ASSERT_EQ(pmesh->OptimizeBaseLOD(D3DXMESHOPT_VERTEXCACHE, remap.data()), S_OK);
    EXPECT_EQ(pmesh->GetNumFaces(), level);

    // Faces outside the base ranges keep their places; the full-detail buffer is the old one permuted.
    pmesh->SetNumFaces(pmesh->GetMaxFaces());
    const std::vector<uint32_t> after = ReadIndices(pmesh, pmesh->GetMaxFaces() * 3, wide);
    for (DWORD f = 0; f < remap.size(); ++f) {
      ASSERT_LT(remap[f], remap.size());
      for (int k = 0; k < 3; ++k) ASSERT_EQ(after[f * 3 + k], full[remap[f] * 3 + k]) << "face " << f;
    }
    for (size_t i = 0; i < levels.size(); ++i) {
      pmesh->SetNumFaces(levels[i]);
      EXPECT_EQ(ActiveFaces(pmesh, wide), before[i]) << "level " << levels[i];
      IDirect3DIndexBuffer9* ib = nullptr;
      ASSERT_EQ(pmesh->GetIndexBuffer(&ib), S_OK);
      auto* recording = static_cast<RecordingIndexBuffer*>(ib);
      const std::vector<uint32_t> cpu = ReadIndices(pmesh, pmesh->GetMaxFaces() * 3, wide);
      for (UINT k = 0; k < recording->IndexCount(); ++k) ASSERT_EQ(recording->IndexAt(k), cpu[k]) << "index " << k;
      ib->Release();
    }
    pmesh->Release();
    mesh->Release();
    EXPECT_EQ(device->LiveResourceCount(), 0u);
    device->Release();
  }
}

}  // namespace
