// Running out of memory anywhere inside a mesh operation, on the calling thread or a helper, comes back
// as E_OUTOFMEMORY (or a success, when the failed allocation had a way round it), never as an exception
// out of the call. The mesh is large enough for the passes that split into blocks to use helpers. This
// executable replaces operator new so that every allocation after the nth fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/d3dx/mesh/parallel.h"
#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "tests/platform/d3dx/mesh/mesh_fixtures.h"

namespace {
// Allocations left before they fail; negative: none fail.
std::atomic<long> allocationsLeft{-1};
}  // namespace

void* operator new(std::size_t size) {
  if (allocationsLeft.load(std::memory_order_relaxed) >= 0 && allocationsLeft.fetch_sub(1) <= 0) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// GCC takes the free() below for a mismatch with the operator new it inlines into callers; the two
// replacements are a pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// Output arrays for an operation, made before allocations may fail.
struct Outputs {
  std::vector<DWORD> adjacency, faceRemap;
};
using Operation = std::function<HRESULT(ID3DXMesh*, const std::vector<DWORD>&, Outputs&)>;

// What a call made with only n allocations left did: its answer, whether an exception left it, and whether
// an allocation failed at all (the limit was used up).
struct Attempt {
  HRESULT hr = E_FAIL;
  bool threw = false;
  bool failed = false;
};
Attempt WithAllocationsLeft(long n, const std::function<HRESULT()>& call) {
  Attempt attempt;
  allocationsLeft = n;
  try {
    attempt.hr = call();
  } catch (...) {
    attempt.threw = true;
  }
  attempt.failed = allocationsLeft.exchange(-1) < 0;
  return attempt;
}

// Runs operation on a fresh mesh with every allocation after the first n failing, for each n up to the
// first run without a failure (every n at first, then steps of an eighth), and checks every answer.
void EveryFailurePoint(RecordingDevice* device, const std::string& name, const Operation& operation) {
  const Grid grid = MakeGrid(130);  // 33,800 faces: every pass over faces splits into blocks
  for (long n = 0;; n += n < 64 ? 1 : n / 8) {
    ID3DXMesh* mesh = MakeMesh(device, grid.vertices, grid.indices, {}, D3DXMESH_MANAGED | D3DXMESH_32BIT);
    ASSERT_NE(mesh, nullptr);
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), S_OK);
    // A copy without the adjacency the mesh keeps, so that it is worked out again under the limit.
    ID3DXMesh* fresh = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_32BIT, mesh->GetFVF(), device, &fresh), S_OK);
    mesh->Release();
    Outputs outputs{std::vector<DWORD>(adjacency.size()), std::vector<DWORD>(fresh->GetNumFaces())};
    const auto [hr, threw, failed] = WithAllocationsLeft(n, [&] { return operation(fresh, adjacency, outputs); });
    fresh->Release();
    ASSERT_EQ(device->LiveResourceCount(), 0u) << name << " after " << n << " allocations left a buffer";
    ASSERT_FALSE(threw) << name << ": an exception left the call after " << n << " allocations";
    if (!failed) {
      EXPECT_EQ(hr, S_OK) << name << " without a failed allocation";
      return;
    }
    ASSERT_TRUE(hr == E_OUTOFMEMORY || hr == S_OK) << name << " after " << n << " allocations: " << std::hex << hr;
  }
}

// Defined first, so that it runs before anything else starts the helper threads: running out of memory
// while they start leaves later calls able to start them, not on one thread for good.
TEST(MeshThreadsOutOfMemory, HelpersStartLaterWhenMemoryRanOutAsTheyStarted) {
  if (mesh_parallel::ThreadLimit() < 4) GTEST_SKIP() << "too few cores to tell";
  for (long n = 0; n < 24; ++n) {
    allocationsLeft = n;
    try {
      mesh_parallel::ForEach(4, [](std::size_t, std::size_t) {});
    } catch (const std::bad_alloc&) {
    }
    allocationsLeft = -1;
  }
  std::mutex mutex;
  std::set<std::thread::id> threads;
  mesh_parallel::ForEach(16, [&](std::size_t, std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
  });
  // Pieces long enough for every helper to wake; one or two threads is what a pool stuck short shows.
  EXPECT_GE(threads.size(), 3u);
}

// A mesh of over 2^20 corners, where even the short passes use helpers, with the first few allocations
// failing: the checks every operation makes before its own work must not throw either.
TEST_F(MeshTest, OperationsOnALargeMeshAnswerOutOfMemoryFromTheirFirstAllocation) {
  const Grid grid = MakeGrid(420);
  ASSERT_GE(grid.indices.size(), std::size_t{1} << 20);
  ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices, {}, D3DXMESH_MANAGED | D3DXMESH_32BIT);
  ASSERT_NE(mesh, nullptr);
  Outputs out{std::vector<DWORD>(grid.indices.size()), std::vector<DWORD>(grid.indices.size() / 3)};
  ASSERT_EQ(mesh->GenerateAdjacency(0.0f, out.adjacency.data()), S_OK);
  const std::vector<DWORD> adjacency = out.adjacency;
  const std::pair<const char*, Operation> operations[] = {
      {"GenerateAdjacency", [](ID3DXMesh* m, const std::vector<DWORD>&, Outputs& o) {
         return m->GenerateAdjacency(1e-6f, o.adjacency.data());
       }},
      {"D3DXValidMesh", [](ID3DXMesh* m, const std::vector<DWORD>& a, Outputs&) { return D3DXValidMesh(m, a.data(), nullptr); }},
      {"D3DXWeldVertices", [](ID3DXMesh* m, const std::vector<DWORD>& a, Outputs& o) {
         return D3DXWeldVertices(m, 0, nullptr, a.data(), o.adjacency.data(), nullptr, nullptr);
       }},
      {"OptimizeInplace", [](ID3DXMesh* m, const std::vector<DWORD>& a, Outputs& o) {
         return m->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, a.data(), o.adjacency.data(),
                                   o.faceRemap.data(), nullptr);
       }},
  };
  for (const auto& [name, operation] : operations) {
    for (long n : {0L, 1L, 2L, 3L, 5L}) {
      // Captured by name: clang before 16 cannot capture a structured binding.
      const auto [hr, threw, failed] =
          WithAllocationsLeft(n, [&, &call = operation] { return call(mesh, adjacency, out); });
      EXPECT_FALSE(threw) << name << ": an exception left the call after " << n << " allocations";
      EXPECT_TRUE(failed ? hr == E_OUTOFMEMORY || hr == S_OK : hr == S_OK) << name << " " << n << " " << std::hex << hr;
    }
  }
  mesh->Release();
}

TEST_F(MeshTest, EveryOperationAnswersOutOfMemoryWhereverItRunsOut) {
  // The helper threads start once; their start is not what is under test.
  {
    const Grid grid = MakeGrid(130);
    ID3DXMesh* mesh = MakeMesh(device_, grid.vertices, grid.indices, {}, D3DXMESH_MANAGED | D3DXMESH_32BIT);
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), S_OK);
    mesh->Release();
  }
  EveryFailurePoint(device_, "GenerateAdjacency", [](ID3DXMesh* mesh, const std::vector<DWORD>&, Outputs& out) {
    return mesh->GenerateAdjacency(1e-6f, out.adjacency.data());
  });
  EveryFailurePoint(device_, "D3DXValidMesh", [](ID3DXMesh* mesh, const std::vector<DWORD>& adjacency, Outputs&) {
    return D3DXValidMesh(mesh, adjacency.data(), nullptr);
  });
  EveryFailurePoint(device_, "D3DXWeldVertices", [](ID3DXMesh* mesh, const std::vector<DWORD>& adjacency, Outputs& out) {
    return D3DXWeldVertices(mesh, 0, nullptr, adjacency.data(), out.adjacency.data(), nullptr, nullptr);
  });
  EveryFailurePoint(device_, "OptimizeInplace", [](ID3DXMesh* mesh, const std::vector<DWORD>& adjacency, Outputs& out) {
    return mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE, adjacency.data(),
                                 out.adjacency.data(), out.faceRemap.data(), nullptr);
  });
  EveryFailurePoint(device_, "D3DXGeneratePMesh", [](ID3DXMesh* mesh, const std::vector<DWORD>& adjacency, Outputs&) {
    ID3DXPMesh* pmesh = nullptr;
    const HRESULT hr = D3DXGeneratePMesh(mesh, adjacency.data(), nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh);
    if (pmesh != nullptr) pmesh->Release();
    return hr;
  });
}

}  // namespace
