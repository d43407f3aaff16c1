#pragma once
// The mesh as the simplifier changes it: vertices grouped by position, the live faces around each
// position, and the quadrics of positions and vertices.
//
// Positions and faces are numbered in an order of their own, along a Morton curve through the bounding
// box, so that neighbours sit near each other in memory: input orders can scatter a face's corners over
// the whole mesh (a subdivided mesh puts the new edge points after all the old ones), and the
// simplifier then waits on memory at every step. Vertices keep the input's numbers. Everything whose
// outcome depends on numbering (the face lists' order, the quadric sums' order, the queue's ties)
// follows the input's numbers, so the collapse sequence is the one the input order gives.
#include <cstdint>
#include <vector>

#include "platform/d3dx/mesh/unset_allocator.h"
#include "platform/d3dx/pmesh/pm_input.h"
#include "platform/d3dx/pmesh/pm_quadric.h"

namespace pm {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// For arrays every entry of which is written before it is read. The arena's room is always written
// before it is read, and most of the room reserved for the blocks is never touched, so zeroing it only
// cost page faults (igea: 26 MB, 90 ms).
template <class T>
using UnsetVector = mesh_memory::UnsetVector<T>;

// The faces around each position, in one arena. A list that outgrows its slot moves to the end of the
// arena with twice the room, so appending is amortised constant and nothing is allocated per list.
class FaceLists {
 public:
  // room: what the arena is reserved with beyond the lists' own slots, for the lists that will grow.
  // Reserved, not written: the arena's entries are left unset, so what is never used costs no memory.
  void Init(const std::vector<uint32_t>& counts, size_t room);
  const uint32_t* Begin(uint32_t p) const { return data_.data() + slot_[p].begin; }
  uint32_t Count(uint32_t p) const { return slot_[p].count; }
  void Push(uint32_t p, uint32_t face);
  // A stretch of the arena that one thread moves its lists into while others work on theirs: the arena
  // itself must not grow then, since that would move every list under the other threads.
  struct Region {
    size_t next = 0, end = 0;
  };
  Region Reserve(size_t size);                       // the arena grows by size; not while threads run
  void Push(uint32_t p, uint32_t face, Region* region);  // region must hold MaxGrowth(p, added) more
  static size_t MaxGrowth(uint32_t count) { return 8 + 4 * size_t(count); }
  void Remove(uint32_t p, uint32_t face);  // the face must be in the list
  void Clear(uint32_t p) { slot_[p].count = 0; }
  void Prefetch(uint32_t p) const { __builtin_prefetch(&slot_[p]); }
  // Push for lists that several threads fill at once, each list within the room Init gave it; the order
  // of each list is then the threads' until SortEach.
  void PushShared(uint32_t p, uint32_t face);
  void SortEach(const uint32_t* key);  // each list by key[face], ascending (keys distinct), on a few threads
  // Keeps the lists of the positions kept (old numbers, in their new order) in one arena of their own,
  // each face renumbered by newFace, every list in its order.
  void Compact(const std::vector<uint32_t>& kept, const std::vector<uint32_t>& newFace);

 private:
  // Where each list is, in one record: reading a list costs one line for the slot, not three.
  struct Slot {
    uint32_t begin, count, capacity;
  };
  using Arena = UnsetVector<uint32_t>;
  Arena data_;
  std::vector<Slot> slot_;
};

struct WorkingMesh {
  uint32_t vertexCount = 0, positionCount = 0, faceCount = 0;
  uint32_t attributeCount = 0;  // m: the weighted normal (3) and texture coordinate (2) values per vertex
  float attributeWeights[5] = {};

  // 4 per position: x, y, z scaled into the unit bounding box, and the position's own quadric evaluated
  // there (its self error), which every cost onto the position reads along with the coordinates.
  // Aligned so that a position never straddles two cache lines.
  struct alignas(32) Place {
    double value[4];
  };
  UnsetVector<Place> position;
  const double* Position(uint32_t p) const { return position[p].value; }
  double SelfError(uint32_t p) const { return position[p].value[3]; }
  void SetSelfError(uint32_t p, double e) { position[p].value[3] = e; }
  std::vector<float> attributes;       // m per vertex: the weighted components that vary
  static constexpr uint32_t kAppearanceSize = 5;
  std::vector<float> appearance;       // per vertex: normal, texture coordinate (zero where absent)
  std::vector<uint32_t> positionOf;    // per vertex
  std::vector<uint32_t> vertexBegin;   // per position + 1: its vertices are vertexList[begin .. begin + 1)
  std::vector<uint32_t> vertexList;
  // Everything the checks read about a face, in one cache line per two faces.
  struct Face {
    uint32_t position[3];  // of each corner's vertex
    uint32_t corner[3];    // the vertices, updated as collapses happen
    // The attribute id, or for faces over the same three positions (the two sides of a two-sided
    // sheet) an id standing for the attributes of all of them, so that the boundary rules compare sides
    // with sides.
    uint32_t attribute;
    uint32_t flags;        // kFaceAlive, kFaceDegenerate, kFaceTwin, kFaceTwinned
  };
  UnsetVector<Face> face;
  std::vector<uint32_t> faceInput;     // per face: its index in the input
  std::vector<uint32_t> positionKey;   // per position: its number in input order, for the queue's ties
  std::vector<float> weight;           // per position: the largest vertex weight
  std::vector<float> planeWeight;      // per position: the summed weight of its quadric's planes
  FaceLists faces;                     // live faces per position (degenerate ones included)

  UnsetVector<PositionQuadric> positionQuadric;
  std::vector<double> attributeQuadric;  // attribute_quadric::Size(m) per vertex

  // kFaceTwin: the face lies over the same three positions as an earlier face (the back of a two-sided
  // sheet, or a copy). Twins always move with that face, so the topology checks count each such group
  // once, as one face of a sheet, and all of them leave together.
  // kFaceTwinned: the first face of such a group.
  // kFaceDegenerate: two of the face's corners share a position (not merely a vertex). The checker finds
  // a position's corner in any other face without branches, counting on it to appear there once.
  static constexpr uint32_t kFaceAlive = 1, kFaceDegenerate = 2, kFaceTwin = 4, kFaceTwinned = 8;
  bool TwoSided(uint32_t f) const { return (face[f].flags & (kFaceTwin | kFaceTwinned)) != 0; }
  uint32_t twinCount = 0;

  uint32_t PositionOfCorner(uint32_t f, uint32_t k) const { return face[f].position[k]; }
  double* AttributeQuadric(uint32_t vertex) {
    return attributeQuadric.data() + size_t(vertex) * attribute_quadric::Size(attributeCount);
  }
  const double* AttributeQuadric(uint32_t vertex) const {
    return attributeQuadric.data() + size_t(vertex) * attribute_quadric::Size(attributeCount);
  }

  // Whether faces f and g lie over the same three positions.
  bool SamePositions(uint32_t f, uint32_t g) const {
    const uint32_t* a = face[f].position;
    const uint32_t* b = face[g].position;
    auto has = [&](uint32_t p) { return b[0] == p || b[1] == p || b[2] == p; };
    return has(a[0]) && has(a[1]) && has(a[2]);
  }

  // Fills everything from the input; the input must be valid (indices below vertexCount). faceListRoom:
  // the room the face lists will grow into (see FaceLists::Init); more is reserved when they outgrow it.
  void Build(const Input& input, size_t faceListRoom = 0);
  // Gives face f's three edges the planes of a border (a tetrahedron folded flat has become a sheet whose
  // edges are all border: taking it away must cost what its outline spans).
  void AddBorderPlanes(uint32_t f);
  double edgePlaneWeight = 0, edgePlaneArea = 0;  // Build's border plane weight and the area it adds
  // Marks kFaceTwin and gives each group one attribute id; the faces must be in Reorder's order.
  void GroupTwins();
  // Drops the positions that have no face left and the faces that are gone, keeping the order of both,
  // so that what is left of a large mesh is dense in memory again. Numbers change, nothing that depends
  // on their order does: positionKey and faceInput go along.
  void Compact();

 private:
  // positionOf[v]: the number of v's position, positions numbered in the order of their first vertices;
  // firstVertex: each position's first vertex.
  void FindPositions(const Input& input, std::vector<uint32_t>* firstVertex);
  // newNumber[i]: item i's number among the items 0 .. count - 1 that keep(i) keeps, in order, or kNone;
  // kept (when given): the kept items. Returns how many are kept.
  template <class Keep>
  static uint32_t NumberKept(uint32_t count, const Keep& keep, std::vector<uint32_t>* newNumber, std::vector<uint32_t>* kept);
  // Renumbers positions and faces along the Morton curve and builds the face lists in input face order;
  // returns each input face's new number.
  std::vector<uint32_t> Reorder(size_t faceListRoom);
};

}  // namespace pm
