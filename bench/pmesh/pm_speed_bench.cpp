// The collapse engine's build time beside meshopt_simplify's to the same 50-face minimum, repeated and
// interleaved so that both see the same load on a shared machine, with the sequence digest that a pure
// speed-up must leave unchanged.
//
// bench_pmesh_speed [--runs N] [--ours-only] [mesh files...]; without files it runs the meshes of
// realdata/meshes. --ours-only leaves meshopt out, for comparing two builds of ours.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

bool Load(const std::string& path, std::vector<float>* positions, std::vector<uint32_t>* indices) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  if (!scene) return false;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* am = scene->mMeshes[m];
    const uint32_t base = uint32_t(positions->size() / 3);
    for (unsigned v = 0; v < am->mNumVertices; ++v) {
      positions->insert(positions->end(), {am->mVertices[v].x, am->mVertices[v].y, am->mVertices[v].z});
    }
    for (unsigned f = 0; f < am->mNumFaces; ++f) {
      if (am->mFaces[f].mNumIndices != 3) continue;
      for (int k = 0; k < 3; ++k) indices->push_back(base + am->mFaces[f].mIndices[k]);
    }
  }
  return !indices->empty();
}

uint64_t Digest(const pm::Sequence& seq) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::vector<uint32_t>& v) {
    for (uint32_t x : v) h = (h ^ x) * 1099511628211ull;
  };
  mix(seq.moved), mix(seq.target), mix(seq.corners), mix(seq.removed), mix(seq.collapseBegin);
  return h;
}

void Range(const char* label, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %-20s min %.3f  median %.3f  max %.3f s\n", label, v.front(), v[v.size() / 2], v.back());
}

bool oursOnly = false;

void Run(const std::string& path, int runs) {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  if (!Load(path, &positions, &indices)) {
    std::printf("%s: cannot load\n", path.c_str());
    return;
  }
  const uint32_t vertices = uint32_t(positions.size() / 3), faces = uint32_t(indices.size() / 3);
  std::printf("== %s: %u faces\n", path.substr(path.rfind('/') + 1).c_str(), faces);
  pm::Input in;
  in.vertexCount = vertices;
  in.positions = positions.data();
  in.faceCount = faces;
  in.indices = indices.data();
  in.minimum = 50;
  std::vector<double> simplify, build, meshopt;
  std::vector<uint32_t> out(indices.size());
  uint64_t digest = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    const pm::Sequence seq = pm::Simplify(in);
    const auto t1 = Clock::now();
    pm::Replay::Layout layout;
    pm::Replay replay(in, seq, &layout);
    const auto t2 = Clock::now();
    simplify.push_back(Seconds(t0, t1));
    build.push_back(Seconds(t0, t2));
    digest = Digest(seq);
    if (oursOnly) continue;
    const auto t3 = Clock::now();
    meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), vertices, 12, 150, 1.0f, 0, nullptr);
    meshopt.push_back(Seconds(t3, Clock::now()));
  }
  std::printf("  sequence digest %016llx\n", static_cast<unsigned long long>(digest));
  Range("ours simplify", simplify);
  Range("ours simplify+replay", build);
  if (oursOnly) return;
  Range("meshopt_simplify", meshopt);
  std::vector<double> ratio(runs);
  for (int r = 0; r < runs; ++r) ratio[r] = build[r] / meshopt[r];
  std::sort(ratio.begin(), ratio.end());
  std::sort(build.begin(), build.end());
  std::printf("  ours %.2f M faces/s (median), %.2f-%.2fx meshopt (per-run ratio range)\n", faces / build[runs / 2] / 1e6,
              ratio.front(), ratio.back());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::string(argv[i]) == "--ours-only") oursOnly = true;
    else files.push_back(argv[i]);
  }
  if (files.empty()) {
    const char* env = std::getenv("LOD_SHARED_DIR");
    const std::string shared = env ? env : LOD_SHARED_DIR;
    const std::string meshes = shared + "/realdata/meshes/";
    for (const char* f : {"common-3d-test-models/data/stanford-bunny.obj", "common-3d-test-models/data/nefertiti.obj",
                          "common-3d-test-models/data/fandisk.obj", "draco/maya/draco_maya_tests/res/dragon.obj",
                          "derived/igea_loop1_1M.ply"}) {
      files.push_back(meshes + f);
    }
  }
  for (const std::string& f : files) Run(f, runs);
  return 0;
}
