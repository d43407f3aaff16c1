// The collapse engine's build time beside meshopt_simplify's to the same 50-face minimum, repeated and
// interleaved so that both see the same load on a shared machine, with the sequence digest that a pure
// speed-up must leave unchanged.
//
// bench_pmesh_speed [--runs N] [--ours-only] [mesh files...]; without files it runs the meshes of
// realdata/meshes. --ours-only leaves meshopt out, for comparing two builds of ours.
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pmesh/bench_meshes.h"
#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

uint64_t Digest(const pm::Sequence& seq) { return bench::SequenceDigest(seq); }

// Takes the samples by value, so sorting here leaves the caller's vector in run order, which Run
// relies on when it pairs runs afterwards. The vector must hold at least one sample. With an even
// count the median is the upper of the two middle values: 4 samples give v[2].
void Range(const char* label, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::printf("  %-20s min %.3f  median %.3f  max %.3f s\n", label, v.front(), v[v.size() / 2], v.back());
}

bool oursOnly = false;

void Run(const std::string& path, int runs) {
  bench::Mesh mesh;
  if (!bench::Load(path, &mesh)) {
    std::printf("%s: cannot load\n", path.c_str());
    return;
  }
  const std::vector<float>& positions = mesh.positions;
  const std::vector<uint32_t>& indices = mesh.indices;
  const uint32_t vertices = uint32_t(positions.size() / 3), faces = uint32_t(indices.size() / 3);
  std::printf("== %s: %u faces\n", path.substr(path.rfind('/') + 1).c_str(), faces);
  // The input holds pointers into the mesh's own arrays, so mesh must stay alive and unresized
  // through all the runs.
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
    // Counted from t0, not t1, so this time includes the simplify time above it. The digest is
    // taken after t2 and stays out of both.
    build.push_back(Seconds(t0, t2));
    digest = Digest(seq);
    if (oursOnly) continue;
    const auto t3 = Clock::now();
    // 12 is the byte stride of three packed floats, and 150 the target index count, 50 faces of 3
    // indices.
    meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), vertices, 12, 150, 1.0f, 0, nullptr);
    meshopt.push_back(Seconds(t3, Clock::now()));
  }
  std::printf("  sequence digest %016llx\n", static_cast<unsigned long long>(digest));
  Range("ours simplify", simplify);
  Range("ours simplify+replay", build);
  // With --ours-only the meshopt vector is empty, and Range and the ratios below would read past
  // its end.
  if (oursOnly) return;
  Range("meshopt_simplify", meshopt);
  std::vector<double> ratio(runs);
  // Divides times of the same run, so this must come before build is sorted.
  for (int r = 0; r < runs; ++r) ratio[r] = build[r] / meshopt[r];
  std::sort(ratio.begin(), ratio.end());
  std::sort(build.begin(), build.end());
  // For example, 1,000,000 faces with a median build of 0.5 s print as 2.00 M faces/s.
  std::printf("  ours %.2f M faces/s (median), %.2f-%.2fx meshopt (per-run ratio range)\n", faces / build[runs / 2] / 1e6,
              ratio.front(), ratio.back());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    // At least one run, even for zero or text that is no number, as Range needs a sample.
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (std::string(argv[i]) == "--ours-only") oursOnly = true;
    else files.push_back(argv[i]);
  }
  if (files.empty()) files = bench::RealMeshes();
  for (const std::string& f : files) Run(f, runs);
  return 0;
}
