#include "platform/d3dx/pmesh/pm_simplify.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/d3dx/mesh/parallel.h"
#include "platform/d3dx/pmesh/pm_collapse_check.h"
#include "platform/d3dx/pmesh/pm_parallel.h"
#include "platform/d3dx/pmesh/pm_position_queue.h"
#include "platform/d3dx/pmesh/pm_working_mesh.h"

namespace pm {
namespace {

// What one thread needs to run the greedy loop: its checker, its queue and its scratch.
struct Worker {
  explicit Worker(const WorkingMesh& mesh) : checker(mesh), queue(mesh.positionCount, mesh.positionKey.data()) {}
  CollapseChecker checker;
  PositionQueue queue;
  CollapsePlan plan;
  std::vector<uint32_t> listScratch, ringScratch;
};

class Simplifier {
 public:
  Simplifier(const Input& input, uint32_t threads) : input_(input), threads_(threads) {
    mesh_.Build(input);
    main_ = std::make_unique<Worker>(mesh_);
    state_.assign(mesh_.positionCount, State{0.0f, kNone, 0});
  }

  Sequence Run() {
    Sequence seq;
    seq.collapseBegin.reserve(mesh_.positionCount + 1);
    seq.moved.reserve(mesh_.vertexCount);
    seq.target.reserve(mesh_.vertexCount);
    seq.cornerBegin.reserve(mesh_.vertexCount + 1);
    seq.corners.reserve(size_t(mesh_.faceCount) * 2);
    seq.removedBegin.reserve(mesh_.positionCount + 1);
    seq.removed.reserve(mesh_.faceCount);

    Worker& w0 = *main_;
    CollapseChecker* checker_ = &w0.checker;
    PositionQueue& queue = w0.queue;
    CollapsePlan& plan = w0.plan;
    std::vector<uint32_t>& ringScratch_ = w0.ringScratch;
    uint32_t faces = mesh_.faceCount, vertices = mesh_.vertexCount;
    if (UseBlocks()) RunBlocks(&seq, &faces, &vertices);
    // Every position is costed and checked in full the first time it comes to the top, so it comes in at
    // a lower bound: the cheapest cost onto a neighbour from the positions alone.
    std::vector<float> bound(mesh_.positionCount);
    ForRanges(mesh_.positionCount, [&](uint32_t begin, uint32_t end) {
      for (uint32_t p = begin; p < end; ++p) {
        float b = INFINITY;
        const uint32_t* list = mesh_.faces.Begin(p);
        for (uint32_t i = 0; i < mesh_.faces.Count(p); ++i) {
          for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t w = mesh_.PositionOfCorner(list[i], k);
            if (w != p) b = std::min(b, float(checker_->PositionCost(p, w)));
          }
        }
        bound[p] = b;
      }
    });
    for (uint32_t p = 0; p < mesh_.positionCount; ++p) {
      if (bound[p] != INFINITY) state_[p].floor = bound[p];  // else no neighbour to move onto
    }
    queue.Fill(bound.data());

    const bool byFaces = input_.limit == Limit::Faces;
    // A plan just made for the position at the top, with nothing changed since: it need not be made again.
    bool fresh = false;
    // The distance from a moving position to its new faces only counts once the mesh is down to a sixth
    // of its faces. Before that the faces are small beside the surface's curvature and the quadric alone
    // orders the collapses about as well: charging the distance from the start gave the same error at
    // 10 % of the faces and below, at a third more time, since a position costed by its quadric alone
    // (its queue entry) is then further below its full cost and comes out to be costed more often; from
    // a sixth on it costs about a tenth. Queue entries from before stay lower bounds, so the switch needs
    // nothing else.
    const uint64_t reachFrom = uint64_t(mesh_.faceCount) / 6;
    checker_->SetReach(faces <= reachFrom);
    while (!queue.Empty() && (byFaces ? faces : vertices) > input_.minimum) {
      if (faces <= reachFrom) checker_->SetReach(true);
      const uint32_t from = queue.Top();
      // Everything about the position is cold by now (the cheapest collapse jumps about the mesh): ask
      // for the records the check starts from all at once instead of one after the other.
      __builtin_prefetch(&state_[from]);
      __builtin_prefetch(&mesh_.weight[from]);
      __builtin_prefetch(&mesh_.vertexBegin[from]);
      __builtin_prefetch(&mesh_.position[from]);
      __builtin_prefetch(&mesh_.positionQuadric[from]);
      __builtin_prefetch(reinterpret_cast<const char*>(&mesh_.positionQuadric[from]) + 64);
      mesh_.faces.Prefetch(from);
      const float queuedCost = queue.TopCost();
      if (!(fresh && plan.from == from)) {
        // Positions come in by their cheapest candidate alone; the first time one comes to the top, its
        // cheapest allowed collapse takes its place, at its own (higher or equal) cost. The same happens
        // when its queued move is no longer allowed or costs more now.
        if (!state_[from].checked || !checker_->Evaluate(from, state_[from].target, &plan) || float(plan.cost) > queuedCost) {
          fresh = Requeue(w0, from, true, &plan) && queue.Top() == from;
          continue;
        }
      }
      fresh = false;
      const uint32_t count = byFaces ? faces : vertices;
      const uint32_t drop = byFaces ? plan.removedFaces : plan.mapCount;
      if (count - input_.minimum < drop) {
        queue.Remove(from);  // would overshoot the minimum; something smaller may still fit
        continue;
      }
      // Whose options change: u's neighbours (they lose u and gain v, and their faces change), v (its
      // quadric grew), and neighbours of v whose best move was onto v. The others keep their options and
      // costs; whether their move is still allowed is checked when it comes out of the queue.
      //
      // Only v is costed again in full. Every other cost is a sum of squares that a collapse only ever
      // adds to, and a neighbour of u loses one candidate and may gain v, so its cheapest candidate is
      // at least the cheaper of its last floor and its cost onto v: queued at that bound, it is costed
      // and checked in full only when it comes to the top, and a neighbour of v that aimed at v keeps
      // its entry, which the check on the way out finds too cheap. Most positions are touched many
      // times before they come out, and are now costed once.
      ringScratch_.clear();
      {
        const uint32_t* list = mesh_.faces.Begin(plan.from);
        for (uint32_t i = 0; i < mesh_.faces.Count(plan.from); ++i) {
          for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t w = mesh_.PositionOfCorner(list[i], k);
            if (w != plan.from && w != plan.to) ringScratch_.push_back(w);
          }
        }
      }
      // Their quadrics and records are read below, after the collapse: ask for them now.
      for (uint32_t w : ringScratch_) {
        __builtin_prefetch(&mesh_.positionQuadric[w]);
        __builtin_prefetch(reinterpret_cast<const char*>(&mesh_.positionQuadric[w]) + 64);
        __builtin_prefetch(&state_[w]);
      }
      Apply(w0, plan, &seq, nullptr);
      queue.Remove(plan.from);
      faces -= plan.removedFaces;
      vertices -= plan.mapCount;
      Requeue(w0, plan.to);
      std::sort(ringScratch_.begin(), ringScratch_.end());
      ringScratch_.erase(std::unique(ringScratch_.begin(), ringScratch_.end()), ringScratch_.end());
      for (uint32_t w : ringScratch_) {
        if (!queue.Contains(w)) {
          Requeue(w0, w);  // it had no allowed move; the change may have given it one
          continue;
        }
        State& sw = state_[w];
        sw.floor = std::min(sw.floor, float(checker_->PositionCost(w, plan.to)));
        sw.checked = 0;
        queue.Set(w, sw.floor);
      }
    }
    // The faces were recorded by the simplifier's numbers; the sequence speaks the input's.
    for (uint32_t& c : seq.corners) c = mesh_.faceInput[c / 3] * 3 + c % 3;
    for (uint32_t& f : seq.removed) f = mesh_.faceInput[f];
    return seq;
  }

 private:
  // Returns whether p stays in the queue; *out (when given) then holds the plan its cost came from.
  bool Requeue(Worker& worker, uint32_t p, bool checked = false, CollapsePlan* out = nullptr) {
    CollapsePlan local;
    CollapsePlan& plan = out ? *out : local;
    PositionQueue& queue = worker.queue;
    CollapseChecker* checker_ = &worker.checker;
    State& sp = state_[p];
    sp.target = kNone;
    sp.checked = checked;
    if (checked ? checker_->Best(p, &plan) : checker_->Cheapest(p, &plan)) {
      sp.floor = float(plan.floor);
      queue.Set(p, float(plan.cost));
      sp.target = plan.to;
      return true;
    }
    queue.Remove(p);
    return false;
  }

  // region: where v's list moves when it outgrows its slot, while blocks run on several threads.
  void Apply(Worker& worker, const CollapsePlan& plan, Sequence* seq, FaceLists::Region* region) {
    worker.checker.Forget();
    std::vector<uint32_t>& listScratch_ = worker.listScratch;
    const uint32_t u = plan.from, v = plan.to;
    __builtin_prefetch(&mesh_.positionQuadric[v]);  // added to at the end
    __builtin_prefetch(reinterpret_cast<const char*>(&mesh_.positionQuadric[v]) + 64);
    // Copy u's list: the arena may move while v's list grows.
    listScratch_.assign(mesh_.faces.Begin(u), mesh_.faces.Begin(u) + mesh_.faces.Count(u));

    for (uint32_t j = 0; j < plan.mapCount; ++j) {
      seq->moved.push_back(plan.mapFrom[j]);
      seq->target.push_back(plan.mapTo[j]);
      for (uint32_t f : listScratch_) {
        if (FaceHasPosition(f, v)) continue;
        for (uint32_t k = 0; k < 3; ++k) {
          if (mesh_.face[f].corner[k] == plan.mapFrom[j]) seq->corners.push_back(f * 3 + k);
        }
      }
      seq->cornerBegin.push_back(uint32_t(seq->corners.size()));
    }
    seq->collapseBegin.push_back(uint32_t(seq->moved.size()));

    for (uint32_t f : listScratch_) {
      if (FaceHasPosition(f, v)) {
        seq->removed.push_back(f);
        mesh_.face[f].flags &= ~WorkingMesh::kFaceAlive;
        for (uint32_t k = 0; k < 3; ++k) {
          const uint32_t p = mesh_.PositionOfCorner(f, k);
          if (p == u) continue;
          bool earlier = false;  // a degenerate face is listed once per distinct position
          for (uint32_t i = 0; i < k; ++i) earlier |= mesh_.PositionOfCorner(f, i) == p;
          if (!earlier) mesh_.faces.Remove(p, f);
        }
      } else {
        for (uint32_t k = 0; k < 3; ++k) {
          uint32_t& c = mesh_.face[f].corner[k];
          if (mesh_.face[f].position[k] != u) continue;
          mesh_.face[f].position[k] = v;
          for (uint32_t j = 0; j < plan.mapCount; ++j) {
            if (plan.mapFrom[j] == c) {
              c = plan.mapTo[j];
              break;
            }
          }
        }
        if (region) mesh_.faces.Push(v, f, region);
        else mesh_.faces.Push(v, f);
      }
    }
    mesh_.faces.Clear(u);
    seq->removedBegin.push_back(uint32_t(seq->removed.size()));
    // A face folded onto another is its twin from now on: the two leave together.
    if (plan.landing != kNone) {
      mesh_.face[plan.landing].flags |= WorkingMesh::kFaceTwin;
      mesh_.face[plan.landingOn].flags |= WorkingMesh::kFaceTwinned;
      ++mesh_.twinCount;
    }

    mesh_.positionQuadric[v].Add(mesh_.positionQuadric[u]);
    mesh_.planeWeight[v] += mesh_.planeWeight[u];
    mesh_.SetSelfError(v, mesh_.positionQuadric[v].Eval(mesh_.Position(v)));
    if (plan.landing != kNone) mesh_.AddBorderPlanes(plan.landing);
    if (mesh_.attributeCount > 0) {
      for (uint32_t j = 0; j < plan.mapCount; ++j) {
        attribute_quadric::Add(mesh_.AttributeQuadric(plan.mapTo[j]), mesh_.AttributeQuadric(plan.mapFrom[j]),
                               mesh_.attributeCount);
      }
    }
    // A pinned target stays pinned; otherwise the stronger weight wins.
    if (mesh_.weight[v] > 0) mesh_.weight[v] = std::max(mesh_.weight[v], mesh_.weight[u]);
  }

  bool FaceHasPosition(uint32_t f, uint32_t p) const {
    return mesh_.PositionOfCorner(f, 0) == p || mesh_.PositionOfCorner(f, 1) == p || mesh_.PositionOfCorner(f, 2) == p;
  }

  const Input& input_;
  const uint32_t threads_;
  WorkingMesh mesh_;
  std::unique_ptr<Worker> main_;
  // Per position, in one record since they are read together.
  struct State {
    float floor;       // while queued: at most the cost of its cheapest candidate
    uint32_t target;   // of the queued collapse
    uint32_t checked;  // the queued cost is that of a collapse that passed the checks
  };
  std::vector<State> state_;
  // Large meshes first go down in blocks, side by side on several threads. The faces are cut into
  // kBlocks runs of their Morton order (spatial blocks of about equal size). A position moves in this
  // phase only when it and all its neighbours have every face in one block: a collapse then writes only
  // to the faces of that block and to positions and vertices no other block reads (the target's list and
  // quadric, the faces removed from the neighbours' lists, the neighbours' queue records), and what its
  // checks read outside the block (the places and quadrics of the positions on block borders) nothing
  // writes until the blocks are done. Each block runs the greedy loop on its own (see the rounds below);
  // the blocks' collapses commute, so their sequences merge into one by cost, which keeps each
  // level near what one greedy loop gives. The ordinary loop then takes what is left, borders included.
  // The number of blocks is fixed, not the number of threads, so the sequence is the same on any number
  // of threads.
  static constexpr uint32_t kBlockMinFaces = 65536;
  static constexpr uint32_t kBlocks = 16;
  static constexpr double kBlockShare = 0.5, kBlockFloor = 0.1;

  bool UseBlocks() const {
    if (mesh_.faceCount < kBlockMinFaces) return false;
    const uint64_t count = input_.limit == Limit::Faces ? mesh_.faceCount : mesh_.vertexCount;
    return uint64_t(input_.minimum) * 10 <= count;  // the blocks stop well above the minimum
  }

  struct Block {
    std::vector<uint32_t> members;  // the positions all of whose faces are in the block
    uint32_t faces = 0;
    uint32_t removedFaces = 0, removedVertices = 0;
    Sequence seq;
    std::vector<float> cost;  // per collapse of seq
    float lastCost = 0;       // the dearest collapse so far
    FaceLists::Region region;
  };

  void RunBlocks(Sequence* seq, uint32_t* faces, uint32_t* vertices) {
    const uint32_t step = (mesh_.faceCount + kBlocks - 1) / kBlocks;
    std::vector<Block> blocks(kBlocks);
    for (uint32_t b = 0; b < kBlocks; ++b) {
      blocks[b].faces = std::min(mesh_.faceCount, (b + 1) * step) - std::min(mesh_.faceCount, b * step);
    }
    std::vector<uint32_t> regionOf(mesh_.positionCount, kNone);
    for (uint32_t p = 0; p < mesh_.positionCount; ++p) {
      const uint32_t n = mesh_.faces.Count(p);
      if (n == 0) continue;
      const uint32_t* list = mesh_.faces.Begin(p);
      uint32_t r = list[0] / step;
      for (uint32_t i = 1; i < n && r != kNone; ++i) {
        if (list[i] / step != r) r = kNone;
      }
      regionOf[p] = r;
      if (r != kNone) blocks[r].members.push_back(p);
    }
    // Room for the lists that outgrow their slots, per block, taken before the threads start.
    for (Block& blk : blocks) blk.region = mesh_.faces.Reserve(size_t(blk.faces) * 6 + 4096);
    bound_.assign(mesh_.positionCount, INFINITY);

    const bool oneThread = threads_ == 1;
    // Two rounds. In the first every block goes down to kBlockShare of its faces, which costs more in
    // some blocks than in others; in the second the others catch up with the dearest: they go on while
    // their collapses cost no more than its last one (down to kBlockFloor), which is where the greedy
    // order would have taken every block by then. Taking every block down to a fifth of its faces
    // instead forced the costly ones far past that (nefertiti: a Hausdorff distance of 1.79 % at every
    // level from 20 % down, against 0.17 % at 10 %); the cheapest block's cost as the cap kept the
    // error as well but left more to the serial loop.
    // Scratch per thread of the mesh library's pool (slot 0 is this thread); a block that runs out of
    // memory on a helper comes back here as bad_alloc.
    std::vector<std::unique_ptr<Worker>> owned(oneThread ? 1 : mesh_parallel::ThreadsFor(kBlocks));
    for (int round = 0; round < 2; ++round) {
      float ceiling = INFINITY;
      if (round == 1) {
        ceiling = 0;
        for (const Block& blk : blocks) ceiling = std::max(ceiling, blk.lastCost);
      }
      const double share = round == 0 ? kBlockShare : kBlockFloor;
      auto work = [&](std::size_t b, std::size_t slot) {
        Worker* worker = main_.get();
        if (slot != 0) {
          if (!owned[slot]) owned[slot] = std::make_unique<Worker>(mesh_);
          worker = owned[slot].get();
        }
        RunBlock(*worker, blocks[b], uint32_t(b), regionOf.data(), share, ceiling);
      };
      if (oneThread) {
        for (uint32_t b = 0; b < kBlocks; ++b) work(b, 0);
      } else {
        mesh_parallel::ForEach(kBlocks, work);
      }
    }

    // The merge: the cheapest next collapse of any block, ties to the lower block.
    std::vector<uint32_t> head(kBlocks, 0);
    for (;;) {
      uint32_t best = kNone;
      for (uint32_t b = 0; b < kBlocks; ++b) {
        if (head[b] == blocks[b].cost.size()) continue;
        if (best == kNone || blocks[b].cost[head[b]] < blocks[best].cost[head[best]]) best = b;
      }
      if (best == kNone) break;
      AppendCollapse(blocks[best].seq, head[best]++, seq);
    }
    for (const Block& blk : blocks) {
      *faces -= blk.removedFaces;
      *vertices -= blk.removedVertices;
    }
    state_.assign(mesh_.positionCount, State{0.0f, kNone, 0});
  }

  static void AppendCollapse(const Sequence& from, uint32_t i, Sequence* to) {
    for (uint32_t r = from.collapseBegin[i]; r < from.collapseBegin[i + 1]; ++r) {
      to->moved.push_back(from.moved[r]);
      to->target.push_back(from.target[r]);
      to->corners.insert(to->corners.end(), from.corners.begin() + from.cornerBegin[r],
                         from.corners.begin() + from.cornerBegin[r + 1]);
      to->cornerBegin.push_back(uint32_t(to->corners.size()));
    }
    to->collapseBegin.push_back(uint32_t(to->moved.size()));
    to->removed.insert(to->removed.end(), from.removed.begin() + from.removedBegin[i],
                       from.removed.begin() + from.removedBegin[i + 1]);
    to->removedBegin.push_back(uint32_t(to->removed.size()));
  }

  void RunBlock(Worker& w, Block& blk, uint32_t b, const uint32_t* regionOf, double share, float ceiling) {
    CollapseChecker& checker = w.checker;
    checker.SetRegion(regionOf, b);
    checker.SetReach(false);  // the blocks stop before the mesh is down to the sixth where it starts
    for (uint32_t p : blk.members) {
      float bound = INFINITY;
      const uint32_t* list = mesh_.faces.Begin(p);
      for (uint32_t i = 0; i < mesh_.faces.Count(p); ++i) {
        for (uint32_t k = 0; k < 3; ++k) {
          const uint32_t q = mesh_.PositionOfCorner(list[i], k);
          if (q != p) bound = std::min(bound, float(checker.PositionCost(p, q)));
        }
      }
      bound_[p] = bound;
      state_[p] = State{bound == INFINITY ? 0.0f : bound, kNone, 0};
    }
    PositionQueue& queue = w.queue;
    queue.Fill(blk.members.data(), uint32_t(blk.members.size()), bound_.data());
    blk.seq.collapseBegin.reserve(blk.members.size() + 1);
    blk.seq.removedBegin.reserve(blk.members.size() + 1);
    blk.cost.reserve(blk.members.size());
    blk.seq.removed.reserve(blk.faces);
    CollapsePlan& plan = w.plan;
    std::vector<uint32_t>& ring = w.ringScratch;
    uint32_t faces = blk.faces - blk.removedFaces;
    const uint32_t stopAt = uint32_t(blk.faces * share);
    bool fresh = false;
    while (!queue.Empty() && faces > stopAt) {
      const uint32_t from = queue.Top();
      const float queuedCost = queue.TopCost();
      if (!(fresh && plan.from == from)) {
        if (!state_[from].checked || !checker.Evaluate(from, state_[from].target, &plan) || float(plan.cost) > queuedCost) {
          fresh = Requeue(w, from, true, &plan) && queue.Top() == from;
          continue;
        }
      }
      fresh = false;
      if (float(plan.cost) > ceiling) break;
      if (plan.landing != kNone) {  // marks faces outside the target's list; left to the serial loop
        queue.Remove(from);
        continue;
      }
      const uint32_t growth = mesh_.faces.Count(plan.from) + mesh_.faces.Count(plan.to);
      if (blk.region.end - blk.region.next < FaceLists::MaxGrowth(growth)) break;
      ring.clear();
      const uint32_t* list = mesh_.faces.Begin(plan.from);
      for (uint32_t i = 0; i < mesh_.faces.Count(plan.from); ++i) {
        for (uint32_t k = 0; k < 3; ++k) {
          const uint32_t q = mesh_.PositionOfCorner(list[i], k);
          if (q != plan.from && q != plan.to) ring.push_back(q);
        }
      }
      Apply(w, plan, &blk.seq, &blk.region);
      blk.cost.push_back(float(plan.cost));
      blk.lastCost = std::max(blk.lastCost, float(plan.cost));
      queue.Remove(plan.from);
      faces -= plan.removedFaces;
      blk.removedFaces += plan.removedFaces;
      blk.removedVertices += plan.mapCount;
      Requeue(w, plan.to);
      std::sort(ring.begin(), ring.end());
      ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
      for (uint32_t q : ring) {
        if (!queue.Contains(q)) {
          Requeue(w, q);
          continue;
        }
        State& sq = state_[q];
        sq.floor = std::min(sq.floor, float(checker.PositionCost(q, plan.to)));
        sq.checked = 0;
        queue.Set(q, sq.floor);
      }
    }
    queue.Clear();
    checker.SetRegion(nullptr, kNone);
  }
  std::vector<float> bound_;
};

}  // namespace

Sequence Simplify(const Input& input, uint32_t threads) { return Simplifier(input, threads).Run(); }

Sequence Simplify(const Input& input) { return Simplify(input, 0); }

}  // namespace pm
