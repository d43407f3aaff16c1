#pragma once
// Greedy simplification into one sequence of half-edge collapses, cheapest first, after H. Hoppe,
// "Progressive Meshes", SIGGRAPH 1996 (the sequence and its replay) with the quadric costs of
// pm_quadric.h in place of Hoppe's energy minimisation. Positions wait in a priority queue keyed by the
// cost of their cheapest candidate; a position is checked when it comes to the top (its neighbourhood
// may have changed since) and moves back to its true cost when that is higher.
#include "platform/d3dx/pmesh/pm_input.h"
#include "platform/d3dx/pmesh/pm_sequence.h"

namespace pm {

// Collapses until the face (or vertex) count is at or below input.minimum or no collapse is allowed.
// No collapse takes the count below the minimum. The input must be valid: every index below vertexCount.
// Large meshes are first simplified in blocks on the mesh library's threads (see pm_simplify.cpp);
// threads == 1 keeps them all on the calling thread, which changes how fast, never the sequence.
Sequence Simplify(const Input& input);
Sequence Simplify(const Input& input, uint32_t threads);

}  // namespace pm
