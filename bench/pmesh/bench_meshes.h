#pragma once
// What the progressive-mesh benches share: the real meshes they run on when given no files, a mesh file
// read into plain positions and triangles (positions only, identical vertices joined, as the peers are
// fed), and the digest by which a pure speed-up shows that it left the collapse sequence as it was.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/d3dx/pmesh/pm_sequence.h"
#include "platform/d3dx/pmesh/pm_surface_distance.h"

namespace bench {

struct Mesh {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  uint32_t VertexCount() const { return uint32_t(positions.size() / 3); }
  uint32_t FaceCount() const { return uint32_t(indices.size() / 3); }
};

// Reads any file assimp reads, every mesh of it into one; false when it holds no triangle.
bool Load(const std::string& path, Mesh* mesh);

// The real meshes by their paths below realdata/meshes/ of the shared data ($LOD_SHARED_DIR, or the
// folder beside the project that the build names).
inline std::vector<std::string> RealMeshes(std::initializer_list<const char*> relative) {
  const char* env = std::getenv("LOD_SHARED_DIR");
  const std::string meshes = std::string(env ? env : LOD_SHARED_DIR) + "/realdata/meshes/";
  std::vector<std::string> files;
  for (const char* f : relative) files.push_back(meshes + f);
  return files;
}
constexpr const char* kBunny = "common-3d-test-models/data/stanford-bunny.obj";
constexpr const char* kNefertiti = "common-3d-test-models/data/nefertiti.obj";
constexpr const char* kFandisk = "common-3d-test-models/data/fandisk.obj";
constexpr const char* kDragon = "draco/maya/draco_maya_tests/res/dragon.obj";
constexpr const char* kIgea = "derived/igea_loop1_1M.ply";
// The meshes the figures are measured on.
inline std::vector<std::string> RealMeshes() { return RealMeshes({kBunny, kNefertiti, kFandisk, kDragon, kIgea}); }

inline pm::TriangleSoup SoupOf(const std::vector<float>& positions, const std::vector<uint32_t>& indices) {
  pm::TriangleSoup s;
  s.positions = positions.data();
  s.vertexCount = uint32_t(positions.size() / 3);
  s.indices = indices.data();
  s.faceCount = indices.size() / 3;
  return s;
}

inline uint64_t SequenceDigest(const pm::Sequence& seq) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  auto mix = [&h](const std::vector<uint32_t>& v) {
    for (uint32_t x : v) h = (h ^ x) * 1099511628211ull;
  };
  // The bounds too: the same corners and faces split between the records another way are another sequence.
  mix(seq.moved), mix(seq.target), mix(seq.corners), mix(seq.removed), mix(seq.collapseBegin);
  mix(seq.cornerBegin), mix(seq.removedBegin);
  return h;
}

}  // namespace bench
