#pragma once
// Whether a half-edge collapse of one position onto a neighbour is allowed, and what it costs.
//
// A collapse is refused when it would
// - change the topology: the two positions must share exactly the neighbours opposite their edge, and no
//   face may land on a face that exists already (the link condition of Dey et al., "Topology preserving
//   edge contraction", 1999, both its vertex and its edge part). We depart from it for a closed
//   tetrahedron, the smallest closed surface: it may fold flat into two faces back to back, which then
//   go together, so that small closed parts do not hold the minimum up. Faces over the same three positions (a
//   two-sided sheet) count as one face of a sheet here, so such a sheet collapses as a sheet, both sides
//   together;
// - flip a face, or turn it further than kMinTurnCosine allows, or shrink it to nothing;
// - open a seam: every vertex at the moving position maps onto one vertex at the target, read from the
//   faces on the edge, so that the faces on both sides of a seam agree afterwards; all of a position's
//   vertices move together, so no crack opens. A vertex whose faces do not reach the edge (a sector
//   between two seams) goes onto the target vertex of nearest attributes, at the attribute cost of that;
// - pull a line off itself: borders, attribute boundaries and edges of more than two faces are lines a
//   position on them may only move along, onto the next position of the same line. Junctions of three
//   or more lines move along one of them (along a border, when one is among them) at the cost the border
//   and boundary planes put on bending the others; the end of a single line never moves.
//
// The cost is the quadric error at the target plus the distance from u to the nearest face that replaces
// its fan, squared and weighed by the summed weight of u's planes. The quadric measures one direction of
// the change, from the new surface (v's position) back to the old planes; the other direction, from the
// old surface to the new faces, is what it misses when u's fan is replaced by faces that no longer cover
// where u was, and what the symmetric distance of the result counts as much. It follows the one-sided
// point-to-mesh distance of H. Hoppe, T. DeRose, T. Duchamp, J. McDonald, W. Stuetzle, "Mesh
// Optimization" (SIGGRAPH 1993), with u itself as the only point, and is memoryless in the sense of
// P. Lindstrom and G. Turk, "Fast and Memory Efficient Polygonal Simplification" (Visualization 1998):
// measured against the current faces, not the original ones. Departure: the points u stood for are not
// kept; the summed plane weight (the area u stands for) scales the one point instead, and the charge
// only starts once the mesh is down to a sixth of its faces. Over the four smaller test meshes this
// lowered the RMS distance by 7 to 13 % at every level from 10 % to 0.5 % of the faces (geometric mean
// against meshopt, bench_pm_quality); the Hausdorff distance moved both ways, mostly down. A weight of
// 0.5 to 1 did about as well; a running bound that added u's earlier distances (after Gueziec's error
// zones) did no better and cost more; the distance to the nearest new face's plane instead of the face,
// or the first candidate that passes the checks instead of the best by the full cost, lost most of the
// gain. On the CAD part (fandisk) the quadric alone did better at 1-2 % of the faces.
//
// From a twelfth of the faces on, the other direction is charged too: the distance from the centre of
// each new face back to the old faces at one of its corners (those that share the corner the new face
// keeps from the face it replaces), averaged over the new faces, five times as much as u's own distance.
// The average is the larger of the plain mean and the mean weighted by the new faces' areas: the plain
// mean alone lets one large new face that stands off the old surface hide among small ones, and the RMS
// distance counts it by its area. Over the four smaller test meshes in one run (two sample seeds) this
// took fandisk's RMS distance at 1 % of the faces from 0.325 to 0.308 % (meshopt 0.283 %) and the
// geometric mean at 1 % from 0.906 to 0.900 of meshopt's (Hausdorff 0.93 -> 0.90), nefertiti's RMS
// distance at 1 % up 2 % (0.107 -> 0.110 %, still below both peers); 10 % is unchanged. The mean by area
// alone did better on fandisk (0.301 %) but took nefertiti's Hausdorff distance at 1 % from 0.63 to 0.89 %;
// the average of the two means lay between.
//
// Until the new faces' distance joins it, u's own distance counts twice as much (1.5 instead of 0.75): on
// its own it is the only thing that sees the surface the collapses leave behind, and the mesh is still
// fine enough there that a larger charge only orders the collapses better. Queue entries made before the
// twelfth may then cost more than the collapse does after it; they come out a little late, which the
// switch to the larger away charge at the same moment outweighs. Over the four smaller test meshes in one
// run (two sample seeds) the RMS distance at 10 % of the faces fell by 1-3 % on each (nefertiti 0.0197
// -> 0.0193 %, OpenMesh 0.0194 %) and at 1 % on nefertiti by 7 % (0.110 -> 0.102 %); at 1 % it rose by
// 2 % on bunny and dragon and by 8 % on fandisk (0.308 -> 0.334 %, a level of 128 faces that any change
// of the order moves by a tenth either way: 1.3 times gave 0.291 %, 1.7 times 0.364 %), the Hausdorff
// distance stayed below meshopt's at both levels on all four. 2.5 and 3 times took the Hausdorff
// distance at 10 % up by a fifth.
// At the coarse levels the largest distance mostly lies on the simplified surface, on a large face that
// stands off the old one, which neither the quadric (evaluated at v alone) nor u's distance sees. Over
// the four smaller test meshes (bench_pm_quality, geometric mean against meshopt, in one run) it lowered
// the RMS distance at 1 % of the faces from 0.907 to 0.865 of meshopt's and the Hausdorff distance from
// 1.16 to 0.98. A weight of 3 to 6 and a start from a tenth to a twentieth did about as well (the
// Hausdorff distance of any one mesh moves by a tenth either way between them). Measured and not kept:
// the centre against every old face of u's fan, with the midpoints of the new edges as well, from a
// sixth of the faces (RMS 9 % lower at 1 %, but twice the build time); the largest distance instead of
// the mean (the Hausdorff distance moved both ways); the quadric evaluated at the new faces' centres
// (much worse: it charges every collapse on a curved part alike); scaling every cost by the summed plane
// weight to a power between 0 and -1, towards meshopt's mean error per area (noise at 1 %).
//
// With the reach, creases are charged as borders are (Garland and Heckbert's boundary planes, found on
// the current faces rather than the original ones): an edge at u whose two faces turn by more than 60
// degrees gives two planes through it, perpendicular to each face, and the squared distance from v to
// them counts beside u's own distance. The quadric lets a position slide along a fold at no cost, since
// the planes on both sides contain that direction; nefertiti's largest distance at 1 % sat on such a thin
// part. Over the five test meshes in one run (two sample seeds) it took the Hausdorff distance at 1 % of
// the faces below meshopt's on all five (nefertiti 0.81 -> 0.63 %, 0.64 % for meshopt) and at 10 % on all
// five, for an RMS distance at 1 % that rose by 1-4 % on four of them and still stays below meshopt's
// and OpenMesh's but on fandisk. A weight of 0.3-0.5, or folds only (faces turning by more than 120
// degrees), kept more of the RMS but not nefertiti's Hausdorff distance; a weight of 4 cost RMS
// everywhere.
#include <cstdint>
#include <vector>

#include "platform/d3dx/pmesh/pm_working_mesh.h"

namespace pm {

// What one position may carry and still move. The checks cost time linear in the faces around the two
// positions (the attribute cost a little more per seam vertex), so these bound a collapse's cost rather
// than what a mesh may be: a flat-shaded fan gives its centre one vertex per face, and a cylinder's cap
// centre easily has a hundred faces. The corner count per vertex and the faces one collapse removes are
// what the replay's records hold.
constexpr uint32_t kMaxVerticesPerPosition = 128;
constexpr uint32_t kMaxRing = 256;
constexpr uint32_t kMaxCornersPerVertex = 255;

// All of a plan but the vertex map, which a plan kept aside holds for only as many vertices as it has.
struct CollapsePlanHeader {
  uint32_t from = kNone, to = kNone;  // positions
  double cost = 0;
  uint32_t mapCount = 0;  // the vertices at `from` and where each goes (mapFrom, mapTo)
  uint32_t removedFaces = 0;
  double extraCost = 0;  // attribute error of vertices mapped by nearest attributes
  double floor = 0;      // Best and Cheapest: the cheapest candidate's cost, checked or not
  uint32_t landing = kNone, landingOn = kNone;  // a face that comes to lie back to back on another
                                              // (a tetrahedron folding flat), and that other
};

struct CollapsePlan : CollapsePlanHeader {
  uint32_t mapFrom[kMaxVerticesPerPosition];
  uint32_t mapTo[kMaxVerticesPerPosition];
};

class CollapseChecker {
 public:
  explicit CollapseChecker(const WorkingMesh& mesh);

  // The cheapest allowed collapse of position u onto one of its neighbours; false when none is allowed.
  bool Best(uint32_t u, CollapsePlan* plan);
  // The cheapest candidate by cost alone, before the checks (only plan->to and plan->cost are set): a
  // lower bound on Best's cost, for queue entries that are checked when they come out.
  bool Cheapest(uint32_t u, CollapsePlan* plan);
  // The collapse of u onto v, if allowed.
  bool Evaluate(uint32_t u, uint32_t v, CollapsePlan* plan);
  // A lower bound on the cost of collapsing u onto v, allowed or not, from the positions alone: what
  // Cost adds for the appearance is never negative.
  double PositionCost(uint32_t u, uint32_t v) const {
    const double* pv = mesh_.Position(v);
    const double cost = mesh_.positionQuadric[u].Eval(pv) + pv[3];
    return (cost > 0.0 ? cost : 0.0) * mesh_.weight[u];
  }

  static constexpr double kMinTurnCosine = 0.05;
  // How much the distance from u to the new faces counts beside the quadric; see the top of the file.
  static constexpr double kReachWeight = 0.75;
  // ... and as long as the new faces' distance back to the old ones is not charged beside it; see the top
  // of the file.
  static constexpr double kReachWeightAlone = 1.5;
  // Whether the distance from u to the new faces is charged at all (see Simplify for when it starts).
  void SetReach(bool on) {
    reach_ = on;
    Weigh();
  }
  // How much the new faces' distance back to the old ones counts beside u's distance to the new faces,
  // and whether it is charged (from later on than the reach; see Simplify).
  static constexpr double kAwayWeight = 5.0;
  // Edges at u whose two faces turn by more than 60 degrees are creases; moving u off one costs the
  // squared distance from v to the planes through it perpendicular to its faces (a border's planes),
  // this much beside u's own distance.
  static constexpr double kCreaseCosine = 0.5;
  static constexpr double kCreaseWeight = 1.0;
  void SetAway(bool on) {
    away_ = on;
    Weigh();
  }

  // Confines the checker to one block of positions (see Simplify): a position moves only when it and
  // every neighbour are in the block (regionOf[p] == region), so a collapse writes nothing that a check
  // of another block reads. nullptr lifts it.
  void SetRegion(const uint32_t* regionOf, uint32_t region) {
    regionOf_ = regionOf;
    region_ = region;
    preparedFor_ = kNone;
  }

  // The mesh changed: what was prepared for a position may no longer hold.
  void Forget() { preparedFor_ = kNone; }

 private:
  // false: u cannot move at all. The corner list is only needed by the checks and the attribute costs.
  bool PrepareFrom(uint32_t u, bool withCorners = true);
  bool Ring(uint32_t u, bool withCorners);  // what PrepareFrom does when it has nothing to reuse
  bool EdgeAllowed(uint32_t v) const;  // the border and boundary rules, from the ring counts alone
  bool SidesAgree(uint32_t v) const;  // two-sided and one-sided faces do not meet where edges join
  uint32_t FaceAt(uint32_t v, uint32_t a, uint32_t b) const;  // a live face over v, a and b, or kNone
  double Cost(uint32_t v) const;
  // Topology, seams and orientation; fills the plan. oriented: KeepsOrientation(v) passed already.
  bool Check(uint32_t v, CollapsePlan* plan, bool oriented = false);
  // Whether every face of u's fan that stays keeps its orientation, turns no further than
  // kMinTurnCosine allows and keeps some area with u moved onto v: the test most candidates fail, and
  // the only one that needs nothing beyond u's fan.
  bool KeepsOrientation(uint32_t v) const;
  // The fan's faces as the orientation test reads them; found once per ring.
  void FindSides() const;
  // What the distance from u to the faces that stay around v after the collapse adds to its cost.
  double ReachCost(uint32_t v) const { return ReachCost(v, INFINITY, nullptr); }
  // The same, or (*whole false) a lower bound on it of at least room, when the new faces' distance back
  // fills the room before all of it is found.
  double ReachCost(uint32_t v, double room, bool* whole) const;
  uint32_t NearestVertexAt(uint32_t v, uint32_t from) const;
  // The planes of the creases at u, for ReachCost; found once per ring.
  void FindCreases() const;

  const WorkingMesh& mesh_;
  void Weigh() { reachWeight_ = reach_ ? (away_ ? kReachWeight : kReachWeightAlone) : 0.0; }
  bool reach_ = true, away_ = false;
  double reachWeight_ = kReachWeightAlone;
  const uint32_t* regionOf_ = nullptr;
  uint32_t region_ = kNone;
  // What u's ring knows about each neighbour, in one record so that a neighbour costs one cache line.
  struct Neighbour {
    uint32_t stamp;      // valid for the current u when equal to stamp_
    uint32_t attribute;  // of the first face seen on the edge
    uint16_t count;      // faces on the edge, twins not counted
    uint8_t attributeDiffers;
    uint8_t ringIndex;  // where it stands in ring_ (kMaxRing is 256), in the record's spare byte
    // A corner of the target's faces in the current Check when equal to stampV_: only read for u's
    // ring, whose records the check has in cache already.
    uint32_t linkStamp;
  };
  // A border (one face), an attribute boundary (two faces of different attributes) or an edge of more
  // than two faces, twins counted once.
  static bool IsFeature(const Neighbour& n) { return n.count != 2 || n.attributeDiffers; }
  std::vector<Neighbour> neighbour_;
  uint32_t stamp_ = 0, stampV_ = 0;
  // PrepareFrom's last result, while the mesh stays as it was (see Forget).
  uint32_t preparedFor_ = kNone;
  bool preparedCorners_ = false, preparedResult_ = false;

  // About the current u.
  uint32_t u_ = kNone;
  uint32_t ring_[kMaxRing];
  uint32_t ringCount_ = 0;
  // For each face around u and each of its other corners: that corner's position and vertex, u's vertex
  // in the face, and the face's place in u's list. The vertex map onto a neighbour comes from the entries
  // of that neighbour, and so do the old faces at a new face's corner that ReachCost measures against.
  struct EdgeCorner {
    uint32_t position, fromVertex, toVertex, face;
  };
  // Grouped by neighbour, each group in the order of u's face list, so that a candidate reads only its
  // own: two slots per neighbour, which is what an edge has but on a line of three faces or more or a
  // two-sided sheet; when a neighbour has more, all of them are grouped by a sort instead.
  EdgeCorner edgeCorners_[2 * kMaxRing];
  EdgeCorner cornerScratch_[2 * kMaxRing];  // as Ring finds them, before the sort
  uint32_t edgeCornerCount_ = 0;
  uint16_t cornerBegin_[kMaxRing + 1];  // after the sort: ring_[i]'s are [cornerBegin_[i], cornerBegin_[i + 1])
  uint8_t cornerCount_[kMaxRing];       // without it: ring_[i]'s are [2 i, 2 i + cornerCount_[i])
  bool cornersSpilled_ = false;
  void CornersOf(uint32_t r, uint32_t* first, uint32_t* last) const {
    if (cornersSpilled_) {
      *first = cornerBegin_[r];
      *last = cornerBegin_[r + 1];
    } else {
      *first = 2 * r;
      *last = 2 * r + cornerCount_[r];
    }
  }
  struct Candidate {
    double cost;
    uint32_t position;
  };
  Candidate candidates_[kMaxRing];
  uint32_t features_ = 0, borders_ = 0;  // feature and border edges around u
  // Unit normals of planes through u: two per crease edge (see FindCreases), valid while creaseStamp_
  // equals stamp_.
  mutable uint32_t creaseStamp_ = 0, creaseCount_ = 0;
  mutable double creasePlane_[2 * kMaxRing][3];
  // FindSides' result, valid while sideStamp_ equals stamp_: per face of u's list, its other two
  // positions in the face's order (a == kNone for a degenerate face) and its normal (a - u) x (b - u)
  // with the normal's squared length.
  struct Side {
    uint32_t a, b;
    double normal[3];
    double length2;
    // The normal (a - v) x (b - v) with u moved onto v, and its squared length, as KeepsOrientation(v)
    // found it for movedTo_: ReachCost(v) follows it at once and needs the same products.
    double moved[3];
    double movedLength2;
  };
  mutable uint32_t sideStamp_ = 0;
  mutable Side side_[kMaxRing];
  // The v whose moved normals side_ holds for the ring of movedStamp_ (every face's, the test passed).
  mutable uint32_t movedTo_ = kNone, movedStamp_ = 0;
};

}  // namespace pm
