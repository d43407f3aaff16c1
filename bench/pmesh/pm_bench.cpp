// Progressive meshes side by side with meshoptimizer and OpenMesh on the same meshes in the same run:
// build time to a 50-face minimum, symmetric sampled distance at 10 % and 1 % of the faces (RMS and
// Hausdorff, % of the bounding-box diagonal), replay speed, refinement bytes per vertex, and ACMR (FIFO
// cache of 16) of the active faces at several levels.
//
// bench_pmesh [--build-only | --quick] [mesh files...] (--quick: no peers); without arguments it runs the meshes of realdata/meshes.
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pmesh/bench_meshes.h"
#include "platform/d3dx/pmesh/pm_face_order.h"
#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"
#include "platform/d3dx/pmesh/pm_surface_distance.h"

#ifdef LOD_BENCH_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#endif

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

using bench::Load;
using bench::Mesh;
pm::TriangleSoup Soup(const std::vector<float>& positions, const std::vector<uint32_t>& indices) {
  return bench::SoupOf(positions, indices);
}

constexpr uint32_t kSamples = 100000;

struct Error {
  double rms = -1, hausdorff = -1;
};
Error Measure(const Mesh& full, const std::vector<float>& positions, const std::vector<uint32_t>& indices, double diagonal) {
  const pm::SurfaceDistance d = pm::MeasureDistance(Soup(full.positions, full.indices), Soup(positions, indices), kSamples);
  return {100 * d.rms / diagonal, 100 * d.hausdorff / diagonal};
}

#ifdef LOD_BENCH_OPENMESH
using OmMesh = OpenMesh::TriMesh_ArrayKernelT<>;
// Decimates to the given face count; returns the seconds it took and the result.
double OpenMeshDecimate(const Mesh& in, size_t faces, std::vector<float>* positions, std::vector<uint32_t>* indices) {
  OmMesh mesh;
  std::vector<OmMesh::VertexHandle> handles(in.VertexCount());
  for (uint32_t v = 0; v < in.VertexCount(); ++v) {
    handles[v] = mesh.add_vertex(OmMesh::Point(in.positions[v * 3], in.positions[v * 3 + 1], in.positions[v * 3 + 2]));
  }
  for (size_t f = 0; f < in.FaceCount(); ++f) {
    mesh.add_face(handles[in.indices[f * 3]], handles[in.indices[f * 3 + 1]], handles[in.indices[f * 3 + 2]]);
  }
  const auto t0 = Clock::now();
  OpenMesh::Decimater::DecimaterT<OmMesh> decimater(mesh);
  OpenMesh::Decimater::ModQuadricT<OmMesh>::Handle quadric;
  decimater.add(quadric);
  decimater.initialize();
  decimater.decimate_to_faces(0, faces);
  mesh.garbage_collection();
  const double seconds = Seconds(t0, Clock::now());
  positions->clear();
  indices->clear();
  for (auto v : mesh.vertices()) {
    const auto p = mesh.point(v);
    positions->insert(positions->end(), {p[0], p[1], p[2]});
  }
  for (auto f : mesh.faces()) {
    for (auto v : mesh.fv_range(f)) indices->push_back(uint32_t(v.idx()));
  }
  return seconds;
}
#endif

bool buildOnly = false, quick = false;

void Run(const std::string& path) {
  Mesh mesh;
  if (!Load(path, &mesh)) {
    std::printf("%s: cannot load\n", path.c_str());
    return;
  }
  const size_t faces = mesh.FaceCount();
  const double diagonal = pm::BoundingDiagonal(Soup(mesh.positions, mesh.indices));
  std::printf("\n== %s: %zu faces, %u vertices\n", path.substr(path.rfind('/') + 1).c_str(), faces, mesh.VertexCount());

  // Ours: the collapse sequence and its replay, positions only.
  pm::Input in;
  in.vertexCount = mesh.VertexCount();
  in.positions = mesh.positions.data();
  in.faceCount = uint32_t(faces);
  in.indices = mesh.indices.data();
  in.minimum = 50;
  auto t0 = Clock::now();
  const pm::Sequence seq = pm::Simplify(in);
  auto t1 = Clock::now();
  pm::Replay::Layout layout;
  pm::Replay replay(in, seq, &layout);
  auto t2 = Clock::now();
  const double ourBuild = Seconds(t0, t2);
  std::printf("ours     build to %u faces: %.3f s (simplify %.3f, replay %.3f), %.2f M faces/s\n", replay.MinFaces(),
              ourBuild, Seconds(t0, t1), Seconds(t1, t2), faces / ourBuild / 1e6);

  {
    // A digest of the sequence: a change meant to be a pure speed-up must leave it as it was.
    std::printf("sequence digest %016llx\n", static_cast<unsigned long long>(bench::SequenceDigest(seq)));
  }
  if (buildOnly) return;
  // meshoptimizer to the same minimum.
  std::vector<uint32_t> out(mesh.indices.size());
  size_t n = 0;
  if (!quick) {
    t0 = Clock::now();
    n = meshopt_simplify(out.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.data(),
                         mesh.VertexCount(), 12, 150, 1.0f, 0, nullptr);
    t1 = Clock::now();
    std::printf("meshopt  build to %zu faces: %.3f s, %.2f M faces/s\n", n / 3, Seconds(t0, t1), faces / Seconds(t0, t1) / 1e6);
  }

  std::vector<uint32_t> level(mesh.indices.size());
  std::vector<float> levelPositions(mesh.positions.size());
  for (uint32_t i = 0; i < mesh.VertexCount(); ++i) {
    for (int k = 0; k < 3; ++k) levelPositions[i * 3 + k] = mesh.positions[layout.vertexOrder[i] * 3 + k];
  }
  std::vector<uint32_t> live = layout.indices;
  pm::DirtyRange dirty;
  for (double fraction : {0.10, 0.01}) {
    const size_t target = size_t(faces * fraction);
    replay.SetNumFaces(uint32_t(target), live.data(), &dirty);
    std::vector<uint32_t> ours(live.begin(), live.begin() + size_t(replay.NumFaces()) * 3);
    const Error e = Measure(mesh, levelPositions, ours, diagonal);
    if (quick) {
      std::printf("%4.0f %%: ours %6u faces RMS %.4f Hausdorff %.3f\n", fraction * 100, replay.NumFaces(), e.rms, e.hausdorff);
      continue;
    }
    n = meshopt_simplify(out.data(), mesh.indices.data(), mesh.indices.size(), mesh.positions.data(),
                         mesh.VertexCount(), 12, target * 3, 1.0f, 0, nullptr);
    const Error m = Measure(mesh, mesh.positions, std::vector<uint32_t>(out.begin(), out.begin() + n), diagonal);
    std::printf("%4.0f %%: ours %6u faces RMS %.4f Hausdorff %.3f | meshopt %6zu faces RMS %.4f Hausdorff %.3f", fraction * 100,
                replay.NumFaces(), e.rms, e.hausdorff, n / 3, m.rms, m.hausdorff);
#ifdef LOD_BENCH_OPENMESH
    if (faces <= 300000) {
      std::vector<float> op;
      std::vector<uint32_t> oi;
      const double seconds = OpenMeshDecimate(mesh, target, &op, &oi);
      const Error o = Measure(mesh, op, oi, diagonal);
      std::printf(" | OpenMesh %6zu faces RMS %.4f Hausdorff %.3f (%.2f s)", oi.size() / 3, o.rms, o.hausdorff, seconds);
    }
#endif
    std::printf("\n");
  }

  // Replay speed: full sweeps down and up. Other work on the machine only ever slows a sweep, so the
  // best sweep is printed beside the mean.
  replay.SetNumFaces(replay.MaxFaces(), live.data(), &dirty);
  const uint32_t collapses = replay.CollapseCount();
  int sweeps = 0;
  double down = 0, up = 0, bestDown = 1e9, bestUp = 1e9;
  while ((down + up) < 0.5 || sweeps < 4) {
    t0 = Clock::now();
    replay.SetNumFaces(0, live.data(), &dirty);
    t1 = Clock::now();
    replay.SetNumFaces(replay.MaxFaces(), live.data(), &dirty);
    t2 = Clock::now();
    down += Seconds(t0, t1);
    up += Seconds(t1, t2);
    bestDown = std::min(bestDown, Seconds(t0, t1));
    bestUp = std::min(bestUp, Seconds(t1, t2));
    ++sweeps;
  }
  std::printf("replay: %u collapses; full sweep down %.2f ms (%.0f M collapses/s), up %.2f ms (%.0f M splits/s); best %.0f / %.0f M/s\n",
              collapses, 1e3 * down / sweeps, collapses * sweeps / down / 1e6, 1e3 * up / sweeps, collapses * sweeps / up / 1e6,
              collapses / bestDown / 1e6, collapses / bestUp / 1e6);
  // A mesh without the 32-bit option keeps 16-bit indices, which the replay writes through its own loop.
  if (mesh.VertexCount() <= 0x10000) {
    std::vector<uint16_t> small(live.begin(), live.end());
    double best16Down = 1e9, best16Up = 1e9, spent = 0;
    for (int k = 0; k < 4 || spent < 0.25; ++k) {
      t0 = Clock::now();
      replay.SetNumFaces(0, small.data(), &dirty);
      t1 = Clock::now();
      replay.SetNumFaces(replay.MaxFaces(), small.data(), &dirty);
      t2 = Clock::now();
      best16Down = std::min(best16Down, Seconds(t0, t1));
      best16Up = std::min(best16Up, Seconds(t1, t2));
      spent += Seconds(t0, t2);
    }
    std::printf("replay 16-bit indices: best full sweep down %.0f M collapses/s, up %.0f M splits/s\n",
                collapses / best16Down / 1e6, collapses / best16Up / 1e6);
  }
  // What a viewer does each frame: steps of 1 % of the faces back and forth around a level, each step
  // uploading its own dirty range.
  for (double fraction : {0.5, 0.1}) {
    const uint32_t middle = uint32_t(faces * fraction), step = std::max<uint32_t>(1, uint32_t(faces / 100));
    replay.SetNumFaces(middle + step, live.data(), &dirty);
    uint64_t changes = 0, uploaded = 0, steps = 0;
    double seconds = 0;
    while (seconds < 0.2 || steps < 100) {
      t0 = Clock::now();
      for (int k = 0; k < 50; ++k) {
        const uint32_t before = replay.CollapsesApplied();
        pm::DirtyRange frame;
        replay.SetNumFaces(k % 2 ? middle + step : middle - step, live.data(), &frame);
        const uint32_t after = replay.CollapsesApplied();
        changes += after > before ? after - before : before - after;
        uploaded += frame.Empty() ? 0 : frame.last - frame.first + 1;
      }
      seconds += Seconds(t0, Clock::now());
      steps += 50;
    }
    std::printf("replay steps of 1 %% around %.0f %%: %.0f M collapses or splits/s, %.1f us and %.0f indices uploaded per step\n",
                fraction * 100, changes / seconds / 1e6, 1e6 * seconds / steps, double(uploaded) / steps);
  }
  // What each change sends to the device: the one span from its first written index to its last, beside
  // the ranges of the corners it wrote (Replay::ChangedRanges, as PMeshObject uploads 16-bit indices). Each change copies
  // what it sends into a stand-in device buffer, so the time per step is the replay and the upload's copy;
  // a lock is one driver call (one glBufferSubData) on top. Both ways run in the same rounds, alternating,
  // and the range over five rounds is printed.
  {
    std::vector<uint32_t> device = live;
    struct Step {
      const char* name;
      double fraction;
      uint32_t collapses;  // 0: 1 % of the faces
    } stepCases[] = {{"1 collapse", 0.5, 1}, {"10 collapses", 0.5, 10}, {"100 collapses", 0.5, 100},
                     {"1 % of the faces", 0.5, 0}, {"1 % of the faces", 0.1, 0}};
    for (const Step& sc : stepCases) {
      replay.SetNumFaces(uint32_t(faces * sc.fraction), live.data(), &dirty);
      const uint32_t hi = replay.NumFaces();
      if (sc.collapses) {
        for (uint32_t k = 0; k < sc.collapses; ++k) replay.SetNumFaces(replay.NumFaces() - 1, live.data(), &dirty);
      } else {
        replay.SetNumFaces(hi - uint32_t(faces / 100), live.data(), &dirty);
      }
      const uint32_t lo = replay.NumFaces();
      device = live;
      struct Way {
        uint64_t indices = 0, locks = 0, steps = 0;
        double bestUs = 1e9, worstUs = 0;
      } ways[2];
      for (int round = 0; round < 5; ++round) {
        for (int w = 0; w < 2; ++w) {
          Way& way = ways[w];
          uint64_t steps = 0;
          double spent = 0;
          while (spent < 0.02 || steps < 20) {
            t0 = Clock::now();
            for (int k = 0; k < 20; ++k) {
              const uint32_t mark = replay.CornerMark();
              pm::DirtyRange frame, ranges[16];
              replay.SetNumFaces(k % 2 ? lo : hi, live.data(), &frame);
              const uint32_t count = w ? replay.ChangedRanges(mark, frame, 1024, ranges, 16) : (frame.Empty() ? 0 : 1);
              if (!w) ranges[0] = frame;
              for (uint32_t r = 0; r < count; ++r) {
                const size_t n = ranges[r].last - ranges[r].first + 1;
                std::copy_n(live.data() + ranges[r].first, n, device.data() + ranges[r].first);
                way.indices += n;
              }
              way.locks += count;
            }
            spent += Seconds(t0, Clock::now());
            steps += 20;
          }
          way.steps += steps;
          way.bestUs = std::min(way.bestUs, 1e6 * spent / steps);
          way.worstUs = std::max(way.worstUs, 1e6 * spent / steps);
        }
      }
      if (device != live) std::printf("upload check failed: the stand-in device buffer differs\n");
      std::printf("upload, steps of %s around %.0f %% (%u <-> %u faces): span %.0f indices %.2f locks %.2f-%.2f us | ranges %.0f indices %.2f locks %.2f-%.2f us\n",
                  sc.name, sc.fraction * 100, hi, lo, double(ways[0].indices) / ways[0].steps, double(ways[0].locks) / ways[0].steps,
                  ways[0].bestUs, ways[0].worstUs, double(ways[1].indices) / ways[1].steps, double(ways[1].locks) / ways[1].steps,
                  ways[1].bestUs, ways[1].worstUs);
    }
  }
  std::printf("refinement data: %.1f bytes per vertex (%zu bytes)\n", double(replay.RefinementBytes()) / mesh.VertexCount(),
              replay.RefinementBytes());

  std::printf("ACMR (cache 16):");
  for (double fraction : {1.0, 0.5, 0.25, 0.10, 0.01}) {
    replay.SetNumFaces(uint32_t(faces * fraction), live.data(), &dirty);
    std::printf("  %g%% %.3f", fraction * 100, pm::Acmr(live.data(), size_t(replay.NumFaces()) * 3, replay.NumVertices()));
  }
  std::vector<uint32_t> optimized(mesh.indices.size());
  meshopt_optimizeVertexCache(optimized.data(), mesh.indices.data(), mesh.indices.size(), mesh.VertexCount());
  std::printf("  | full mesh cache-optimised %.3f\n", pm::Acmr(optimized.data(), optimized.size(), mesh.VertexCount()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--build-only") buildOnly = true;
    else if (std::string(argv[i]) == "--quick") quick = true;
    else files.push_back(argv[i]);
  }
  if (files.empty()) files = bench::RealMeshes();
  for (const std::string& f : files) Run(f);
  return 0;
}
