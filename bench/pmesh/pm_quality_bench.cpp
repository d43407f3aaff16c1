// The error of the collapse sequence at many levels, beside meshoptimizer's at the same face counts: the
// 10 % and 1 % levels of bench_pmesh alone move by several per cent (the Hausdorff distance by tens of
// per cent) for any small change of the order of the collapses, so a change to the error metric is
// judged here over a range of levels and meshes, by the geometric mean of the ratios to meshopt.
//
// bench_pm_quality [--no-peer] [--where] [--seed N] [--levels F,F,...] [mesh files...]; without files it
// runs the meshes of realdata/meshes but the 1-million-face one; --levels sets the shares of the faces
// measured (default 0.2,0.1,0.05,0.02,0.01,0.005): fandisk's 1 % level (128 faces) moves by a tenth with
// any change of the order, its neighbours 0.85-1.2 % tell whether a change helps there at all. --where
// tells, for each level, where the largest distance lies: on which surface, how far from the full mesh's
// borders, and how sharp the full mesh is there.
// --seed draws other sample points: the same level, its faces merely in another order (a change to a
// later part of the sequence reorders them), moved the Hausdorff distance of nefertiti at 10 % from
// 0.174 to 0.194, so a single run's Hausdorff distance is good to a tenth or so. --where also splits the
// RMS distance by direction (full mesh to level, level to full mesh).
#include <meshoptimizer.h>

#include <array>
#include <chrono>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pmesh/bench_meshes.h"
#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"
#include "platform/d3dx/pmesh/pm_surface_distance.h"

namespace {

using bench::Load;
using bench::Mesh;
pm::TriangleSoup Soup(const std::vector<float>& positions, const std::vector<uint32_t>& indices) {
  return bench::SoupOf(positions, indices);
}

constexpr uint32_t kSamples = 100000;
constexpr size_t kMaxLevels = 64;
// The levels measured, as shares of the faces; --levels replaces them.
double kFractions[kMaxLevels] = {0.20, 0.10, 0.05, 0.02, 0.01, 0.005};
size_t kLevels = 6;

bool peer = true, where = false;
uint64_t seed = 1;

// What the full mesh is like around a point: how far the nearest border edge is, and the largest angle
// between the normals of the faces within a radius (a crease or a thin part shows as a large one).
struct Surroundings {
  double borderDistance = INFINITY;
  double sharpestDegrees = 0;
};
Surroundings Around(const Mesh& mesh, const double* p, double radius) {
  Surroundings s;
  auto at = [&](uint32_t v, int k) { return double(mesh.positions[size_t(v) * 3 + k]); };
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t f = 0; f < mesh.FaceCount(); ++f) {
    for (int k = 0; k < 3; ++k) {
      uint32_t a = mesh.indices[f * 3 + k], b = mesh.indices[f * 3 + (k + 1) % 3];
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  }
  for (const auto& e : edges) {
    if (e.second != 1) continue;
    for (uint32_t v : {e.first.first, e.first.second}) {
      const double d[3] = {at(v, 0) - p[0], at(v, 1) - p[1], at(v, 2) - p[2]};
      s.borderDistance = std::min(s.borderDistance, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
  }
  std::vector<std::array<double, 3>> normals;
  for (size_t f = 0; f < mesh.FaceCount(); ++f) {
    const uint32_t* t = &mesh.indices[f * 3];
    double c[3], e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = (at(t[0], k) + at(t[1], k) + at(t[2], k)) / 3 - p[k];
      e1[k] = at(t[1], k) - at(t[0], k);
      e2[k] = at(t[2], k) - at(t[0], k);
    }
    if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] > radius * radius) continue;
    std::array<double, 3> n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(l > 0)) continue;
    for (double& x : n) x /= l;
    normals.push_back(n);
  }
  double lowest = 1;
  for (size_t i = 0; i < normals.size(); ++i) {
    for (size_t j = i + 1; j < normals.size(); ++j) {
      lowest = std::min(lowest, normals[i][0] * normals[j][0] + normals[i][1] * normals[j][1] + normals[i][2] * normals[j][2]);
    }
  }
  s.sharpestDegrees = std::acos(std::max(-1.0, lowest)) * 180 / M_PI;
  return s;
}

void PrintWhere(const char* who, const Mesh& mesh, const std::vector<float>& levelPositions,
                const std::vector<uint32_t>& level, const pm::SurfaceDistance& e, double diagonal) {
  const Surroundings s = Around(mesh, e.where, e.hausdorff + 0.01 * diagonal);
  // The level's face nearest the point (by its centroid): how long its edges are, how many faces its
  // corners carry.
  double best = INFINITY;
  size_t bestFace = 0;
  auto lp = [&](uint32_t v, int k) { return double(levelPositions[size_t(v) * 3 + k]); };
  for (size_t f = 0; f < level.size() / 3; ++f) {
    double d = 0;
    for (int k = 0; k < 3; ++k) {
      const double c = (lp(level[f * 3], k) + lp(level[f * 3 + 1], k) + lp(level[f * 3 + 2], k)) / 3 - e.where[k];
      d += c * c;
    }
    if (d < best) best = d, bestFace = f;
  }
  double edge[3];
  uint32_t valence[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const uint32_t a = level[bestFace * 3 + k], b = level[bestFace * 3 + (k + 1) % 3];
    double d = 0;
    for (int j = 0; j < 3; ++j) d += (lp(a, j) - lp(b, j)) * (lp(a, j) - lp(b, j));
    edge[k] = 100 * std::sqrt(d) / diagonal;
    for (uint32_t x : level) valence[k] += x == a;
  }
  std::printf("    %s nearest level face: edges %.2f %.2f %.2f %%, corners carry %u %u %u faces\n", who, edge[0], edge[1],
              edge[2], valence[0], valence[1], valence[2]);
  std::printf("    %s max %s at (%.4f %.4f %.4f): border %.2f %%, sharpest %.0f deg within 1 %%\n", who,
              e.onSecond ? "on level" : "on full", e.where[0], e.where[1], e.where[2], 100 * s.borderDistance / diagonal,
              s.sharpestDegrees);
}
// Levels in tenths of a per cent as they always were, finer ones with another digit.
const char* LevelFormat(double fraction) {
  const double tenths = fraction * 1000;
  return std::fabs(tenths - std::round(tenths)) < 1e-9 ? "%5.1f %%" : "%5.2f %%";
}

// Sums of log(ours / meshopt) per level, over the meshes: RMS and Hausdorff.
double logRms[kMaxLevels], logHausdorff[kMaxLevels];
int meshes = 0;

void Run(const std::string& path) {
  Mesh mesh;
  if (!Load(path, &mesh)) {
    std::printf("%s: cannot load\n", path.c_str());
    return;
  }
  const size_t faces = mesh.FaceCount();
  const pm::TriangleSoup full = Soup(mesh.positions, mesh.indices);
  const double diagonal = pm::BoundingDiagonal(full);
  std::printf("\n== %s: %zu faces\n", path.substr(path.rfind('/') + 1).c_str(), faces);

  pm::Input in;
  in.vertexCount = mesh.VertexCount();
  in.positions = mesh.positions.data();
  in.faceCount = uint32_t(faces);
  in.indices = mesh.indices.data();
  in.minimum = 50;
  const auto t0 = std::chrono::steady_clock::now();
  const pm::Sequence seq = pm::Simplify(in);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  pm::Replay::Layout layout;
  pm::Replay replay(in, seq, &layout);
  std::printf("simplify %.3f s\n", seconds);

  std::vector<float> levelPositions(mesh.positions.size());
  for (uint32_t i = 0; i < mesh.VertexCount(); ++i) {
    for (int k = 0; k < 3; ++k) levelPositions[i * 3 + k] = mesh.positions[layout.vertexOrder[i] * 3 + k];
  }
  std::vector<uint32_t> live = layout.indices, out(mesh.indices.size());
  pm::DirtyRange dirty;
  pm::SurfaceDistance lastPeer;
  size_t lastPeerCount = 0;
  ++meshes;
  for (size_t l = 0; l < kLevels; ++l) {
    replay.SetNumFaces(uint32_t(faces * kFractions[l]), live.data(), &dirty);
    const std::vector<uint32_t> ours(live.begin(), live.begin() + size_t(replay.NumFaces()) * 3);
    const pm::SurfaceDistance e = pm::MeasureDistance(full, Soup(levelPositions, ours), kSamples, seed);
    std::printf(LevelFormat(kFractions[l]), 100 * kFractions[l]);
    std::printf(": ours %6u faces RMS %.4f Hausdorff %.3f", replay.NumFaces(),
                100 * e.rms / diagonal, 100 * e.hausdorff / diagonal);
    if (peer) {
      // meshopt to the same face count as ours, so that the two compare at equal size.
      const size_t n = meshopt_simplify(out.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.data(),
                                        mesh.VertexCount(), 12, size_t(replay.NumFaces()) * 3, 1.0f, 0, nullptr);
      const pm::SurfaceDistance m = pm::MeasureDistance(full, Soup(mesh.positions, {out.begin(), out.begin() + n}), kSamples, seed);
      std::printf(" | meshopt %6zu faces RMS %.4f Hausdorff %.3f", n / 3, 100 * m.rms / diagonal, 100 * m.hausdorff / diagonal);
      lastPeer = m;
      lastPeerCount = n;
      logRms[l] += std::log(e.rms / m.rms);
      logHausdorff[l] += std::log(e.hausdorff / m.hausdorff);
    }
    std::printf("\n");
    if (where) {
      std::printf("    RMS from full to level / level to full: ours %.4f / %.4f", 100 * e.rmsFromFirst / diagonal,
                  100 * e.rmsFromSecond / diagonal);
      if (peer) std::printf(", meshopt %.4f / %.4f", 100 * lastPeer.rmsFromFirst / diagonal, 100 * lastPeer.rmsFromSecond / diagonal);
      std::printf("\n");
      PrintWhere("ours   ", mesh, levelPositions, ours, e, diagonal);
      if (peer) PrintWhere("meshopt", mesh, mesh.positions, {out.begin(), out.begin() + lastPeerCount}, lastPeer, diagonal);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-peer") peer = false;
    else if (std::string(argv[i]) == "--where") where = true;
    else if (std::string(argv[i]) == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (std::string(argv[i]) == "--levels" && i + 1 < argc) {
      // Comma-separated shares of the faces, e.g. 0.008,0.01,0.012: a level that one change of the order
      // moves by a tenth is judged by its neighbours too.
      kLevels = 0;
      for (char* p = argv[++i]; *p && kLevels < kMaxLevels;) {
        char* end = p;
        const double f = std::strtod(p, &end);
        if (end == p) break;
        kFractions[kLevels++] = f;
        p = *end == ',' ? end + 1 : end;
      }
    }
    else files.push_back(argv[i]);
  }
  if (files.empty()) files = bench::RealMeshes({bench::kBunny, bench::kNefertiti, bench::kFandisk, bench::kDragon});
  for (const std::string& f : files) Run(f);
  if (peer && meshes > 0) {
    std::printf("\nours / meshopt, geometric mean over %d meshes:\n", meshes);
    for (size_t l = 0; l < kLevels; ++l) {
      std::printf(LevelFormat(kFractions[l]), 100 * kFractions[l]);
      std::printf(": RMS %.3f Hausdorff %.3f\n", std::exp(logRms[l] / meshes),
                  std::exp(logHausdorff[l] / meshes));
    }
  }
  return 0;
}
