// Where each component of a flexible-vertex-format vertex lies, so welding can compare components
// with their own epsilons and cloning can copy the components two formats share.
#pragma once

#include <vector>

#include "platform/d3dx/mesh/d3dx_mesh.h"

// The kinds of vertex component, in the order they are stored; each has its own weld epsilon.
enum class FvfComponent { Position, BlendWeights, Normal, PSize, Diffuse, Specular, Texcoord };

struct FvfElement {
  FvfComponent component;
  UINT set;         // texture-coordinate set for Texcoord, else 0
  UINT offset;      // bytes from the start of the vertex
  UINT floatCount;  // floats in the element; colours are 1 DWORD of four byte channels and have 0
};

struct FvfLayout {
  bool valid = false;  // false for formats without a position or with unknown bits
  UINT size = 0;
  std::vector<FvfElement> elements;
};

FvfLayout LayoutOfFvf(DWORD fvf);
