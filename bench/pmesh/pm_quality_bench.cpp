// The error of the collapse sequence at many levels, beside meshoptimizer's at the same face counts: the
// 10 % and 1 % levels of bench_pmesh alone move by several per cent (the Hausdorff distance by tens of
// per cent) for any small change of the order of the collapses, so a change to the error metric is
// judged here over a range of levels and meshes, by the geometric mean of the ratios to meshopt.
//
// bench_pm_quality [--no-peer] [mesh files...]; without files it runs the meshes of realdata/meshes but
// the 1-million-face one.
#include <meshoptimizer.h>

#include <chrono>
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
constexpr double kFractions[] = {0.20, 0.10, 0.05, 0.02, 0.01, 0.005};
constexpr size_t kLevels = sizeof(kFractions) / sizeof(kFractions[0]);

bool peer = true;
// Sums of log(ours / meshopt) per level, over the meshes: RMS and Hausdorff.
double logRms[kLevels], logHausdorff[kLevels];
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
  ++meshes;
  for (size_t l = 0; l < kLevels; ++l) {
    replay.SetNumFaces(uint32_t(faces * kFractions[l]), live.data(), &dirty);
    const std::vector<uint32_t> ours(live.begin(), live.begin() + size_t(replay.NumFaces()) * 3);
    const pm::SurfaceDistance e = pm::MeasureDistance(full, Soup(levelPositions, ours), kSamples);
    std::printf("%5.1f %%: ours %6u faces RMS %.4f Hausdorff %.3f", 100 * kFractions[l], replay.NumFaces(),
                100 * e.rms / diagonal, 100 * e.hausdorff / diagonal);
    if (peer) {
      // meshopt to the same face count as ours, so that the two compare at equal size.
      const size_t n = meshopt_simplify(out.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.data(),
                                        mesh.VertexCount(), 12, size_t(replay.NumFaces()) * 3, 1.0f, 0, nullptr);
      const pm::SurfaceDistance m = pm::MeasureDistance(full, Soup(mesh.positions, {out.begin(), out.begin() + n}), kSamples);
      std::printf(" | meshopt %6zu faces RMS %.4f Hausdorff %.3f", n / 3, 100 * m.rms / diagonal, 100 * m.hausdorff / diagonal);
      logRms[l] += std::log(e.rms / m.rms);
      logHausdorff[l] += std::log(e.hausdorff / m.hausdorff);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--no-peer") peer = false;
    else files.push_back(argv[i]);
  }
  if (files.empty()) files = bench::RealMeshes({bench::kBunny, bench::kNefertiti, bench::kFandisk, bench::kDragon});
  for (const std::string& f : files) Run(f);
  if (peer && meshes > 0) {
    std::printf("\nours / meshopt, geometric mean over %d meshes:\n", meshes);
    for (size_t l = 0; l < kLevels; ++l) {
      std::printf("%5.1f %%: RMS %.3f Hausdorff %.3f\n", 100 * kFractions[l], std::exp(logRms[l] / meshes),
                  std::exp(logHausdorff[l] / meshes));
    }
  }
  return 0;
}
