// D3DXGeneratePMesh and ID3DXPMesh on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/testing/device/recording_device.h"
#include "platform/testing/device/recording_resources.h"
#include "tests/platform/d3dx/pmesh/d3dx_test_mesh.h"
#include "tests/platform/d3dx/pmesh/test_meshes.h"

namespace {

using pm_test::kFvf;

// Each test builds a small mesh on a recording device, generates a progressive mesh from it, moves
// it between levels and compares the indices the mesh holds with those that reached the device's
// buffer. The fixture keeps the device and both meshes in members, so whatever a test leaves
// behind is released in TearDown, which then checks that no device resource survives. Tests that
// run once per index width release both meshes at the end of a pass, because the next pass
// overwrites the pointers. The comparisons rest on reading the full-detail length of the buffer at
// every level, while the attribute table tells which of those faces are active.
class PMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.Windowed = TRUE;
    device_ = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
    device_->BeginScene();  // draws are checked against the buffers only inside a scene
  }
  void TearDown() override {
    SafeRelease(pmesh_);
    SafeRelease(mesh_);
    // Unbinding has to come before the count below: a buffer still bound from a draw would be kept
    // alive by the device and be counted as a leak.
    device_->SetStreamSource(0, nullptr, 0, 0);  // the device holds what was last drawn
    device_->SetIndices(nullptr);
    EXPECT_EQ(device_->LiveResourceCount(), 0u) << "a buffer leaked";
    device_->Release();
  }

  ID3DXMesh* Make(const pm_test::Mesh& m, DWORD options = D3DXMESH_MANAGED) {
    return pm_test::MakeD3dxMesh(m, options, device_);
  }
  // The count is in indices, not faces, so callers pass faces times three. The result is 32 bits
  // wide for either index format, which lets one comparison serve both.
  std::vector<uint32_t> Indices(ID3DXBaseMesh* mesh, size_t count, bool wide) { return pm_test::ReadIndices(mesh, count, wide); }

  // The device's copy of the index buffer must match what the mesh holds.
  void ExpectDeviceMatches(bool wide) {
    // GetIndexBuffer hands out a reference, given back at the end; without that the leak check in
    // TearDown would fail.
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(pmesh_->GetIndexBuffer(&ib), S_OK);
    auto* recording = static_cast<RecordingIndexBuffer*>(ib);
    // The length comes from the maximum face count, not the current one, so the parts of the
    // buffer that are inactive at this level are compared too.
    const std::vector<uint32_t> cpu = Indices(pmesh_, pmesh_->GetMaxFaces() * 3, wide);
    for (UINT i = 0; i < recording->IndexCount(); ++i) ASSERT_EQ(recording->IndexAt(i), cpu[i]) << "index " << i;
    ib->Release();
  }

  RecordingDevice* device_ = nullptr;
  ID3DXMesh* mesh_ = nullptr;
  ID3DXPMesh* pmesh_ = nullptr;
};

TEST_F(PMeshTest, MinimumToMaximumRestoresTheOriginalFaces) {
  for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)}) {
    SCOPED_TRACE(options);
    const bool wide = options & D3DXMESH_32BIT;
    mesh_ = Make(pm_test::Sphere(12, 16), options);
    ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), S_OK);
    EXPECT_EQ(pmesh_->GetOptions() & D3DXMESH_32BIT, options & D3DXMESH_32BIT);
    EXPECT_EQ(pmesh_->GetFVF(), kFvf);
    EXPECT_EQ(pmesh_->GetMaxFaces(), mesh_->GetNumFaces());
    EXPECT_EQ(pmesh_->GetNumFaces(), pmesh_->GetMaxFaces());
    // The 50 asked for is a floor, so the minimum may not fall below it; up to ten faces above it
    // are accepted.
    EXPECT_GE(pmesh_->GetMinFaces(), 50u);
    EXPECT_LE(pmesh_->GetMinFaces(), 60u);
    // Taken before the first level change, while the mesh is still at full detail. The later
    // comparison is by position, so the way back must restore the order of faces and corners, not
    // just the set of faces.
    const std::vector<uint32_t> full = Indices(pmesh_, pmesh_->GetMaxFaces() * 3, wide);
    ASSERT_EQ(pmesh_->SetNumFaces(pmesh_->GetMinFaces()), S_OK);
    EXPECT_EQ(pmesh_->GetNumFaces(), pmesh_->GetMinFaces());
    EXPECT_EQ(pmesh_->GetNumVertices(), pmesh_->GetMinVertices());
    ExpectDeviceMatches(wide);
    ASSERT_EQ(pmesh_->SetNumFaces(pmesh_->GetMaxFaces()), S_OK);
    EXPECT_EQ(Indices(pmesh_, pmesh_->GetMaxFaces() * 3, wide), full);
    EXPECT_EQ(pmesh_->GetNumVertices(), pmesh_->GetMaxVertices());
    ExpectDeviceMatches(wide);
    SafeRelease(pmesh_);
    SafeRelease(mesh_);
  }
}

TEST_F(PMeshTest, SetNumFacesClampsAndUploadsOnlyWhenSomethingChanged) {
  mesh_ = Make(pm_test::Sphere(12, 16));
  ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), S_OK);
  IDirect3DIndexBuffer9* ib = nullptr;
  pmesh_->GetIndexBuffer(&ib);
  auto* recording = static_cast<RecordingIndexBuffer*>(ib);
  // The first two requests lie below the minimum and the last two above the maximum. 0xFFFFFFFF
  // also catches a signed conversion, which would turn it into -1 and clamp it to the wrong end.
  const struct {
    DWORD request;
    bool toMin, toMax;
  } cases[] = {{0, true, false}, {1, true, false}, {100000, false, true}, {0xFFFFFFFFu, false, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(pmesh_->SetNumFaces(c.request), S_OK);
    if (c.toMin) {
      EXPECT_EQ(pmesh_->GetNumFaces(), pmesh_->GetMinFaces()) << c.request;
    }
    if (c.toMax) {
      EXPECT_EQ(pmesh_->GetNumFaces(), pmesh_->GetMaxFaces()) << c.request;
    }
    // Read after the first request has settled the level, so only uploads of the repeated request
    // could raise it. An upload ends in an Unlock, which is why unlocks are what is counted.
    const UINT unlocks = recording->UnlockCount();
    ASSERT_EQ(pmesh_->SetNumFaces(c.request), S_OK);
    EXPECT_EQ(recording->UnlockCount(), unlocks) << "the same level again uploads nothing";
  }
  ib->Release();
}

// The device buffer is filled with a value no index takes before each change, so what the change sent
// is exactly what is no longer that value. A change of a few collapses sends its changed indices and the
// gaps between them short enough to go along (2 KB: 1024 16-bit indices), in a few uploads; a large one
// sends the one span from its first changed index to its last.
TEST_F(PMeshTest, ALevelChangeUploadsTheIndicesItChangedInAFewRanges) {
  mesh_ = Make(pm_test::Sphere(60, 80));
  ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), S_OK);
  IDirect3DIndexBuffer9* ib = nullptr;
  pmesh_->GetIndexBuffer(&ib);
  auto* recording = static_cast<RecordingIndexBuffer*>(ib);
  const DWORD max = pmesh_->GetMaxFaces();
  // Each step starts where the one before it ended: max - 2 to max - 10 is eight faces and 3000 to
  // 2998 is two, while 2998 to 60 is a large coarsening. The last two steps go up, so refinement
  // is covered as well.
  const struct {
    DWORD faces;
    bool small;  // a few collapses; the others write more corners than get ranges of their own
  } steps[] = {{max - 2, true}, {max - 10, true}, {3000, false}, {2998, true}, {60, false}, {400, false}, {max, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.faces);
    const std::vector<uint32_t> before = Indices(pmesh_, max * 3, false);
    void* data = nullptr;
    ASSERT_EQ(recording->Lock(0, 0, &data, 0), S_OK);
    std::memset(data, 0xFF, recording->Size());
    recording->Unlock();
    // Counted after the fill above, whose own Unlock would otherwise pass for an upload.
    const UINT unlocks = recording->UnlockCount();
    ASSERT_EQ(pmesh_->SetNumFaces(step.faces), S_OK);
    const UINT uploads = recording->UnlockCount() - unlocks;
    const std::vector<uint32_t> after = Indices(pmesh_, max * 3, false);
    // The start values make the first changed index set both ends of the span. With no change at
    // all the span would be meaningless, hence the check on changed before it is used.
    size_t first = after.size(), last = 0, changed = 0, sent = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      const bool wasSent = recording->IndexAt(UINT(i)) != 0xFFFF;
      if (wasSent) {
        ++sent;
        // Unchanged indices that travel along in a gap are checked as well: they must arrive with
        // the mesh's current value.
        ASSERT_EQ(recording->IndexAt(UINT(i)), after[i]) << "index " << i;
      }
      if (before[i] != after[i]) {
        ASSERT_TRUE(wasSent) << "changed index " << i << " was not sent";
        first = std::min(first, i);
        last = i;
        ++changed;
      }
    }
    ASSERT_GT(changed, 0u) << "the level changed";
    EXPECT_GE(uploads, 1u);
    EXPECT_LE(uploads, 16u);
    if (step.small) {
      EXPECT_LT(sent, last - first + 1) << "a small change sends less than its span";
      // Splitting the changed indices over the uploads leaves at most changed - uploads gaps
      // inside ranges, each at most 1024 long. With 6 changed indices in 2 uploads that is 4 gaps,
      // so no more than 6 + 4096 = 4102 indices. At 16 uploads, the most allowed above, this bound
      // is not applied.
      if (uploads < 16) {
        EXPECT_LE(sent, changed + 1024 * (changed - uploads)) << "only short gaps are sent";
      }
    } else {
      // Confirms that the step really is past the limit for separate ranges, since the single
      // upload expected next depends on it.
      ASSERT_GT(changed, pm::Replay::kRangeCorners);
      EXPECT_EQ(uploads, 1u);
      // Lock offsets and sizes are in bytes and these indices are 16-bit, hence the factor 2:
      // changes from index 300 to 899 mean offset 600 and size 1200.
      EXPECT_EQ(recording->LastLockOffset(), first * 2);
      EXPECT_EQ(recording->LastLockSize(), (last - first + 1) * 2);
    }
    // Back to the whole buffer for the next step.
    ASSERT_EQ(recording->Lock(0, 0, &data, 0), S_OK);
    for (size_t i = 0; i < after.size(); ++i) static_cast<uint16_t*>(data)[i] = uint16_t(after[i]);
    recording->Unlock();
  }
  ib->Release();
}

// Every level, one collapse or split at a time and then in larger steps, by faces and by vertices, leaves
// the device buffer equal to the mesh's own copy, in 16 and in 32 bits. The sphere is large enough for
// single steps to be sent in several ranges.
TEST_F(PMeshTest, EveryLevelLeavesTheDeviceBufferEqualToTheMesh) {
  for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)}) {
    SCOPED_TRACE(options);
    const bool wide = options & D3DXMESH_32BIT;
    mesh_ = Make(pm_test::Sphere(28, 32, 2), options);
    ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), S_OK);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(pmesh_->GetIndexBuffer(&ib), S_OK);
    auto* recording = static_cast<RecordingIndexBuffer*>(ib);
    std::vector<uint32_t> device(pmesh_->GetMaxFaces() * 3);
    bool severalRanges = false;
    // Moves by d faces (or vertices) from the current count, further until the level changes.
    auto move = [&](bool byVertices, int d) {
      const DWORD from = byVertices ? pmesh_->GetNumVertices() : pmesh_->GetNumFaces(), faces = pmesh_->GetNumFaces();
      // A request can fall between two levels and move nothing, so it is widened by one until the
      // face count differs. From 500 faces with d = -1 the requests are 499, 498 and so on, always
      // measured from the starting count.
      for (int k = d; pmesh_->GetNumFaces() == faces; k += d > 0 ? 1 : -1) {
        ASSERT_LT(std::abs(k), 1000) << "no request moves the mesh";
        const UINT unlocks = recording->UnlockCount();
        // The sum is done in signed arithmetic and stopped at zero: 60 vertices with a stride of
        // -61 gives -1, which as a DWORD would ask for the largest level instead of the smallest.
        ASSERT_EQ(byVertices ? pmesh_->SetNumVertices(DWORD(std::max(0, int(from) + k))) : pmesh_->SetNumFaces(DWORD(std::max(0, int(from) + k))), S_OK);
        severalRanges |= recording->UnlockCount() - unlocks > 1;
      }
      for (size_t i = 0; i < device.size(); ++i) device[i] = recording->IndexAt(UINT(i));
      ASSERT_TRUE(device == Indices(pmesh_, device.size(), wide)) << "at " << pmesh_->GetNumFaces() << " faces";
    };
    for (bool byVertices : {false, true}) {
      for (int stride : {1, 61}) {
        // A failed ASSERT inside the lambda only leaves the lambda, so the wrapper is needed to
        // end the test; otherwise a move that fails without changing the level would repeat
        // forever. Going down and then up again leaves full detail for the next combination.
        SCOPED_TRACE(testing::Message() << (byVertices ? "vertices" : "faces") << " by " << stride);
        while (pmesh_->GetNumFaces() > pmesh_->GetMinFaces()) ASSERT_NO_FATAL_FAILURE(move(byVertices, -stride));
        while (pmesh_->GetNumFaces() < pmesh_->GetMaxFaces()) ASSERT_NO_FATAL_FAILURE(move(byVertices, stride));
      }
    }
    // Guards the test itself: if every step fitted in one range, the comparisons above would say
    // nothing about split uploads.
    EXPECT_TRUE(severalRanges) << "some step was sent in more than one range";
    ib->Release();
    SafeRelease(pmesh_);
    SafeRelease(mesh_);
  }
}

TEST_F(PMeshTest, EachSubsetDrawsOnlyItsOwnActiveFaces) {
  const pm_test::Mesh m = pm_test::Sphere(12, 16, 3);
  mesh_ = Make(m);
  ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), S_OK);
  // The final 0 is clamped, so it stands for the minimum level.
  for (DWORD faces : {pmesh_->GetMaxFaces(), 250u, 120u, 0u}) {
    pmesh_->SetNumFaces(faces);
    DWORD size = 0;
    ASSERT_EQ(pmesh_->GetAttributeTable(nullptr, &size), S_OK);
    // The table keeps an entry for each of the three ids at every level tested, even if a range
    // were to become empty; the draw check below allows for that case.
    ASSERT_EQ(size, 3u);
    std::vector<D3DXATTRIBUTERANGE> table(size);
    pmesh_->GetAttributeTable(table.data(), &size);
    DWORD total = 0;
    for (DWORD s = 0; s < size; ++s) {
      EXPECT_EQ(table[s].AttribId, s);
      total += table[s].FaceCount;
      device_->ClearLog();
      ASSERT_EQ(pmesh_->DrawSubset(s), S_OK);
      ASSERT_EQ(device_->Draws().size(), table[s].FaceCount ? 1u : 0u);
      if (table[s].FaceCount) {
        const RecordedDraw& d = device_->Draws()[0];
        EXPECT_EQ(d.startIndex, table[s].FaceStart * 3);
        EXPECT_EQ(d.primitiveCount, table[s].FaceCount);
        // The draw must name the vertex count of the current level, not that of full detail.
        EXPECT_EQ(d.numVertices, pmesh_->GetNumVertices());
      }
    }
    EXPECT_EQ(total, pmesh_->GetNumFaces());
    // A plain copy of this level keeps the ids.
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(pmesh_->CloneMeshFVF(D3DXMESH_MANAGED, kFvf, device_, &clone), S_OK);
    EXPECT_EQ(clone->GetNumFaces(), pmesh_->GetNumFaces());
    DWORD* ids = nullptr;
    clone->LockAttributeBuffer(D3DLOCK_READONLY, &ids);
    // f runs on across the subsets, because the clone packs the active faces together in id order.
    // Counts of 40, 50 and 30 would give id 0 to faces 0-39, id 1 to 40-89 and id 2 to 90-119.
    DWORD f = 0;
    for (DWORD s = 0; s < size; ++s) {
      for (DWORD k = 0; k < table[s].FaceCount; ++k) ASSERT_EQ(ids[f++], s);
    }
    clone->UnlockAttributeBuffer();
    clone->Release();
  }
  device_->ClearLog();
  EXPECT_EQ(pmesh_->DrawSubset(7), S_OK);
  EXPECT_TRUE(device_->Draws().empty()) << "an id without faces draws nothing";
}

TEST_F(PMeshTest, AMeshThatCannotReachTheMinimumReportsWhatItReached) {
  mesh_ = Make(pm_test::Cube());
  // The minimum of 50 is already more than the cube's 12 faces, so there is nothing to collapse
  // and generation still succeeds, with minimum and maximum equal.
  ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), S_OK);
  EXPECT_EQ(pmesh_->GetMinFaces(), 12u);
  EXPECT_EQ(pmesh_->GetMaxFaces(), 12u);
  EXPECT_EQ(pmesh_->SetNumFaces(3), S_OK);
  EXPECT_EQ(pmesh_->GetNumFaces(), 12u);
}

TEST_F(PMeshTest, VertexLimitAndSetNumVertices) {
  mesh_ = Make(pm_test::Sphere(12, 16));
  // With the vertex flag the 60 limits vertices rather than faces.
  ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 60, D3DXMESHSIMP_VERTEX, &pmesh_), S_OK);
  EXPECT_GE(pmesh_->GetMinVertices(), 60u);
  ASSERT_EQ(pmesh_->SetNumVertices(100), S_OK);
  // A vertex request is an upper bound: if no level has exactly 100 vertices, the result must be
  // below it.
  EXPECT_LE(pmesh_->GetNumVertices(), 100u);
  ASSERT_EQ(pmesh_->SetNumVertices(0), S_OK);
  EXPECT_EQ(pmesh_->GetNumVertices(), pmesh_->GetMinVertices());
}

TEST_F(PMeshTest, OptimizeBaseLodKeepsTheLevelsAndReportsAPermutation) {
  mesh_ = Make(pm_test::Sphere(16, 20, 2));
  ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), S_OK);
  auto facesAt = [&](DWORD n) {
    pmesh_->SetNumFaces(n);
    std::multiset<std::vector<uint32_t>> faces;
    const std::vector<uint32_t> ix = Indices(pmesh_, pmesh_->GetMaxFaces() * 3, false);
    // Goes in as the capacity of the table and comes back as the number of entries filled.
    DWORD size = 8;
    D3DXATTRIBUTERANGE table[8];
    pmesh_->GetAttributeTable(table, &size);
    for (DWORD s = 0; s < size; ++s) {
      for (DWORD f = table[s].FaceStart; f < table[s].FaceStart + table[s].FaceCount; ++f) {
        std::vector<uint32_t> face(ix.begin() + f * 3, ix.begin() + f * 3 + 3);
        // Turning the lowest corner to the front makes rotations of a face equal but keeps its
        // winding: (7,2,5) becomes (2,5,7), while the mirrored (7,5,2) becomes (2,7,5). The
        // multiset then ignores face order but still counts duplicates.
        std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
        faces.insert(face);
      }
    }
    return faces;
  };
  // These run from left to right and end at full detail, which the face count check after the
  // optimization relies on.
  const auto minBefore = facesAt(0), midBefore = facesAt(300), maxBefore = facesAt(100000);
  std::vector<DWORD> remap(pmesh_->GetMaxFaces());
  ASSERT_EQ(pmesh_->OptimizeBaseLOD(D3DXMESHOPT_VERTEXCACHE, remap.data()), S_OK);
  EXPECT_EQ(pmesh_->GetNumFaces(), pmesh_->GetMaxFaces());
  // Sorted, the remap must read 0, 1, 2 and so on, which proves that no face was dropped or used
  // twice.
  std::vector<DWORD> sorted = remap;
  std::sort(sorted.begin(), sorted.end());
  for (DWORD i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);
  EXPECT_EQ(facesAt(0), minBefore);
  EXPECT_EQ(facesAt(300), midBefore);
  EXPECT_EQ(facesAt(100000), maxBefore);
  ExpectDeviceMatches(false);
}

TEST_F(PMeshTest, BadArgumentsAndBadMeshesAreRefused) {
  mesh_ = Make(pm_test::Sphere(6, 8));
  EXPECT_EQ(D3DXGeneratePMesh(nullptr, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, nullptr), D3DERR_INVALIDCALL);
  // Exactly one of the two simplification flags is accepted: 0 has neither, 3 has both and 4 is no
  // such flag.
  for (DWORD options : {0u, 3u, 4u}) {
    EXPECT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, options, &pmesh_), D3DERR_INVALIDCALL) << options;
    EXPECT_EQ(pmesh_, nullptr);
  }
  void* ix = nullptr;
  mesh_->LockIndexBuffer(0, &ix);
  // Index 4 is a corner of the second face, and 999 lies beyond the vertices of this small sphere.
  // The arguments themselves are valid, so the error is the one for a bad mesh.
  static_cast<uint16_t*>(ix)[4] = 999;
  mesh_->UnlockIndexBuffer();
  EXPECT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), D3DXERR_INVALIDMESH);
  EXPECT_EQ(pmesh_, nullptr);
}

TEST_F(PMeshTest, MoreAttributeIdsThanTheReplayCanNameAreRefused) {
  pm_test::Mesh m;
  m.vertices = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}};
  // This makes 65537 faces with ids 0 to 65536, the last of which no longer fits in 16 bits. They
  // all share three vertices, so the ids are what grows large, not the vertex count.
  for (uint32_t f = 0; f < 0x10001; ++f) {
    m.indices.insert(m.indices.end(), {0, 1, 2});
    m.attributes.push_back(f);
  }
  mesh_ = Make(m);
  EXPECT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh_), D3DXERR_INVALIDMESH);
  EXPECT_EQ(pmesh_, nullptr);
}

TEST_F(PMeshTest, AZeroVertexWeightPinsTheVertex) {
  const pm_test::Mesh m = pm_test::Grid(6);
  mesh_ = Make(m);
  std::vector<float> weights(m.vertices.size(), 1.0f);
  weights[24] = 0;
  // A minimum of 0 lets simplification go as far as it can, so the zero weight is what has to hold
  // the vertex.
  ASSERT_EQ(D3DXGeneratePMesh(mesh_, nullptr, nullptr, weights.data(), 0, D3DXMESHSIMP_FACE, &pmesh_), S_OK);
  pmesh_->SetNumFaces(0);
  void* v = nullptr;
  pmesh_->LockVertexBuffer(D3DLOCK_READONLY, &v);
  bool present = false;
  const auto* vertices = static_cast<const pm_test::Vertex*>(v);
  // Searched by position because the vertex may have a different index in the progressive mesh,
  // and only within the current level's vertices, since one beyond them is no longer in use.
  for (DWORD i = 0; i < pmesh_->GetNumVertices(); ++i) {
    present |= vertices[i].x == m.vertices[24].x && vertices[i].z == m.vertices[24].z;
  }
  pmesh_->UnlockVertexBuffer();
  EXPECT_TRUE(present);
}

}  // namespace
