// Coincident vertices ("point representatives") and face adjacency over plain index arrays.
//
// A point representative maps every vertex to the lowest-numbered vertex that stands for the same point.
// From positions: vertex i joins the lowest earlier representative within epsilon of it in every
// coordinate (the candidates come from a sorted sweep over columns 4 * epsilon wide, or from a hashed
// grid of such cells for dense clusters and coordinates too large for cell numbers).
// From adjacency: vertices joined through a shared edge are the same point (union-find).
//
// Adjacency pairs each directed edge (a, b) of a face with an unmatched edge (b, a) of another face,
// through representatives, first come first served in face order; edges of one representative (a
// collapsed edge) and further faces on an edge already paired stay borders.
#pragma once

#include <vector>

#include "platform/win/win_types.h"

struct MeshView {
  const UINT* indices = nullptr;  // 3 per face, all below vertexCount
  DWORD faceCount = 0;
  DWORD vertexCount = 0;
  // Position of vertex v: three floats at positions + v * stride bytes.
  const BYTE* positions = nullptr;
  UINT stride = 0;

  const float* Position(UINT v) const { return reinterpret_cast<const float*>(positions + std::size_t{v} * stride); }
};

// representatives[v] for every vertex, from positions within epsilon (0 = bit-equal after -0 == 0).
// orderFree, when given, is set when the points found do not depend on the order of the vertices: every
// point's vertices are all within epsilon of each other and of no other vertex, so any order groups them
// the same way. (A chain a ~ b ~ c with a and c apart is grouped by order; so is a dense cluster, which
// is not examined pair by pair.)
std::vector<UINT> PointRepsFromPositions(const MeshView& mesh, float epsilon, bool* orderFree = nullptr);

// representatives[v] from adjacency (3 entries per face, UNUSED32 at borders). Entries that are out of
// range or not returned by the neighbour are ignored.
std::vector<UINT> PointRepsFromAdjacency(const MeshView& mesh, const DWORD* adjacency);

// Writes 3 * faceCount adjacency entries. orderFree, when given, is set when no edge between two points is
// crossed by more than two face edges: only such edges pair first come first served, so otherwise the
// result is the same for the faces in any order.
void AdjacencyFromPointReps(const MeshView& mesh, const std::vector<UINT>& representatives, DWORD* adjacency,
                            bool* orderFree = nullptr);
