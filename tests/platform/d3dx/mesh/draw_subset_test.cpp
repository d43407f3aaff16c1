/*
 * Checks which device calls DrawSubset makes, by reading the log of a recording device. The
 * fixture builds an 8-face grid whose two ids alternate by quad, clears the log and opens a scene,
 * so a test starts with BeginScene as the one logged call. Faces are found through the attribute
 * table when there is one, and otherwise by scanning the ids for runs.
 */
#include <gmock/gmock.h>

#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {

using ::testing::ElementsAre;

class DrawSubsetTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    Grid grid = MakeGrid(2);
    // Quads 0 and 2 (faces 0-1, 4-5) have id 0, quads 1 and 3 id 1.
    mesh_ = MakeMesh(device_, grid.vertices, grid.indices, {0, 0, 1, 1, 0, 0, 1, 1});
    device_->ClearLog();
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
  }
  void TearDown() override {
    device_->EndScene();
    // The device holds the mesh's buffers while they are bound.
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    mesh_->Release();
    MeshTest::TearDown();
  }
  // Valid while the log still starts with the BeginScene from SetUp; after a ClearLog the erase
  // would take away a real call, so those tests ask for CallTexts by name.
  std::vector<std::string> Calls() {
    auto calls = device_->CallTexts();
    calls.erase(calls.begin());  // BeginScene
    return calls;
  }
  ID3DXMesh* mesh_ = nullptr;
};

TEST_F(DrawSubsetTest, WithoutATableEachRunIsOneDraw) {
  ASSERT_EQ(mesh_->DrawSubset(0), S_OK);
  // The arguments are type, base vertex, lowest vertex, vertex count, first index and face count.
  // Rows have 3 vertices, so faces 4-5 use vertices 3, 4, 6 and 7: lowest 3, a span of 5, first
  // index 4 * 3 = 12.
  EXPECT_THAT(Calls(),
              ElementsAre("SetFVF(0x112)", "SetStreamSource(0, vb1, 0, 32)", "SetIndices(ib1)",
                          "DrawIndexedPrimitive(4, 0, 0, 5, 0, 2)", "DrawIndexedPrimitive(4, 0, 3, 5, 12, 2)"));
  for (const RecordedCall& call : device_->Calls()) EXPECT_EQ(call.result, D3D_OK) << call.Text();
}

TEST_F(DrawSubsetTest, AnAbsentSubsetSetsNothing) {
  ASSERT_EQ(mesh_->DrawSubset(5), S_OK);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(DrawSubsetTest, AfterSortingEachSubsetIsOneDraw) {
  ASSERT_EQ(mesh_->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), S_OK);
  auto table = ReadAttributeTable(mesh_);
  ASSERT_EQ(table.size(), 2u);
  device_->ClearLog();
  for (DWORD id : {0u, 1u}) {
    ASSERT_EQ(mesh_->DrawSubset(id), S_OK);
    const RecordedDraw& draw = device_->Draws().back();
    EXPECT_EQ(draw.startIndex, table[id].FaceStart * 3);
    EXPECT_EQ(draw.primitiveCount, table[id].FaceCount);
    EXPECT_EQ(draw.minVertexIndex, table[id].VertexStart);
    EXPECT_EQ(draw.numVertices, table[id].VertexCount);
    EXPECT_EQ(draw.fvf, SceneFvf);
  }
  EXPECT_EQ(device_->CallTexts("DrawIndexedPrimitive").size(), 2u);
}

TEST_F(DrawSubsetTest, NeighbouringTableEntriesOfOneIdDrawTogether) {
  // The id buffer holds no 3, so these draws come from the table. The first two entries join:
  // faces 0-3, vertices 0-4 and 1-5 giving 0-5, a count of 6. The entry for id 4 separates the
  // last, which starts at index 6 * 3 = 18.
  const D3DXATTRIBUTERANGE table[] = {{3, 0, 2, 0, 5}, {3, 2, 2, 1, 5}, {4, 4, 2, 3, 5}, {3, 6, 2, 4, 5}};
  ASSERT_EQ(mesh_->SetAttributeTable(table, 4), S_OK);
  ASSERT_EQ(mesh_->DrawSubset(3), S_OK);
  EXPECT_THAT(device_->CallTexts("DrawIndexedPrimitive"),
              ElementsAre("DrawIndexedPrimitive(4, 0, 0, 6, 0, 4)", "DrawIndexedPrimitive(4, 0, 4, 5, 18, 2)"));
}

TEST_F(DrawSubsetTest, ChangedIdsAndIndicesAreDrawnAsTheyNowAre) {
  // Draws once before the change, so that anything kept from this draw would show as stale below.
  ASSERT_EQ(mesh_->DrawSubset(1), S_OK);
  DWORD* ids = nullptr;
  mesh_->LockAttributeBuffer(0, &ids);
  for (int f = 0; f < 8; ++f) ids[f] = 1;
  mesh_->UnlockAttributeBuffer();
  device_->ClearLog();
  ASSERT_EQ(mesh_->DrawSubset(1), S_OK);
  EXPECT_THAT(device_->CallTexts("DrawIndexedPrimitive"), ElementsAre("DrawIndexedPrimitive(4, 0, 0, 9, 0, 8)"));
}

TEST_F(DrawSubsetTest, DeviceFailuresAreReported) {
  // Subset 0 has two runs, so going on after the failure would log a second draw.
  device_->InjectFailure("DrawIndexedPrimitive", E_FAIL);
  EXPECT_EQ(mesh_->DrawSubset(0), E_FAIL);
  EXPECT_EQ(device_->CallTexts("DrawIndexedPrimitive").size(), 1u) << "drawing stops at the first failure";
}

}  // namespace

namespace {

TEST_F(MeshTest, ThirtyTwoBitMeshesDrawFromTheirOwnIndexFormat) {
  Grid grid = MakeGrid(3);
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices, {}, D3DXMESH_MANAGED | D3DXMESH_32BIT);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  ASSERT_EQ(mesh->DrawSubset(0), S_OK);
  device_->EndScene();
  ASSERT_EQ(device_->Draws().size(), 1u);
  D3DINDEXBUFFER_DESC desc;
  device_->Draws()[0].indices->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
  EXPECT_EQ(device_->Draws()[0].primitiveCount, 18u);
  EXPECT_EQ(device_->Draws()[0].numVertices, 16u);
  device_->SetStreamSource(0, nullptr, 0, 0);
  device_->SetIndices(nullptr);
  mesh->Release();
}

}  // namespace
