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
std::vector<UINT> PointRepsFromPositions(const MeshView& mesh, float epsilon);

// representatives[v] from adjacency (3 entries per face, UNUSED32 at borders). Entries that are out of
// range or not returned by the neighbour are ignored.
std::vector<UINT> PointRepsFromAdjacency(const MeshView& mesh, const DWORD* adjacency);

// Writes 3 * faceCount adjacency entries.
void AdjacencyFromPointReps(const MeshView& mesh, const std::vector<UINT>& representatives, DWORD* adjacency);
