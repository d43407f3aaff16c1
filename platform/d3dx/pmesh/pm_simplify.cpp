#include "platform/d3dx/pmesh/pm_simplify.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/d3dx/mesh/parallel.h"
#include "platform/d3dx/pmesh/pm_collapse_check.h"
#include "platform/d3dx/pmesh/pm_morton.h"
#include "platform/d3dx/pmesh/pm_parallel.h"
#include "platform/d3dx/pmesh/pm_position_queue.h"
#include "platform/d3dx/pmesh/pm_working_mesh.h"

namespace pm {
namespace {

// A plan kept while its position waits in the queue; see Simplifier::Run. Slots by position, a
// plan of more vertices than fit is not kept.
constexpr uint32_t kParkedSlots = 4096;
constexpr uint32_t kParkedSlotsSerial = 1u << 18;  // the serial loop's limit (see Simplifier::Run)
constexpr uint32_t kParkedVertices = 6;
// Per position, in one record since they are read together.
struct State {
  float floor;       // while queued: at most the cost of its cheapest candidate
  uint32_t target;   // of the queued collapse
  uint32_t checked;  // the queued cost is that of a collapse that passed the checks
  // The stamp of the last collapse that wrote it (see Simplifier::Run), here beside what the top's check
  // reads first rather than in an array of its own, which cost one more cache miss per top.
  uint32_t changedAt;
};
struct ParkedPlan {
  CollapsePlanHeader plan;
  uint32_t at = 0;  // the collapses made before it
  uint8_t phase = 0;
  uint32_t mapFrom[kParkedVertices], mapTo[kParkedVertices];
  void Park(const CollapsePlan& p, uint32_t collapses, uint8_t costPhase) {
    if (p.mapCount > kParkedVertices) {
      plan.from = kNone;
      return;
    }
    plan = p;
    at = collapses;
    phase = costPhase;
    std::copy(p.mapFrom, p.mapFrom + p.mapCount, mapFrom);
    std::copy(p.mapTo, p.mapTo + p.mapCount, mapTo);
  }
  // Whether the plan kept here is the one a new check of from onto target would make: it is for that
  // move, under the same cost terms, it costs no more than the queue holds, and neither position was
  // written since it was made (State::changedAt).
  bool Holds(uint32_t from, uint32_t target, const State* state, uint8_t costPhase, float queuedCost) const {
    return plan.from == from && plan.to == target && phase == costPhase && state[from].changedAt <= at &&
           state[target].changedAt <= at && !(float(plan.cost) > queuedCost);
  }
  void Unpark(CollapsePlan* p) const {
    static_cast<CollapsePlanHeader&>(*p) = plan;
    std::copy(mapFrom, mapFrom + plan.mapCount, p->mapFrom);
    std::copy(mapTo, mapTo + plan.mapCount, p->mapTo);
  }
};

// What one thread needs to run the greedy loop: its checker, its queue and its scratch.
struct Worker {
  explicit Worker(const WorkingMesh& mesh) : checker(mesh), queue(mesh.positionCount, mesh.positionKey.data()) {}
  CollapseChecker checker;
  PositionQueue queue;
  CollapsePlan plan;
  std::vector<uint32_t> listScratch, ringScratch;
  std::vector<ParkedPlan> parked;  // the blocks' (see RunBlock)
};

class Simplifier {
 public:
  Simplifier(const Input& input, uint32_t threads) : input_(input), threads_(threads) {
    // The blocks' passes take their lists' room from the arena as they start (see BlockRoom).
    size_t room = 0;
    if (UseBlocks(input.faceCount, input.vertexCount)) {
      for (uint32_t pass = 0; pass <= kLaterPasses; ++pass) room += BlockRoom(input.faceCount, pass, kBlocks);
    }
    mesh_.Build(input, room);
    main_ = std::make_unique<Worker>(mesh_);
    state_.assign(mesh_.positionCount, State{0.0f, kNone, 0, 0});
  }

  Sequence Run() {
    Sequence seq;
    Reserve(&seq);
    const uint32_t allFaces = mesh_.faceCount;  // the shares below are of these, not of what Compact keeps
    uint32_t faces = mesh_.faceCount, vertices = mesh_.vertexCount;
    // The records so far are in the input's numbers from here on (see Compact).
    size_t convertedCorners = 0, convertedRemoved = 0;
    if (UseBlocks(mesh_.faceCount, mesh_.vertexCount)) {
      RunBlocks(&seq, &faces, &vertices);  // records its faces in the input's numbers
      convertedCorners = seq.corners.size();
      convertedRemoved = seq.removed.size();
      // What the blocks left (igea: a quarter of the faces) is spread over the whole of the mesh's
      // arrays; the serial loop, which jumps about it, then waits on memory at every step.
      mesh_.Compact();
      main_ = std::make_unique<Worker>(mesh_);
      state_.assign(mesh_.positionCount, State{0.0f, kNone, 0, 0});
    }
    RunSerial(allFaces, faces, vertices, &seq);
    // The faces were recorded by the simplifier's numbers; the sequence speaks the input's.
    ToInputFaces(&seq, convertedCorners, convertedRemoved);
    return seq;
  }

 private:
  // Room for the whole sequence at once: a collapse per position and a record per vertex at most.
  void Reserve(Sequence* seq) const {
    seq->collapseBegin.reserve(mesh_.positionCount + 1);
    seq->moved.reserve(mesh_.vertexCount);
    seq->target.reserve(mesh_.vertexCount);
    seq->cornerBegin.reserve(mesh_.vertexCount + 1);
    seq->corners.reserve(size_t(mesh_.faceCount) * 2);
    seq->removedBegin.reserve(mesh_.positionCount + 1);
    seq->removed.reserve(mesh_.faceCount);
  }

  // Every position is costed and checked in full the first time it comes to the top, so it comes into
  // the main queue at a lower bound: the cheapest cost onto a neighbour from the positions alone.
  void FillQueue(Worker& w) {
    std::vector<float> bound(mesh_.positionCount);
    ForRanges(mesh_.positionCount, [&](uint32_t begin, uint32_t end) {
      for (uint32_t p = begin; p < end; ++p) bound[p] = CheapestBound(w.checker, p);
    });
    for (uint32_t p = 0; p < mesh_.positionCount; ++p) {
      if (bound[p] != INFINITY) state_[p].floor = bound[p];  // else no neighbour to move onto
    }
    w.queue.Fill(bound.data());
  }

  // The serial loop's kept plans (see RunSerial): a slot per position, up to a limit. With the blocks'
  // 4096 slots, two thirds of igea's kept plans were overwritten by another position's before they came
  // back to the top, and were made again in full. The slots are zeroed pages from the system, which cost
  // nothing until a plan is kept there, rather than a vector that wrote every slot (about 100 bytes a
  // position) before the loop began: a slot of zeros holds no plan, being a move of position 0 onto
  // itself.
  class ParkedTable {
   public:
    explicit ParkedTable(uint32_t positions) {
      while (slots_ < positions && slots_ < kParkedSlotsSerial) slots_ *= 2;
      room_.reset(static_cast<ParkedPlan*>(std::calloc(slots_, sizeof(ParkedPlan))));
      if (!room_) throw std::bad_alloc();
    }
    ParkedPlan& operator[](uint32_t p) const { return room_[p & (slots_ - 1)]; }

   private:
    static_assert(std::is_trivially_copyable_v<ParkedPlan> && std::is_trivially_destructible_v<ParkedPlan>);
    struct Free {
      void operator()(ParkedPlan* p) const { std::free(p); }
    };
    uint32_t slots_ = kParkedSlots;
    std::unique_ptr<ParkedPlan[], Free> room_;
  };

  // Everything about a position is cold when it comes to the top (the cheapest collapse jumps about
  // the mesh): ask for the records its check starts from all at once instead of one after the other.
  void PrefetchTop(uint32_t p, const ParkedTable& parked) const {
    __builtin_prefetch(&state_[p]);
    __builtin_prefetch(&mesh_.weight[p]);
    __builtin_prefetch(&mesh_.vertexBegin[p]);
    __builtin_prefetch(&mesh_.position[p]);
    __builtin_prefetch(&mesh_.positionQuadric[p]);
    mesh_.faces.Prefetch(p);
    __builtin_prefetch(&parked[p]);
  }

  // The greedy loop over the whole mesh, from where the blocks left it (faces and vertices alive) down
  // to the minimum; appends to seq.
  void RunSerial(uint32_t allFaces, uint32_t faces, uint32_t vertices, Sequence* seq) {
    Worker& w0 = *main_;
    CollapseChecker* checker_ = &w0.checker;
    PositionQueue& queue = w0.queue;
    CollapsePlan& plan = w0.plan;
    FillQueue(w0);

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
    const uint64_t reachFrom = uint64_t(allFaces) / 6;
    checker_->SetReach(faces <= reachFrom);
    // The new faces' distance back to the old ones costs a search per new face; from a sixth on it lowered
    // the error a little more but doubled the build time, from a twelfth on it costs no time to speak of.
    const uint64_t awayFrom = uint64_t(allFaces) / 12;
    checker_->SetAway(faces <= awayFrom);
    // Most plans Best makes wait in the queue behind cheaper ones, and when one comes back to the top its
    // check would be made again from scratch. A collapse u -> v writes only the faces, lists, quadrics and
    // vertices of u, v and u's neighbours, and a check of p onto t reads only those of p and t (and
    // places, which never move): while neither was written since, the check gives the plan it gave.
    // State::changedAt: per position, the collapse that last wrote it.
    uint32_t collapses = 0;
    const ParkedTable parked(mesh_.positionCount);
    while (!queue.Empty() && (byFaces ? faces : vertices) > input_.minimum) {
      if (faces <= reachFrom) checker_->SetReach(true);
      if (faces <= awayFrom) checker_->SetAway(true);
      const uint32_t from = queue.Top();
      PrefetchTop(from, parked);
      __builtin_prefetch(reinterpret_cast<const char*>(&mesh_.positionQuadric[from]) + 64);
      // Its face list's place came in during the last step (see below) when it was the one expected.
      __builtin_prefetch(mesh_.faces.Begin(from));
      // The position most likely at the top next (four times in five: the top's cheapest child, which
      // takes its place when this one goes back into the queue): its records have this step's time to
      // come in.
      if (const uint32_t next = queue.Second(); next != kNone) PrefetchTop(next, parked);
      const float queuedCost = queue.TopCost();
      const uint8_t phase = uint8_t((faces <= reachFrom) | (faces <= awayFrom) << 1);  // what the costs charge
      if (!(fresh && plan.from == from)) {
        ParkedPlan& slot = parked[from];
        const State& sf = state_[from];
        if (sf.checked && slot.Holds(from, sf.target, state_.data(), phase, queuedCost)) {
          slot.Unpark(&plan);
        } else if (!sf.checked || !checker_->Evaluate(from, sf.target, &plan) || float(plan.cost) > queuedCost) {
          // Positions come in by their cheapest candidate alone; the first time one comes to the top, its
          // cheapest allowed collapse takes its place, at its own (higher or equal) cost. The same happens
          // when its queued move is no longer allowed or costs more now.
          const bool queued = Requeue(w0, from, true, &plan);
          fresh = queued && queue.Top() == from;
          if (queued && !fresh) slot.Park(plan, collapses, phase);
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
      Collapse(w0, ++collapses, seq);
      faces -= plan.removedFaces;
      vertices -= plan.mapCount;
    }
  }

  // The positions of the moving position's faces but the two of the collapse, as often as they come up
  // (twice across an inner edge), before the collapse changes those faces.
  void Neighbours(const CollapsePlan& plan, std::vector<uint32_t>* ring) const {
    ring->clear();
    const uint32_t* list = mesh_.faces.Begin(plan.from);
    for (uint32_t i = 0; i < mesh_.faces.Count(plan.from); ++i) {
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t q = mesh_.PositionOfCorner(list[i], k);
        if (q != plan.from && q != plan.to) ring->push_back(q);
      }
    }
  }

  // Makes the serial loop's plan (w.plan, its top's) and requeues whose options it changed; stamp: the
  // collapses made with this one.
  //
  // Whose options change: u's neighbours (they lose u and gain v, and their faces change), v (its
  // quadric grew), and neighbours of v whose best move was onto v. The others keep their options and
  // costs; whether their move is still allowed is checked when it comes out of the queue.
  //
  // Only v is costed again in full. Every other cost is a sum of squares that a collapse only ever adds
  // to, and a neighbour of u loses one candidate and may gain v, so its cheapest candidate is at least
  // the cheaper of its last floor and its cost onto v: queued at that bound, it is costed and checked in
  // full only when it comes to the top, and a neighbour of v that aimed at v keeps its entry, which the
  // check on the way out finds too cheap. Most positions are touched many times before they come out,
  // and are now costed once.
  void Collapse(Worker& w, uint32_t stamp, Sequence* seq) {
    const CollapsePlan& plan = w.plan;
    std::vector<uint32_t>& ring = w.ringScratch;
    Neighbours(plan, &ring);
    // Their quadrics and records are read below, after the collapse: ask for them now.
    for (uint32_t q : ring) {
      __builtin_prefetch(&mesh_.positionQuadric[q]);
      __builtin_prefetch(reinterpret_cast<const char*>(&mesh_.positionQuadric[q]) + 64);
      __builtin_prefetch(&state_[q]);
    }
    Apply(w, plan, seq, nullptr);
    state_[plan.from].changedAt = state_[plan.to].changedAt = stamp;
    // The stamp also keeps each neighbour once, in the order first met, where a sort took most of the
    // loop's mispredicted branches. The order they are queued in changes nothing: the queue orders
    // equal costs by key, so its top does not depend on its history.
    uint32_t distinct = 0;
    for (uint32_t q : ring) {
      const bool first = state_[q].changedAt != stamp;
      state_[q].changedAt = stamp;
      ring[distinct] = q;
      distinct += first;
    }
    ring.resize(distinct);
    w.queue.Remove(plan.from);
    Requeue(w, plan.to);
    for (uint32_t q : ring) {
      if (!w.queue.Contains(q)) {
        Requeue(w, q);  // it had no allowed move; the change may have given it one
        continue;
      }
      State& sq = state_[q];
      sq.floor = std::min(sq.floor, float(w.checker.PositionCost(q, plan.to)));
      sq.checked = 0;
      w.queue.Set(q, sq.floor);
    }
  }

  void ToInputFaces(Sequence* seq, size_t corners, size_t removed) const {
    for (size_t i = corners; i < seq->corners.size(); ++i) {
      const uint32_t c = seq->corners[i];
      seq->corners[i] = mesh_.faceInput[c / 3] * 3 + c % 3;
    }
    for (size_t i = removed; i < seq->removed.size(); ++i) seq->removed[i] = mesh_.faceInput[seq->removed[i]];
  }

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
  std::vector<State> state_;
  // Large meshes first go down in blocks, side by side on several threads. The faces are cut into
  // kBlocks runs of their Morton order (spatial blocks of about equal size). A position moves in this
  // phase only when it and all its neighbours have every face in one block: a collapse then writes only
  // to the faces of that block and to positions and vertices no other block reads (the target's list and
  // quadric, the faces removed from the neighbours' lists, the neighbours' queue records), and what its
  // checks read outside the block (the places and quadrics of the positions on block borders) nothing
  // writes until the blocks are done. Each block runs the greedy loop on its own (see the rounds below);
  // the blocks' collapses commute, so their sequences merge into one by cost, which keeps each
  // level near what one greedy loop gives. The first pass leaves every position on a block border to the
  // serial loop; the later passes cut the mesh along other borders (see ShiftedBlocks), so that what one
  // pass held is inside a block on the next. The ordinary loop then takes what is left, borders included.
  // The number of blocks is fixed, not the number of threads, so the sequence is the same on any number
  // of threads.
  // Below 64k faces the blocks do not pay. On fandisk (13k faces, blocks from 8k up) they saved 10-16 %
  // of the build at best, and the first round's forced share is what costs there: a CAD mesh has long
  // flat runs, so halving each block takes collapses that cost something while others cost nothing, and
  // the levels from 50 % to 25 % of the faces, all but exact without blocks (RMS .0000-.0007 %), went to
  // .0007-.0014 %. Sixteen, eight or four blocks, a share of .5-.8, one to three passes: each made some
  // level from 50 % to 1 % more than 15 % worse (up to four times at 20 %). kBlockFloor binds on none of
  // the five test meshes (the rounds' caps stop first; .05 gives the same sequence).
  static constexpr uint32_t kBlockMinFaces = 65536;
  static constexpr uint32_t kBlocks = 16;
  static constexpr double kBlockShare = 0.5, kBlockFloor = 0.1;
  // Passes after the first, and the share of the members' cost bounds each one goes up to. Two more
  // passes at the median took nefertiti's serial loop from 38.5k to 27.5k faces and igea's from 461k to
  // 257k, with the same error at 10 % and 1 % of the faces (bench_pm_quality, geometric mean against
  // meshopt); a third or fourth pass, or a higher share, raised the error at 20 % and 1 % by 5-25 %:
  // each pass leaves its borders a step behind the rest, and the steps add up. Measured again against
  // the build time: a share of .6 or .7, three passes at .4 or four at .35 start the serial loop 5-20 %
  // lower (igea 257k -> 202-213k faces) but save under a tenth of its time, and each raised the
  // Hausdorff distance at 1 % by 5-10 % (geometric mean against meshopt), dragon's by up to a third.
  static constexpr uint32_t kLaterPasses = 2;
  static constexpr double kLaterShare = 0.5;

  bool UseBlocks(uint32_t faceCount, uint32_t vertexCount) const {
    if (faceCount < kBlockMinFaces) return false;
    const uint64_t count = input_.limit == Limit::Faces ? faceCount : vertexCount;
    return uint64_t(input_.minimum) * 10 <= count;  // the blocks stop well above the minimum
  }
  // Room for the lists that outgrow their slots in `blocks` blocks of `faces` faces in all, taken before
  // the threads start. The first pass used up to 2.5 entries per face of its block, the later ones under 1.
  static size_t BlockRoom(uint32_t faces, uint32_t pass, uint32_t blocks) {
    return size_t(faces) * (pass == 0 ? 6 : 2) + size_t(4096) * blocks;
  }

  struct Block {
    std::vector<uint32_t> members;  // the positions all of whose faces are in the block
    uint32_t faces = 0;
    uint32_t removedFaces = 0, removedVertices = 0;
    Sequence seq;
    std::vector<float> cost;  // per collapse of seq
    std::vector<uint32_t> place;  // per collapse of seq: its place among the pass's merged collapses
    float lastCost = 0;       // the dearest collapse so far
    uint32_t budget = 0;      // of the limit's count, so that the blocks together keep to the minimum
    uint32_t stopHalf = 0, stopFloor = 0;  // the faces the first and the second round stop at
    FaceLists::Region region;
  };

  void RunBlocks(Sequence* seq, uint32_t* faces, uint32_t* vertices) {
    const uint32_t step = (mesh_.faceCount + kBlocks - 1) / kBlocks;
    std::vector<Block> blocks(kBlocks);
    std::vector<uint32_t> regionOf(mesh_.positionCount, kNone);
    bound_.assign(mesh_.positionCount, INFINITY);
    const bool oneThread = threads_ == 1;
    // Scratch per thread of the mesh library's pool (slot 0 is this thread); a block that runs out of
    // memory on a helper comes back here as bad_alloc.
    std::vector<std::unique_ptr<Worker>> owned(oneThread ? 1 : mesh_parallel::ThreadsFor(kBlocks));
    // The distance to the new faces is charged from a sixth of the faces on, as in the serial loop,
    // judged at the start of each pass (the first starts at full detail).
    const uint64_t reachFrom = uint64_t(mesh_.faceCount) / 6;
    bool reach = false;
    auto runAll = [&](uint32_t pass, float ceiling, int round) {
      auto work = [&](std::size_t b, std::size_t slot) {
        Worker* worker = main_.get();
        if (slot != 0) {
          if (!owned[slot]) owned[slot] = std::make_unique<Worker>(mesh_);
          worker = owned[slot].get();
        }
        Block& blk = blocks[b];
        RunBlock(*worker, blk, uint32_t(b), regionOf.data(), round == 0 ? blk.stopHalf : blk.stopFloor, ceiling,
                 /*bounded=*/pass > 0, reach);
      };
      if (oneThread) {
        for (uint32_t b = 0; b < kBlocks; ++b) work(b, 0);
      } else {
        mesh_parallel::ForEach(kBlocks, work);
      }
    };

    const bool byFaces = input_.limit == Limit::Faces;
    const uint64_t start = byFaces ? *faces : *vertices;
    // Below this the serial loop takes over whatever the passes would do.
    const uint64_t stopAt = std::max<uint64_t>(uint64_t(input_.minimum) * 10, uint64_t(start * kBlockFloor));
    std::vector<uint8_t> shifted;  // per face: its block on the passes that cut elsewhere
    std::vector<float> bounds;
    for (uint32_t pass = 0; pass <= kLaterPasses; ++pass) {
      const uint64_t count = byFaces ? *faces : *vertices;
      if (pass > 0 && count <= stopAt + stopAt / 8) break;
      reach = *faces <= reachFrom;
      if (pass % 2 == 1 && shifted.empty()) shifted = ShiftedBlocks(step);
      const uint8_t* cut = pass % 2 == 1 ? shifted.data() : nullptr;
      const uint32_t alive = CutIntoBlocks(cut, step, blocks, regionOf.data());
      // Each block stays above its share of where the passes stop, and the blocks together stay above
      // the minimum on whichever count it is: a block's faces say little about its vertices.
      const double floorShare = std::max(kBlockFloor, double(stopAt) / double(count));
      for (Block& blk : blocks) {
        blk.budget = uint32_t((count - input_.minimum) * blk.faces / std::max<uint32_t>(1, alive));
        blk.stopHalf = uint32_t(blk.faces * kBlockShare);
        blk.stopFloor = uint32_t(blk.faces * (pass == 0 ? kBlockFloor : floorShare));
      }
      for (Block& blk : blocks) blk.region = mesh_.faces.Reserve(BlockRoom(blk.faces, pass, 1));

      if (pass == 0) {
        // Two rounds. In the first every block goes down to kBlockShare of its faces, which costs more in
        // some blocks than in others; in the second the others catch up with the dearest: they go on
        // while their collapses cost no more than its last one (down to kBlockFloor), which is where the
        // greedy order would have taken every block by then. Taking every block down to a fifth of its
        // faces instead forced the costly ones far past that (nefertiti: a Hausdorff distance of 1.79 %
        // at every level from 20 % down, against 0.17 % at 10 %); the cheapest block's cost as the cap
        // kept the error as well but left more to the serial loop.
        runAll(pass, INFINITY, 0);
        float ceiling = 0;
        for (const Block& blk : blocks) ceiling = std::max(ceiling, blk.lastCost);
        runAll(pass, ceiling, 1);
      } else {
        // One round, up to the median of the members' cost bounds. Halving every block again, as the
        // first pass does, let a block that had only its dear collapses left set a cap far above the
        // others (bunny: a Hausdorff distance of 2.6 % from 20 % of the faces down).
        ForRanges(mesh_.positionCount, [&](uint32_t begin, uint32_t end) {
          for (uint32_t p = begin; p < end; ++p) {
            if (regionOf[p] != kNone) Bound(main_->checker, p);
          }
        });
        bounds.clear();
        for (uint32_t p = 0; p < mesh_.positionCount; ++p) {
          if (regionOf[p] != kNone && bound_[p] != INFINITY) bounds.push_back(bound_[p]);
        }
        if (bounds.empty()) break;
        const size_t k = size_t(double(bounds.size()) * kLaterShare);
        std::nth_element(bounds.begin(), bounds.begin() + k, bounds.end());
        runAll(pass, bounds[k], 1);
      }

      Merge(blocks, seq);
      for (const Block& blk : blocks) {
        *faces -= blk.removedFaces;
        *vertices -= blk.removedVertices;
      }
    }
    state_.assign(mesh_.positionCount, State{0.0f, kNone, 0, 0});
  }

  // Cuts the mesh into the blocks of one pass: each face goes to its block (cut[f], or runs of step
  // faces of the Morton order without a cut), a position to the block that holds all its faces
  // (regionOf, kNone on a border), and each block gets its live faces counted and its members listed in
  // position order. Returns the live faces.
  uint32_t CutIntoBlocks(const uint8_t* cut, uint32_t step, std::vector<Block>& blocks, uint32_t* regionOf) const {
    auto blockOf = [&](uint32_t f) { return cut ? uint32_t(cut[f]) : f / step; };
    for (Block& blk : blocks) {
      blk.members.clear();
      blk.faces = blk.removedFaces = blk.removedVertices = 0;
      blk.seq = Sequence{};
      blk.cost.clear();
      blk.lastCost = 0;
    }
    // Counted per range of faces on a few threads, then summed.
    std::vector<std::array<uint32_t, kBlocks>> inRange(mesh_parallel::RangeBlocks(mesh_.faceCount));
    ForRanges(mesh_.faceCount, [&](uint32_t begin, uint32_t end) {
      std::array<uint32_t, kBlocks>& counts = inRange[begin / mesh_parallel::RangeBlock];
      counts.fill(0);
      for (uint32_t f = begin; f < end; ++f) {
        if (mesh_.face[f].flags & WorkingMesh::kFaceAlive) ++counts[blockOf(f)];
      }
    });
    uint32_t alive = 0;
    for (const std::array<uint32_t, kBlocks>& counts : inRange) {
      for (uint32_t b = 0; b < kBlocks; ++b) blocks[b].faces += counts[b], alive += counts[b];
    }
    // Each block's members in position order: counted per range of positions, then placed.
    std::vector<std::array<uint32_t, kBlocks>> membersInRange(mesh_parallel::RangeBlocks(mesh_.positionCount));
    ForRanges(mesh_.positionCount, [&](uint32_t begin, uint32_t end) {
      std::array<uint32_t, kBlocks>& counts = membersInRange[begin / mesh_parallel::RangeBlock];
      counts.fill(0);
      for (uint32_t p = begin; p < end; ++p) {
        const uint32_t n = mesh_.faces.Count(p);
        uint32_t r = kNone;
        if (n > 0) {
          const uint32_t* list = mesh_.faces.Begin(p);
          r = blockOf(list[0]);
          for (uint32_t i = 1; i < n && r != kNone; ++i) {
            if (blockOf(list[i]) != r) r = kNone;
          }
        }
        regionOf[p] = r;
        if (r != kNone) ++counts[r];
      }
    });
    {
      std::array<uint32_t, kBlocks> total{};
      for (std::array<uint32_t, kBlocks>& counts : membersInRange) {
        for (uint32_t b = 0; b < kBlocks; ++b) {
          const uint32_t c = counts[b];
          counts[b] = total[b];  // the range's first place in the block's list
          total[b] += c;
        }
      }
      for (uint32_t b = 0; b < kBlocks; ++b) blocks[b].members.resize(total[b]);
      ForRanges(mesh_.positionCount, [&](uint32_t begin, uint32_t end) {
        std::array<uint32_t, kBlocks> at = membersInRange[begin / mesh_parallel::RangeBlock];
        for (uint32_t p = begin; p < end; ++p) {
          if (regionOf[p] != kNone) blocks[regionOf[p]].members[at[regionOf[p]]++] = p;
        }
      });
    }
    return alive;
  }

  // The cheapest cost onto a neighbour from the positions alone, as the queue's first entry for p.
  void Bound(const CollapseChecker& checker, uint32_t p) {
    const float bound = CheapestBound(checker, p);
    bound_[p] = bound;
    state_[p] = State{bound == INFINITY ? 0.0f : bound, kNone, 0, 0};
  }

  // The cheapest cost of p onto a neighbour from the positions alone, INFINITY without one. Each neighbour
  // across an inner edge comes up in two faces and is costed twice, which leaves the minimum as it was:
  // looking it up among those costed already took longer, most of it in mispredicted branches.
  float CheapestBound(const CollapseChecker& checker, uint32_t p) const {
    float bound = INFINITY;
    const uint32_t* list = mesh_.faces.Begin(p);
    for (uint32_t i = 0; i < mesh_.faces.Count(p); ++i) {
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t q = mesh_.PositionOfCorner(list[i], k);
        if (q != p) bound = std::min(bound, float(checker.PositionCost(p, q)));
      }
    }
    return bound;
  }

  // Blocks of the faces' Morton order with the box shifted by a quarter along every axis and wrapped
  // round. Blocks cut anywhere else from the one Morton order would share its borders: the planes that
  // halve the box part faces far apart in that order.
  std::vector<uint8_t> ShiftedBlocks(uint32_t step) const {
    const uint32_t n = mesh_.faceCount;
    std::vector<uint32_t> code(n);
    ForRanges(n, [&](uint32_t begin, uint32_t end) {
      for (uint32_t f = begin; f < end; ++f) code[f] = MortonCode(mesh_.Position(mesh_.face[f].position[0]), 0.25);
    });
    // Each face's block is its rank in the order by (code, face) over step; only the ranks around the
    // block borders need the whole order. Counted by the top bits of the code, a face whose bucket lies
    // in one block has that block; the faces of the few buckets across a border are put in order.
    constexpr uint32_t kLowBits = 14;  // of the 30 bits of a code
    std::vector<uint32_t> start((1u << (30 - kLowBits)) + 1, 0);
    for (uint32_t f = 0; f < n; ++f) ++start[(code[f] >> kLowBits) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    auto across = [&](uint32_t bucket) {  // whether the bucket's ranks fall in two blocks or more
      const uint32_t begin = start[bucket], end = start[bucket + 1];
      return end > begin && begin / step != (end - 1) / step;
    };
    std::vector<uint8_t> block(n);
    ForRanges(n, [&](uint32_t begin, uint32_t end) {
      for (uint32_t f = begin; f < end; ++f) block[f] = uint8_t(start[code[f] >> kLowBits] / step);
    });
    std::vector<uint32_t> border;  // the faces of the buckets across a border, in face order
    for (uint32_t f = 0; f < n; ++f) {
      if (across(code[f] >> kLowBits)) border.push_back(f);
    }
    std::stable_sort(border.begin(), border.end(), [&](uint32_t a, uint32_t b) { return code[a] < code[b]; });
    // Sorted by code, the border faces run bucket by bucket, each bucket from its first rank on.
    for (uint32_t i = 0; i < border.size();) {
      const uint32_t bucket = code[border[i]] >> kLowBits;
      for (uint32_t rank = start[bucket]; i < border.size() && code[border[i]] >> kLowBits == bucket; ++i, ++rank) {
        block[border[i]] = uint8_t(rank / step);
      }
    }
    return block;
  }

  // Appends the blocks' collapses to seq, the cheapest next collapse of any block first, ties to the lower
  // block, with faces in the input's numbers. The order comes from the costs alone, on this thread, and
  // gives each collapse its place in seq; each block then copies its own collapses there, on a few
  // threads (igea: 0.5 M collapses a pass, which one thread took 40 ms to append one by one).
  void Merge(std::vector<Block>& blocks, Sequence* seq) {
    const uint32_t first = seq->CollapseCount();
    uint32_t total = 0;
    for (Block& blk : blocks) {
      blk.place.resize(blk.cost.size());
      total += uint32_t(blk.cost.size());
    }
    const size_t records = seq->moved.size(), corners = seq->corners.size(), removed = seq->removed.size();
    seq->collapseBegin.resize(size_t(first) + total + 1);
    seq->removedBegin.resize(size_t(first) + total + 1);
    std::vector<uint32_t> cornerAt(total);  // per merged collapse: where its corners start
    {
      // A block without collapses left has a cost no comparison takes (NaN), so that every pick runs
      // the same comparisons without branches: by cost, the first block first, as a scan would find it.
      uint32_t head[kBlocks] = {};
      float headCost[kBlocks];
      uint32_t live = 0;  // bit b: block b has collapses left
      for (uint32_t b = 0; b < kBlocks; ++b) {
        headCost[b] = NAN;
        if (blocks[b].cost.empty()) continue;
        headCost[b] = blocks[b].cost[0];
        live |= 1u << b;
      }
      uint32_t atRecord = uint32_t(records), atCorner = uint32_t(corners), atRemoved = uint32_t(removed);
      for (uint32_t i = 0; live != 0; ++i) {
        uint32_t best = uint32_t(__builtin_ctz(live));
        float bestCost = headCost[best];
        for (uint32_t b = 0; b < kBlocks; ++b) {
          const bool cheaper = headCost[b] < bestCost;
          best = cheaper ? b : best;
          bestCost = cheaper ? headCost[b] : bestCost;
        }
        Block& blk = blocks[best];
        const uint32_t j = head[best]++;
        blk.place[j] = i;
        const Sequence& from = blk.seq;
        const uint32_t r0 = from.collapseBegin[j], r1 = from.collapseBegin[j + 1];
        cornerAt[i] = atCorner;
        atRecord += r1 - r0;
        atCorner += from.cornerBegin[r1] - from.cornerBegin[r0];
        atRemoved += from.removedBegin[j + 1] - from.removedBegin[j];
        seq->collapseBegin[first + i + 1] = atRecord;
        seq->removedBegin[first + i + 1] = atRemoved;
        if (head[best] == blk.cost.size()) {
          live &= ~(1u << best);
          headCost[best] = NAN;
        } else {
          headCost[best] = blk.cost[head[best]];
        }
      }
      seq->moved.resize(atRecord);
      seq->target.resize(atRecord);
      seq->cornerBegin.resize(size_t(atRecord) + 1);
      seq->corners.resize(atCorner);
      seq->removed.resize(atRemoved);
    }
    const uint32_t* faceInput = mesh_.faceInput.data();
    auto copy = [&](std::size_t b, std::size_t) {
      const Block& blk = blocks[b];
      const Sequence& from = blk.seq;
      for (uint32_t j = 0; j < blk.place.size(); ++j) {
        const uint32_t i = blk.place[j];
        uint32_t to = seq->collapseBegin[first + i], at = cornerAt[i];
        for (uint32_t r = from.collapseBegin[j]; r < from.collapseBegin[j + 1]; ++r, ++to) {
          seq->moved[to] = from.moved[r];
          seq->target[to] = from.target[r];
          for (uint32_t c = from.cornerBegin[r]; c < from.cornerBegin[r + 1]; ++c) {
            const uint32_t corner = from.corners[c];
            seq->corners[at++] = faceInput[corner / 3] * 3 + corner % 3;
          }
          seq->cornerBegin[to + 1] = at;
        }
        uint32_t out = seq->removedBegin[first + i];
        for (uint32_t d = from.removedBegin[j]; d < from.removedBegin[j + 1]; ++d) seq->removed[out++] = faceInput[from.removed[d]];
      }
    };
    if (threads_ == 1) {
      for (uint32_t b = 0; b < kBlocks; ++b) copy(b, 0);
    } else {
      mesh_parallel::ForEach(kBlocks, copy);
    }
  }

  // bounded: the members' bounds and states are set already (see Bound).
  void RunBlock(Worker& w, Block& blk, uint32_t b, const uint32_t* regionOf, uint32_t stopAt, float ceiling, bool bounded,
                bool reach) {
    CollapseChecker& checker = w.checker;
    checker.SetRegion(regionOf, b);
    checker.SetReach(reach);
    checker.SetAway(false);  // the blocks stop at a tenth of the faces, before the twelfth where it starts
    if (!bounded) {
      for (uint32_t p : blk.members) Bound(checker, p);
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
    const bool byFaces = input_.limit == Limit::Faces;
    bool fresh = false;
    // Plans kept as in the serial loop, on a clock of this run: a stamp left by an earlier run was seen by
    // every plan made here, or is later than it and only makes the plan look stale. A block writes only its
    // members' stamps, the only ones it reads.
    std::vector<ParkedPlan>& parked = w.parked;
    parked.resize(kParkedSlots);
    for (ParkedPlan& slot : parked) slot.plan.from = kNone;
    uint32_t clock = 0;
    while (!queue.Empty() && faces > stopAt) {
      const uint32_t from = queue.Top();
      const float queuedCost = queue.TopCost();
      if (!(fresh && plan.from == from)) {
        ParkedPlan& slot = parked[from & (kParkedSlots - 1)];
        const State& sf = state_[from];
        if (sf.checked && slot.Holds(from, sf.target, state_.data(), 0, queuedCost)) {
          slot.Unpark(&plan);
        } else if (!sf.checked || !checker.Evaluate(from, sf.target, &plan) || float(plan.cost) > queuedCost) {
          const bool queued = Requeue(w, from, true, &plan);
          fresh = queued && queue.Top() == from;
          if (queued && !fresh) slot.Park(plan, clock, 0);
          continue;
        }
      }
      fresh = false;
      if (float(plan.cost) > ceiling) break;
      if (plan.landing != kNone) {  // marks faces outside the target's list; left to the serial loop
        queue.Remove(from);
        continue;
      }
      if ((byFaces ? blk.removedFaces + plan.removedFaces : blk.removedVertices + plan.mapCount) > blk.budget) break;
      const uint32_t growth = mesh_.faces.Count(plan.from) + mesh_.faces.Count(plan.to);
      if (blk.region.end - blk.region.next < FaceLists::MaxGrowth(growth)) break;
      Neighbours(plan, &ring);
      Apply(w, plan, &blk.seq, &blk.region);
      {
        const uint32_t now = ++clock;
        state_[plan.from].changedAt = state_[plan.to].changedAt = now;
        for (uint32_t q : ring) {
          if (regionOf[q] == b) state_[q].changedAt = now;
        }
      }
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
