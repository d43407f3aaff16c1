// What face orders can do for the vertex cache at every level of a progressive mesh, measured offline on
// the real collapse sequence (the levels themselves, and so the error, are the same for every scheme here;
// only where each face sits in the index buffer differs).
//
// Every scheme keeps the replay's rules: the active faces are a prefix, and a collapse takes its removed
// faces out of the prefix by swapping each with the last active face (a no-op when it already is the last),
// which is its own inverse, so a split undoes it exactly and each level has one layout. The schemes differ
// in the layout at full detail and in whether the layout is ever rebuilt:
//   each level best  not a layout: every level cache-ordered on its own, the floor for any scheme.
//   static       today's replay: base faces cache-ordered, then removed faces, last removed first; no swap
//                ever moves a face.
//   bands*       the best any static order could do if collapses were free to move within five bands cut
//                at 50/25/10/1 % (each band cache-ordered for the very level measured; optimistic bound).
//   swap         full detail cache-ordered (Forsyth), holes filled from the end: at most two face moves
//                per collapse.
//   swap+tail t  as swap, but the faces removed first (a fraction t of all faces) wait at the end in
//                removal order, so the first collapses move nothing.
//   insert       upward from the base: each split puts its new faces right after a neighbour and moves the
//                faces it displaces to the end (the same swaps seen from below).
//   shift-delete every level drawn in the full-detail cache order, as if each removed face were cut out
//                and the rest shifted down: unbounded work per collapse, for reference only.
//   gather r     bounded: the faces are cut into bands at every fall of the face count by the factor r.
//                While one band's faces leave from the end, the faces the next band removes are gathered,
//                a few per collapse, into a block that travels up the prefix (every other face keeps its
//                order), so each band starts with its own faces at the end and the rest in shift-delete
//                order. Every face moves about once per band: 2r/(1-r) faces examined per collapse, and
//                twice as many face writes.
//   ... N        the same from a nested order: faces grouped by the vertex that stands for them at 1 %
//                of the faces, the groups in that level's cache order, each group in full-detail cache
//                order.
//   relayout r   the whole layout rebuilt whenever the face count falls by the factor r (static order in
//                between): unbounded work at those levels. A replay would have to keep each rebuild's
//                order (3 bytes per face then present, 1/(1-r) times the faces in all).
//   partition r  amortised and needing no stored order: at each fall by r the prefix is split at once,
//                stably, into the faces that outlive the next band (their order kept) and the band's own
//                faces (to the end, last removed first, so they leave with no moves). Every level is the
//                base order as shift-delete draws it, plus the band still waiting at the end. One bit per
//                face and band, and the place of each face sent to the end. Unbounded work and upload at
//                each band's first step (the whole prefix), 2r/(1-r) face writes per collapse on average.
//   ... +4x      the same, with the front also cache-ordered afresh for the level each time the face count
//                has fallen four-fold (stored orders for a third of the faces in all).
//                Beside each partition's time, the same bytes copied as plain blocks: no kernel moving
//                them can be faster.
//   ... +4x s    the band's faces kept in order at the end as well, leaving by swaps with the last
//                active face: the bits alone then place every face, but the tail draws no better (its
//                faces are too sparse to share vertices, whatever their order) and the swaps cost more.
//
// Today's replay needs nothing beyond its records; gather r would add one bit per face and band (about
// 1.1 bytes per face for r = 0.9), the place of each removed face within its block (the block is not in
// removal order), and the face moves, timed here alone beside today's full sweep.
//
// Each mesh ends with the frontier: per scheme its worst level, its face writes per collapse, those moves
// timed alone per collapse of a sweep down (as a replay would run them, from records a replay could
// keep), the replay speed that today's sweep plus those moves would give, and the refinement data today's
// replay plus those records would need. Every scheme that draws at or below 1.0 at every level writes at
// least about 11 faces per collapse (relayout 0.85, whose stored orders alone take some 34 bytes per
// vertex; partition 0.90+4x, within 26 bytes per vertex, writes 18), and even copied at memory speed those
// writes cost about as much as today's whole replay of a collapse. Schemes of a few writes per collapse
// (swap, insert) fill each hole with a face from far away and draw worse than today's static order.
//
// bench_acmr [mesh files...]; without arguments bunny and nefertiti from realdata/meshes.
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/pmesh/bench_meshes.h"
#include "platform/d3dx/pmesh/pm_face_order.h"
#include "platform/d3dx/pmesh/pm_replay.h"
#include "platform/d3dx/pmesh/pm_simplify.h"

namespace {

using bench::Load;
using bench::Mesh;

constexpr uint32_t kNever = 0xFFFFFFFFu;

// The levels of one sequence, walked in either direction, with each face's current corners.
struct Levels {
  const Mesh* mesh = nullptr;
  const pm::Sequence* seq = nullptr;
  std::vector<uint32_t> corners;    // input numbering, current level
  std::vector<uint32_t> removedAt;  // collapse that removes each face, kNever for base faces
  uint32_t applied = 0, faces = 0;

  Levels(const Mesh& m, const pm::Sequence& s) : mesh(&m), seq(&s), corners(m.indices), faces(m.FaceCount()) {
    removedAt.assign(m.FaceCount(), kNever);
    for (uint32_t i = 0; i < s.CollapseCount(); ++i) {
      for (uint32_t k = s.removedBegin[i]; k < s.removedBegin[i + 1]; ++k) removedAt[s.removed[k]] = i;
    }
  }
  uint32_t Removed(uint32_t i) const { return seq->removedBegin[i + 1] - seq->removedBegin[i]; }
  void Collapse() {
    const uint32_t i = applied++;
    for (uint32_t r = seq->collapseBegin[i]; r < seq->collapseBegin[i + 1]; ++r) {
      for (uint32_t k = seq->cornerBegin[r]; k < seq->cornerBegin[r + 1]; ++k) corners[seq->corners[k]] = seq->target[r];
    }
    faces -= Removed(i);
  }
  void Split() {
    const uint32_t i = --applied;
    for (uint32_t r = seq->collapseBegin[i + 1]; r-- > seq->collapseBegin[i];) {
      for (uint32_t k = seq->cornerBegin[r]; k < seq->cornerBegin[r + 1]; ++k) corners[seq->corners[k]] = seq->moved[r];
    }
    faces += Removed(i);
  }
  // The faces given, as they stand now.
  std::vector<uint32_t> IndicesOf(const uint32_t* faceList, size_t count) const {
    std::vector<uint32_t> out(count * 3);
    for (size_t i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) out[i * 3 + k] = corners[faceList[i] * 3 + k];
    }
    return out;
  }
  double Acmr(const std::vector<uint32_t>& slots) const {
    // A layout that drew a removed face would be no layout at all.
    for (uint32_t s = 0; s < faces; ++s) {
      if (removedAt[slots[s]] < applied) {
        std::fprintf(stderr, "slot %u holds face %u, removed by collapse %u of %u applied\n", s, slots[s], removedAt[slots[s]], applied);
        std::abort();
      }
    }
    const std::vector<uint32_t> ix = IndicesOf(slots.data(), faces);
    return pm::Acmr(ix.data(), ix.size(), mesh->VertexCount());
  }
  // The given faces in cache order as they stand now.
  std::vector<uint32_t> CacheOrdered(const std::vector<uint32_t>& faceList) const {
    const std::vector<uint32_t> order = pm::CacheOrder(IndicesOf(faceList.data(), faceList.size()), mesh->VertexCount());
    std::vector<uint32_t> out(faceList.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = faceList[order[i]];
    return out;
  }
};

// The number of collapses after which the face count first falls to or below each target.
std::vector<uint32_t> CheckpointsFor(const Mesh& mesh, const pm::Sequence& seq, const std::vector<double>& fractions) {
  std::vector<uint32_t> out;
  for (double f : fractions) {
    const double target = f * mesh.FaceCount();
    uint32_t faces = mesh.FaceCount(), i = 0;
    while (faces > target && i < seq.CollapseCount()) faces -= seq.removedBegin[i + 1] - seq.removedBegin[i], ++i;
    out.push_back(i);
  }
  return out;
}

struct Result {
  std::vector<double> acmr;  // per checkpoint
  double movesPerCollapse = 0;
  uint32_t worstStepMoves = 0;  // face moves in the costliest single collapse
  std::vector<uint32_t> swaps;  // slot pairs swapped, in order, for timing the moves alone
};

// Downward walk from the given full-detail layout with swap-with-last removal; rebuild (optional) is
// called at each level and may replace the layout, returning the faces it moved.
template <class Rebuild>
Result WalkDown(const Mesh& mesh, const pm::Sequence& seq, std::vector<uint32_t> slots,
                const std::vector<uint32_t>& checkpoints, Rebuild rebuild) {
  Levels lv(mesh, seq);
  std::vector<uint32_t> slotOf(slots.size());
  for (uint32_t i = 0; i < slots.size(); ++i) slotOf[slots[i]] = i;
  Result res;
  uint64_t moves = 0;
  size_t next = 0;
  std::vector<uint32_t> removed;
  auto check = [&] {
    while (next < checkpoints.size() && checkpoints[next] == lv.applied) res.acmr.push_back(lv.Acmr(slots)), ++next;
  };
  check();
  while (lv.applied < seq.CollapseCount()) {
    const uint32_t i = lv.applied;
    uint32_t stepMoves = 0;
    uint32_t last = lv.faces;
    // Highest slot first, so that faces already at the end stay there.
    removed.assign(seq.removed.begin() + seq.removedBegin[i], seq.removed.begin() + seq.removedBegin[i + 1]);
    std::sort(removed.begin(), removed.end(), [&](uint32_t a, uint32_t b) { return slotOf[a] > slotOf[b]; });
    for (uint32_t f : removed) {
      const uint32_t s = slotOf[f], e = --last;
      if (s != e) {
        const uint32_t g = slots[e];
        std::swap(slots[s], slots[e]);
        slotOf[f] = e, slotOf[g] = s;
        stepMoves += 2;
        res.swaps.insert(res.swaps.end(), {s, e});
      }
    }
    lv.Collapse();
    stepMoves += rebuild(lv, &slots, &slotOf, &res.swaps);
    moves += stepMoves;
    res.worstStepMoves = std::max(res.worstStepMoves, stepMoves);
    check();
  }
  res.movesPerCollapse = double(moves) / seq.CollapseCount();
  return res;
}

Result WalkDown(const Mesh& mesh, const pm::Sequence& seq, std::vector<uint32_t> slots, const std::vector<uint32_t>& checkpoints) {
  return WalkDown(mesh, seq, std::move(slots), checkpoints, [](const Levels&, std::vector<uint32_t>*, std::vector<uint32_t>*, std::vector<uint32_t>*) { return 0u; });
}

// Full detail cache-ordered, except that the faces removed by the collapses before `tailUntil` wait at the
// end, last removed first.
std::vector<uint32_t> CachedWithTail(const Levels& lv, uint32_t tailUntil) {
  std::vector<uint32_t> front, tail;
  for (uint32_t f = 0; f < lv.removedAt.size(); ++f) {
    if (lv.removedAt[f] < tailUntil) tail.push_back(f);
    else front.push_back(f);
  }
  std::stable_sort(tail.begin(), tail.end(), [&](uint32_t a, uint32_t b) { return lv.removedAt[a] > lv.removedAt[b]; });
  std::vector<uint32_t> out = lv.CacheOrdered(front);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// A nested order for every level at once: faces grouped by the vertex that stands for them at a coarse
// level (the groups in that level's cache order), then by finer levels in turn, then in full-detail cache
// order. Each level's active faces then come in groups of neighbours whatever the level.
std::vector<uint32_t> NestedOrder(const Mesh& mesh, const pm::Sequence& seq, const std::vector<uint32_t>& levels) {
  const uint32_t faceCount = mesh.FaceCount(), vertexCount = mesh.VertexCount();
  // When each vertex leaves and for which vertex.
  std::vector<uint32_t> parent(vertexCount, kNever), leaves(vertexCount, kNever);
  for (uint32_t i = 0; i < seq.CollapseCount(); ++i) {
    for (uint32_t r = seq.collapseBegin[i]; r < seq.collapseBegin[i + 1]; ++r) parent[seq.moved[r]] = seq.target[r], leaves[seq.moved[r]] = i;
  }
  std::vector<std::vector<uint32_t>> keys;  // per level, per face
  Levels lv(mesh, seq);
  for (uint32_t c : levels) {
    while (lv.applied < c) lv.Collapse();
    std::vector<uint32_t> active;
    for (uint32_t f = 0; f < faceCount; ++f) {
      if (lv.removedAt[f] >= c) active.push_back(f);
    }
    const std::vector<uint32_t> order = lv.CacheOrdered(active);
    std::vector<uint32_t> rank(vertexCount, kNever);
    for (uint32_t i = 0; i < order.size(); ++i) {
      for (int k = 0; k < 3; ++k) rank[lv.corners[order[i] * 3 + k]] = std::min(rank[lv.corners[order[i] * 3 + k]], i);
    }
    std::vector<uint32_t> key(faceCount, kNever);
    for (uint32_t f = 0; f < faceCount; ++f) {
      for (int k = 0; k < 3; ++k) {
        uint32_t v = mesh.indices[f * 3 + k];
        while (leaves[v] < c) v = parent[v];
        key[f] = std::min(key[f], rank[v]);
      }
    }
    keys.push_back(std::move(key));
  }
  std::vector<uint32_t> all(faceCount);
  for (uint32_t f = 0; f < faceCount; ++f) all[f] = f;
  const std::vector<uint32_t> fine = Levels(mesh, seq).CacheOrdered(all);
  std::vector<uint32_t> fineRank(faceCount);
  for (uint32_t i = 0; i < faceCount; ++i) fineRank[fine[i]] = i;
  std::sort(all.begin(), all.end(), [&](uint32_t a, uint32_t b) {
    for (const std::vector<uint32_t>& key : keys) {
      if (key[a] != key[b]) return key[a] < key[b];
    }
    return fineRank[a] < fineRank[b];
  });
  return all;
}

// The given full-detail order, except that the faces removed by the collapses before `tailUntil` wait at
// the end, last removed first.
std::vector<uint32_t> WithTail(const Levels& lv, const std::vector<uint32_t>& order, uint32_t tailUntil) {
  std::vector<uint32_t> front, tail;
  for (uint32_t f : order) (lv.removedAt[f] < tailUntil ? tail : front).push_back(f);
  std::stable_sort(tail.begin(), tail.end(), [&](uint32_t a, uint32_t b) { return lv.removedAt[a] > lv.removedAt[b]; });
  front.insert(front.end(), tail.begin(), tail.end());
  return front;
}

// Upward from the base level: each split puts each new face right after the slot of a face it shares an
// edge with (any face the split rewires when none does) and moves the displaced face to the end.
Result WalkUp(const Mesh& mesh, const pm::Sequence& seq, const std::vector<uint32_t>& checkpoints) {
  Levels lv(mesh, seq);
  while (lv.applied < seq.CollapseCount()) lv.Collapse();
  const uint32_t faceCount = mesh.FaceCount();
  std::vector<uint32_t> base;
  for (uint32_t f = 0; f < faceCount; ++f) {
    if (lv.removedAt[f] == kNever) base.push_back(f);
  }
  std::vector<uint32_t> slots = lv.CacheOrdered(base);
  slots.resize(faceCount, kNever);
  std::vector<uint32_t> slotOf(faceCount, kNever);
  for (uint32_t i = 0; i < base.size(); ++i) slotOf[slots[i]] = i;
  Result res;
  res.acmr.assign(checkpoints.size(), 0);
  uint64_t moves = 0;
  auto check = [&] {
    for (size_t c = 0; c < checkpoints.size(); ++c) {
      if (checkpoints[c] == lv.applied) res.acmr[c] = lv.Acmr(slots);
    }
  };
  check();
  std::vector<uint32_t> fan;
  while (lv.applied > 0) {
    const uint32_t i = lv.applied - 1;
    const uint32_t before = lv.faces;
    lv.Split();
    fan.clear();
    for (uint32_t r = seq.collapseBegin[i]; r < seq.collapseBegin[i + 1]; ++r) {
      for (uint32_t k = seq.cornerBegin[r]; k < seq.cornerBegin[r + 1]; ++k) fan.push_back(seq.corners[k] / 3);
    }
    uint32_t end = before, stepMoves = 0;
    for (uint32_t k = seq.removedBegin[i]; k < seq.removedBegin[i + 1]; ++k) {
      const uint32_t f = seq.removed[k];
      uint32_t neighbour = kNever;
      for (uint32_t g : fan) {
        if (slotOf[g] == kNever) continue;
        int shared = 0;
        for (int a = 0; a < 3; ++a) {
          for (int b = 0; b < 3; ++b) shared += lv.corners[f * 3 + a] == lv.corners[g * 3 + b];
        }
        if (neighbour == kNever || shared >= 2) neighbour = g;
        if (shared >= 2) break;
      }
      uint32_t s = neighbour == kNever ? end : slotOf[neighbour] + 1;
      if (s >= end) s = end;
      if (s != end) {
        const uint32_t h = slots[s];
        slots[end] = h, slotOf[h] = end;
        stepMoves += 2;
      }
      slots[s] = f, slotOf[f] = s;
      ++end;
    }
    moves += stepMoves;
    res.worstStepMoves = std::max(res.worstStepMoves, stepMoves);
    check();
  }
  res.movesPerCollapse = double(moves) / seq.CollapseCount();
  return res;
}

// The static bound: the prefix at a band boundary holds the coarser bands; each is cache-ordered for the
// level measured, as if every band's collapses could be reordered freely.
std::vector<double> BandBound(const Mesh& mesh, const pm::Sequence& seq, const std::vector<uint32_t>& checkpoints,
                              const std::vector<uint32_t>& bandCuts) {
  Levels lv(mesh, seq);
  std::vector<double> out;
  for (uint32_t c : checkpoints) {
    while (lv.applied < c) lv.Collapse();
    // Band of a face: how many cuts come at or before its removal.
    std::vector<std::vector<uint32_t>> bands(bandCuts.size() + 1);
    for (uint32_t f = 0; f < lv.removedAt.size(); ++f) {
      if (lv.removedAt[f] < c) continue;
      const uint32_t at = lv.removedAt[f];
      const size_t b = size_t(std::upper_bound(bandCuts.begin(), bandCuts.end(), at) - bandCuts.begin());
      bands[b].push_back(f);
    }
    std::vector<uint32_t> slots;
    for (size_t b = bands.size(); b-- > 0;) {
      const std::vector<uint32_t> o = lv.CacheOrdered(bands[b]);
      slots.insert(slots.end(), o.begin(), o.end());
    }
    out.push_back(lv.Acmr(slots));
  }
  return out;
}

std::vector<uint32_t> levelFaces;  // face count at each checkpoint of the mesh being run

// One scheme's place on the frontier: how well it draws against what it costs a replay.
struct Frontier {
  std::string name;
  double worst = 0;           // worst ACMR over the levels
  double moves = 0;           // face writes per collapse
  double extraNs = 0;         // the moves alone, timed, per collapse of a sweep down
  double extraBytes = 0;      // records the replay would need on top of today's, bytes per vertex
};
std::vector<Frontier> frontier;

double Worst(const std::vector<double>& acmr) { return *std::max_element(acmr.begin(), acmr.end()); }

// Best time over a few rounds of the given slot swaps applied to an index buffer, as a replay that kept
// each swap in its records would apply them.
double TimeSwaps(const std::vector<uint32_t>& swaps, std::vector<uint32_t> ix) {
  double best = 1e9;
  for (int rep = 0; rep < 7; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t k = 0; k < swaps.size(); k += 2) {
      uint32_t* a = &ix[size_t(swaps[k]) * 3];
      uint32_t* b = &ix[size_t(swaps[k + 1]) * 3];
      for (int c = 0; c < 3; ++c) std::swap(a[c], b[c]);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  if (ix[0] == 0xFFFFFFFFu) std::printf(" ");  // keeps the swaps from being optimised away
  return best;
}

std::vector<size_t> namedAt;        // where the named levels are among the checkpoints

// acmr: one per checkpoint, or one per named level (the worst is then among those only).
void Print(const char* name, const std::vector<double>& acmr, const Result* r) {
  const bool all = acmr.size() == levelFaces.size();
  auto faces = [&](size_t i) { return levelFaces[all ? i : namedAt[i]]; };
  std::printf("  %-16s", name);
  for (size_t i = 0; i < namedAt.size(); ++i) std::printf(" %6.3f", acmr[all ? namedAt[i] : i]);
  const size_t worst = size_t(std::max_element(acmr.begin(), acmr.end()) - acmr.begin());
  std::printf(" | worst %6.3f at %6u faces", acmr[worst], faces(worst));
  if (r) std::printf(" | moves/collapse %5.2f, worst step %u faces", r->movesPerCollapse, r->worstStepMoves);
  std::printf("\n");
}

void Run(const std::string& path) {
  Mesh mesh;
  if (!Load(path, &mesh)) {
    std::printf("%s: cannot load\n", path.c_str());
    return;
  }
  pm::Input in;
  in.vertexCount = mesh.VertexCount();
  in.positions = mesh.positions.data();
  in.faceCount = mesh.FaceCount();
  in.indices = mesh.indices.data();
  in.minimum = 50;
  const pm::Sequence seq = pm::Simplify(in);
  std::printf("\n== %s: %u faces, %u collapses\n", path.substr(path.rfind('/') + 1).c_str(), mesh.FaceCount(),
              seq.CollapseCount());

  // The six named levels among levels every 2^(1/4) down to 200 faces for the worst case, finest first.
  const std::vector<double> named = {1.0, 0.5, 0.25, 0.10, 0.05, 0.01};
  std::vector<double> fractions = named;
  for (double f = 1.0; f * mesh.FaceCount() >= 200; f /= std::pow(2.0, 0.25)) fractions.push_back(f);
  std::sort(fractions.begin(), fractions.end(), std::greater<double>());
  namedAt.clear();
  for (double f : named) namedAt.push_back(size_t(std::find(fractions.begin(), fractions.end(), f) - fractions.begin()));
  const std::vector<uint32_t> checkpoints = CheckpointsFor(mesh, seq, fractions);
  std::vector<uint32_t> namedCheckpoints;
  for (size_t i : namedAt) namedCheckpoints.push_back(checkpoints[i]);
  std::printf("  %-16s %6s %6s %6s %6s %6s %6s   (ACMR, cache 16; worst over levels every 2^(1/4) down to 200 faces)\n",
              "scheme", "100%", "50%", "25%", "10%", "5%", "1%");

  levelFaces.clear();
  {
    Levels lv(mesh, seq);
    std::vector<double> best;
    for (uint32_t c : checkpoints) {
      while (lv.applied < c) lv.Collapse();
      levelFaces.push_back(lv.faces);
      std::vector<uint32_t> active;
      for (uint32_t f = 0; f < mesh.FaceCount(); ++f) {
        if (lv.removedAt[f] >= c) active.push_back(f);
      }
      best.push_back(lv.Acmr(lv.CacheOrdered(active)));
    }
    // Not a layout: each level on its own, as low as the cache order goes.
    Print("each level best", best, nullptr);
  }
  Levels full(mesh, seq);
  double replaySweep = 1e9;  // best full sweep down of today's replay, seconds
  double todayBytes = 0;     // today's refinement data, bytes per vertex
  frontier.clear();
  // A replay that moves faces must know where each removed face stands when it leaves: 3 bytes each.
  const double slotBytes = 3.0 * seq.removed.size() / mesh.VertexCount();
  {
    // Today's layout, from the replay itself.
    pm::Replay::Layout layout;
    pm::Replay replay(in, seq, &layout);
    Result r = WalkDown(mesh, seq, layout.faceOrder, checkpoints);
    Print("static (today)", r.acmr, &r);
    todayBytes = double(replay.RefinementBytes()) / mesh.VertexCount();
    frontier.push_back({"static (today)", Worst(r.acmr), 0, 0, 0});
    std::vector<uint32_t> live = layout.indices;
    pm::DirtyRange dirty;
    for (int rep = 0; rep < 7; ++rep) {
      const auto t0 = std::chrono::steady_clock::now();
      replay.SetNumFaces(0, live.data(), &dirty);
      replaySweep = std::min(replaySweep, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      replay.SetNumFaces(replay.MaxFaces(), live.data(), &dirty);
    }
  }
  {
    // Cut at 50/25/10/1 %, not at 5 %.
    std::vector<uint32_t> cuts;
    for (size_t i = 1; i < named.size(); ++i) {
      if (named[i] != 0.05) cuts.push_back(namedCheckpoints[i]);
    }
    Print("bands* (bound)", BandBound(mesh, seq, namedCheckpoints, cuts), nullptr);
  }
  for (double t : {0.0, 0.05, 0.2}) {
    const std::vector<uint32_t> tailCut = CheckpointsFor(mesh, seq, {1.0 - t});
    Result r = WalkDown(mesh, seq, CachedWithTail(full, tailCut[0]), checkpoints);
    char name[32];
    std::snprintf(name, sizeof name, t == 0 ? "swap" : "swap+tail %.2f", t);
    Print(name, r.acmr, &r);
    frontier.push_back({name, Worst(r.acmr), r.movesPerCollapse, 1e9 * TimeSwaps(r.swaps, mesh.indices) / seq.CollapseCount(), slotBytes});
  }
  {
    Result r = WalkUp(mesh, seq, checkpoints);
    Print("insert", r.acmr, &r);
  }
  // One grouping level did best among the sets tried (0.004/0.016/0.06/0.25, 0.002/0.01/0.05, 0.005/0.03,
  // 0.01): more levels cut the full-detail order into smaller pieces and cost more at full detail than they
  // gain at the coarse levels.
  const std::vector<uint32_t> nestedLevels = CheckpointsFor(mesh, seq, {0.01});
  const std::vector<uint32_t> forsyth = CachedWithTail(full, 0), nested = NestedOrder(mesh, seq, nestedLevels);
  for (int nestedBase = 0; nestedBase < 2; ++nestedBase) {
  const std::vector<uint32_t>& baseOrder = nestedBase ? nested : forsyth;
  {
    // Full detail in the given order and every level drawn in that order: what deleting faces in place
    // (shifting the rest down, unbounded work) would give.
    Levels lv(mesh, seq);
    const std::vector<uint32_t>& order = baseOrder;
    std::vector<double> acmr;
    for (uint32_t c : checkpoints) {
      while (lv.applied < c) lv.Collapse();
      std::vector<uint32_t> slots;
      for (uint32_t f : order) {
        if (lv.removedAt[f] >= c) slots.push_back(f);
      }
      acmr.push_back(lv.Acmr(slots));
    }
    Print(nestedBase ? "shift-delete N" : "shift-delete", acmr, nullptr);
  }
  for (double ratio : {0.7, 0.8, 0.9}) {
    // Bounded: while the faces removed in one band leave from the end, the faces that the next band removes
    // are gathered, a few per collapse, into a block that travels up the prefix (the others keep their order).
    struct Band {
      uint32_t start, end, front;  // collapses [start, end) examine the first `front` slots
      size_t bit;                  // where its bits begin: one per examined face, set for a gathered one
    };
    std::vector<Band> bands;
    std::vector<uint8_t> bits;
    uint32_t bandEnd = CheckpointsFor(mesh, seq, {ratio})[0];
    uint32_t bandStart = 0, nextEnd = 0, front = 0, p = 0, g = 0, examined = 0;
    auto facesAfter = [&](uint32_t collapses) {
      uint32_t faces = mesh.FaceCount();
      for (uint32_t i = 0; i < collapses; ++i) faces -= seq.removedBegin[i + 1] - seq.removedBegin[i];
      return faces;
    };
    auto startBand = [&] {
      front = facesAfter(bandEnd);
      nextEnd = CheckpointsFor(mesh, seq, {double(front) * ratio / mesh.FaceCount()})[0];
      p = 0, g = 0, examined = 0;
      bands.push_back({bandStart, bandEnd, front, bits.size()});
    };
    startBand();
    auto gather = [&](const Levels& lv, std::vector<uint32_t>* slots, std::vector<uint32_t>* slotOf,
                      std::vector<uint32_t>*) -> uint32_t {
      uint32_t moved = 0;
      const uint64_t due = bandEnd == bandStart ? front : uint64_t(lv.applied - bandStart) * front / (bandEnd - bandStart);
      while (examined < due) {
        const uint32_t x = (*slots)[p + g];
        ++examined;
        bits.push_back(lv.removedAt[x] < nextEnd);
        if (bits.back()) {
          ++g;
          continue;
        }
        if (g) {
          const uint32_t y = (*slots)[p];
          std::swap((*slots)[p], (*slots)[p + g]);
          (*slotOf)[x] = p, (*slotOf)[y] = p + g;
          moved += 2;
        }
        ++p;
      }
      if (lv.applied == bandEnd && lv.applied < seq.CollapseCount()) {
        bandStart = bandEnd, bandEnd = nextEnd;
        startBand();
      }
      return moved;
    };
    Result r = WalkDown(mesh, seq, WithTail(full, baseOrder, bandEnd), checkpoints, gather);
    char name[32];
    std::snprintf(name, sizeof name, nestedBase ? "gather %.1f N" : "gather %.1f", ratio);
    Print(name, r.acmr, &r);
    {
      // What the moves alone would cost a sweep down, beside today's whole sweep in the same run: the
      // gathering as a replay would run it, from one bit per examined face and two cursors, moving runs of
      // staying faces as blocks (the simulation above moves them one by one, to the same effect), and the
      // swaps of removed faces with the last active face (from a list here; a replay would keep the slot
      // of each removed face in its records).
      std::vector<uint32_t> ix = mesh.indices;
      double bestGather = 1e9, bestSwap = 1e9;
      for (int rep = 0; rep < 7; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        for (const Band& b : bands) {
          uint32_t bp = 0, bg = 0, done = 0;
          for (uint32_t applied = b.start + 1; applied <= b.end; ++applied) {
            const uint32_t due = b.end == b.start ? b.front : uint32_t(uint64_t(applied - b.start) * b.front / (b.end - b.start));
            while (done < due) {
              if (bits[b.bit + done]) {
                ++bg, ++done;
                continue;
              }
              // A run of faces that stay: the block swaps past it a piece at a time (the block's own
              // order rotates, which costs nothing, its faces being scattered anyway).
              uint32_t end = done;
              while (end < due && !bits[b.bit + end]) ++end;
              for (uint32_t left = end - done; left > 0;) {
                const uint32_t k = bg ? std::min(left, bg) : left;
                if (bg) std::swap_ranges(&ix[size_t(bp) * 3], &ix[size_t(bp + k) * 3], &ix[size_t(bp + bg) * 3]);
                bp += k, left -= k;
              }
              done = end;
            }
          }
        }
        bestGather = std::min(bestGather, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        t0 = std::chrono::steady_clock::now();
        for (size_t k = 0; k < r.swaps.size(); k += 2) {
          uint32_t* a = &ix[size_t(r.swaps[k]) * 3];
          uint32_t* b = &ix[size_t(r.swaps[k + 1]) * 3];
          for (int c = 0; c < 3; ++c) std::swap(a[c], b[c]);
        }
        bestSwap = std::min(bestSwap, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
      std::printf("  %-16s moves per sweep down: gathering %.2f ms + swaps %.2f ms (%.0f ns per collapse) | today's "
                  "whole sweep down %.2f ms | %.1f bits per face\n", "", 1e3 * bestGather, 1e3 * bestSwap,
                  1e9 * (bestGather + bestSwap) / seq.CollapseCount(), 1e3 * replaySweep, double(bits.size()) / mesh.FaceCount());
      // Records: the bits, and each removed face's place (within its block, or at the end).
      frontier.push_back({name, Worst(r.acmr), r.movesPerCollapse, 1e9 * (bestGather + bestSwap) / seq.CollapseCount(),
                          bits.size() / 8.0 / mesh.VertexCount() + slotBytes});
      if (ix[0] == 0xFFFFFFFFu) std::printf(" ");  // keeps the moves from being optimised away
    }
  }
  }
  for (double ratio : {0.5, 0.8, 0.85, 0.9, 0.95}) {
    // The next rebuild level and the collapse count at which the faces then laid out at the end run out.
    uint32_t nextAt = 0;
    double level = mesh.FaceCount();
    // Each rebuild as a replay would have to keep it: the old slot of the face at each new slot.
    std::vector<std::vector<uint32_t>> rebuilds;
    auto rebuild = [&](const Levels& lv, std::vector<uint32_t>* slots, std::vector<uint32_t>* slotOf,
                       std::vector<uint32_t>*) -> uint32_t {
      if (lv.faces > level * ratio || lv.applied == seq.CollapseCount()) return 0;
      level = lv.faces;
      nextAt = CheckpointsFor(mesh, seq, {level * ratio / mesh.FaceCount()})[0];
      std::vector<uint32_t> front, tail;
      for (uint32_t s = 0; s < lv.faces; ++s) {
        const uint32_t f = (*slots)[s];
        (lv.removedAt[f] < nextAt ? tail : front).push_back(f);
      }
      std::stable_sort(tail.begin(), tail.end(), [&](uint32_t a, uint32_t b) { return lv.removedAt[a] > lv.removedAt[b]; });
      std::vector<uint32_t> order = lv.CacheOrdered(front);
      order.insert(order.end(), tail.begin(), tail.end());
      rebuilds.emplace_back(order.size());
      for (size_t i = 0; i < order.size(); ++i) rebuilds.back()[i] = (*slotOf)[order[i]];
      std::copy(order.begin(), order.end(), slots->begin());
      for (uint32_t s = 0; s < lv.faces; ++s) (*slotOf)[(*slots)[s]] = s;
      return lv.faces;
    };
    const std::vector<uint32_t> firstCut = CheckpointsFor(mesh, seq, {ratio});
    Result r = WalkDown(mesh, seq, CachedWithTail(full, firstCut[0]), checkpoints, rebuild);
    char name[32];
    std::snprintf(name, sizeof name, "relayout %.2f", ratio);
    Print(name, r.acmr, &r);
    // The rebuilds replayed from their stored slots through a scratch copy of the prefix (a split would
    // need the inverse as well, which is not counted), beside the swaps in between.
    std::vector<uint32_t> ix = mesh.indices, scratch(ix.size());
    double best = 1e9;
    size_t stored = 0;
    for (const std::vector<uint32_t>& p : rebuilds) stored += p.size();
    for (int rep = 0; rep < 7; ++rep) {
      const auto t0 = std::chrono::steady_clock::now();
      for (const std::vector<uint32_t>& p : rebuilds) {
        for (size_t i = 0; i < p.size(); ++i) std::memcpy(&scratch[i * 3], &ix[size_t(p[i]) * 3], 12);
        std::memcpy(ix.data(), scratch.data(), p.size() * 12);
      }
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    if (ix[0] == 0xFFFFFFFFu) std::printf(" ");
    const double swaps = TimeSwaps(r.swaps, mesh.indices);
    std::printf("  %-16s rebuilds per sweep down %.2f ms + swaps %.2f ms (%.0f ns per collapse), worst rebuild %u faces | "
                "stored slots %.1f bytes per vertex\n", "", 1e3 * best, 1e3 * swaps, 1e9 * (best + swaps) / seq.CollapseCount(),
                r.worstStepMoves, 3.0 * stored / mesh.VertexCount());
    frontier.push_back({name, Worst(r.acmr), r.movesPerCollapse, 1e9 * (best + swaps) / seq.CollapseCount(),
                        3.0 * stored / mesh.VertexCount()});
  }
  // Amortised re-layouts that need no stored order: whenever the face count falls by the factor r, the
  // prefix is partitioned at once, stably: the faces that outlive the next band keep their order at the
  // front, the band's own faces go to the end, last removed first, so that they leave with no moves. Every
  // level is then drawn in the base order (Forsyth's, or the nested one), as shift-delete draws it, but
  // for the band still waiting at the end. "+ every 4x": the front is also cache-ordered afresh for the
  // level whenever the face count has fallen four-fold, from a stored order (3 bytes per face then
  // present; a quarter, a sixteenth... of the faces: about a third of the faces in all). "+4x s": the
  // band's faces keep their order at the end too, so the bits alone say where every face goes, and each
  // leaves by a swap with the last active face (the tail then draws in the base order, sparse as it is,
  // rather than in removal order).
  for (int variant = 0; variant < 4; ++variant) {
    const bool stableTail = variant == 3;
    const std::vector<uint32_t>& baseOrder = variant == 1 ? nested : forsyth;
    for (double ratio : {0.8, 0.85, 0.9, 0.95}) {
      uint32_t nextAt = CheckpointsFor(mesh, seq, {ratio})[0];
      double level = mesh.FaceCount(), lastRebuild = mesh.FaceCount();
      struct Band {
        uint32_t faces;                  // the prefix partitioned
        std::vector<uint8_t> toEnd;      // per face of the prefix: 1 if it goes to the end
        std::vector<uint32_t> tailFrom;  // the slots the faces at the end come from, in their new order
        std::vector<uint32_t> order;     // when cache-ordered afresh: the old slot of each new slot
      };
      std::vector<Band> bands;
      auto partition = [&](const Levels& lv, std::vector<uint32_t>* slots, std::vector<uint32_t>* slotOf,
                           std::vector<uint32_t>*) -> uint32_t {
        if (lv.faces > level * ratio || lv.applied == seq.CollapseCount()) return 0;
        level = lv.faces;
        nextAt = CheckpointsFor(mesh, seq, {level * ratio / mesh.FaceCount()})[0];
        Band b;
        b.faces = lv.faces;
        b.toEnd.resize(lv.faces);
        std::vector<uint32_t> front, tail;
        for (uint32_t s = 0; s < lv.faces; ++s) {
          const uint32_t f = (*slots)[s];
          b.toEnd[s] = lv.removedAt[f] < nextAt;
          (b.toEnd[s] ? tail : front).push_back(f);
        }
        if (variant >= 2 && lv.faces * 4 <= lastRebuild) {
          lastRebuild = lv.faces;
          front = lv.CacheOrdered(front);
        }
        if (!stableTail) {
          std::stable_sort(tail.begin(), tail.end(), [&](uint32_t a, uint32_t c) { return lv.removedAt[a] > lv.removedAt[c]; });
          for (uint32_t f : tail) b.tailFrom.push_back((*slotOf)[f]);
        }
        front.insert(front.end(), tail.begin(), tail.end());
        if (lastRebuild == lv.faces) {
          for (uint32_t f : front) b.order.push_back((*slotOf)[f]);
        }
        std::copy(front.begin(), front.end(), slots->begin());
        for (uint32_t s = 0; s < lv.faces; ++s) (*slotOf)[(*slots)[s]] = s;
        bands.push_back(std::move(b));
        return lv.faces;
      };
      Result r = WalkDown(mesh, seq, WithTail(full, baseOrder, nextAt), checkpoints, partition);
      char name[32];
      std::snprintf(name, sizeof name, "partition %.2f%s", ratio, variant == 1 ? " N" : variant == 2 ? "+4x" : variant == 3 ? "+4x s" : "");
      Print(name, r.acmr, &r);
      // Each band's partition as a replay would run it: the faces bound for the end copied out from their
      // stored slots, the rest slid down in place by their bits, the copied faces written behind them.
      std::vector<uint32_t> ix = mesh.indices, scratch(ix.size());
      double best = 1e9;
      size_t bits = 0, stored = 0;
      for (const Band& b : bands) {
        bits += b.order.empty() ? b.faces : 0;
        stored += b.order.empty() ? b.tailFrom.size() : b.order.size();
      }
      for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Band& b : bands) {
          if (!b.order.empty()) {
            for (size_t i = 0; i < b.order.size(); ++i) std::memcpy(&scratch[i * 3], &ix[size_t(b.order[i]) * 3], 12);
            std::memcpy(ix.data(), scratch.data(), b.order.size() * 12);
            continue;
          }
          if (stableTail) {
            // Both sides in order: every face written to both, kept on its own side.
            uint32_t *out = ix.data(), *t = scratch.data();
            const uint32_t* in = ix.data();
            const uint8_t* toEnd = b.toEnd.data();
            for (uint32_t s = 0; s < b.faces; ++s, in += 3) {
              const uint32_t a = in[0], c = in[1], d = in[2], e = toEnd[s];
              out[0] = a, out[1] = c, out[2] = d, t[0] = a, t[1] = c, t[2] = d;
              out += 3 * (1 - e), t += 3 * e;
            }
            std::memcpy(out, scratch.data(), size_t(t - scratch.data()) * 4);
            continue;
          }
          for (size_t i = 0; i < b.tailFrom.size(); ++i) std::memcpy(&scratch[i * 3], &ix[size_t(b.tailFrom[i]) * 3], 12);
          uint32_t* out = ix.data();
          const uint32_t* in = ix.data();
          const uint8_t* toEnd = b.toEnd.data();
          for (uint32_t s = 0; s < b.faces; ++s, in += 3) {
            const uint32_t a = in[0], c = in[1], d = in[2];  // written always, kept only when the face stays
            out[0] = a, out[1] = c, out[2] = d;
            out += 3 * (1 - toEnd[s]);
          }
          std::memcpy(out, scratch.data(), b.tailFrom.size() * 12);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      }
      // The floor for any kernel: each band's prefix copied once as one block, as fast as memory goes.
      double floor = 1e9;
      for (int rep = 0; rep < 7; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Band& b : bands) std::memcpy(scratch.data(), ix.data(), size_t(b.faces) * 12);
        floor = std::min(floor, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (scratch[rep] == 0xFFFFFFFFu) std::printf(" ");
      }
      if (ix[0] == 0xFFFFFFFFu) std::printf(" ");
      if (stableTail) best += TimeSwaps(r.swaps, mesh.indices);
      const double extraBytes = (bits / 8.0 + 3.0 * stored) / mesh.VertexCount() + (stableTail ? slotBytes : 0);
      std::printf("  %-16s partitions%s per sweep down %.2f ms (%.0f ns per collapse; the same bytes copied as blocks %.0f ns), "
                  "worst step %u faces | %.1f bits per face, stored slots %.1f bytes per vertex\n", "", stableTail ? " and swaps" : "", 1e3 * best,
                  1e9 * best / seq.CollapseCount(), 1e9 * floor / seq.CollapseCount(), r.worstStepMoves, double(bits) / mesh.FaceCount(), 3.0 * stored / mesh.VertexCount());
      frontier.push_back({name, Worst(r.acmr), r.movesPerCollapse, 1e9 * best / seq.CollapseCount(), extraBytes});
    }
  }
  // Per scheme: what it draws at its worst level beside what a replay running it would cost, the moves
  // timed alone and added to today's whole sweep down (an estimate: the replay's own records would grow
  // as well), and the records it would add to today's.
  std::printf("  frontier (today's sweep down %.2f ms = %.0f M collapses/s, refinement data %.1f bytes per vertex):\n",
              1e3 * replaySweep, seq.CollapseCount() / replaySweep / 1e6, todayBytes);
  std::printf("  %-16s %7s %13s %9s %9s %13s\n", "scheme", "worst", "writes/coll.", "+ns/coll.", "est. M/s", "bytes/vertex");
  for (const Frontier& f : frontier) {
    const double sweep = replaySweep + f.extraNs * 1e-9 * seq.CollapseCount();
    std::printf("  %-16s %7.3f %13.2f %9.1f %9.0f %13.1f\n", f.name.c_str(), f.worst, f.moves, f.extraNs,
                seq.CollapseCount() / sweep / 1e6, todayBytes + f.extraBytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) files = bench::RealMeshes({bench::kBunny, bench::kNefertiti});
  for (const std::string& f : files) Run(f);
  return 0;
}
