#include "platform/d3dx/pmesh/pm_simplify.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/d3dx/pmesh/pm_collapse_check.h"
#include "platform/d3dx/pmesh/pm_parallel.h"
#include "platform/d3dx/pmesh/pm_position_queue.h"
#include "platform/d3dx/pmesh/pm_working_mesh.h"

namespace pm {
namespace {

class Simplifier {
 public:
  explicit Simplifier(const Input& input) : input_(input) {
    mesh_.Build(input);
    checker_ = std::make_unique<CollapseChecker>(mesh_);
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

    PositionQueue queue(mesh_.positionCount, mesh_.positionKey.data());
    CollapsePlan plan;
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

    uint32_t faces = mesh_.faceCount, vertices = mesh_.vertexCount;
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
          fresh = Requeue(queue, from, true, &plan) && queue.Top() == from;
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
      Apply(plan, &seq);
      queue.Remove(plan.from);
      faces -= plan.removedFaces;
      vertices -= plan.mapCount;
      Requeue(queue, plan.to);
      std::sort(ringScratch_.begin(), ringScratch_.end());
      ringScratch_.erase(std::unique(ringScratch_.begin(), ringScratch_.end()), ringScratch_.end());
      for (uint32_t w : ringScratch_) {
        if (!queue.Contains(w)) {
          Requeue(queue, w);  // it had no allowed move; the change may have given it one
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
  bool Requeue(PositionQueue& queue, uint32_t p, bool checked = false, CollapsePlan* out = nullptr) {
    CollapsePlan local;
    CollapsePlan& plan = out ? *out : local;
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

  void Apply(const CollapsePlan& plan, Sequence* seq) {
    checker_->Forget();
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
        mesh_.faces.Push(v, f);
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
  WorkingMesh mesh_;
  std::unique_ptr<CollapseChecker> checker_;
  // Per position, in one record since they are read together.
  struct State {
    float floor;       // while queued: at most the cost of its cheapest candidate
    uint32_t target;   // of the queued collapse
    uint32_t checked;  // the queued cost is that of a collapse that passed the checks
  };
  std::vector<State> state_;
  std::vector<uint32_t> listScratch_, ringScratch_;
};

}  // namespace

Sequence Simplify(const Input& input) { return Simplifier(input).Run(); }

}  // namespace pm
