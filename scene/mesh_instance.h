// A progressive mesh placed in the world. Several instances may share one mesh; the scene's mesh array
// owns the meshes, so an instance frees only itself.
#pragma once

#include "platform/d3dx/math/d3dx_math.h"

class ProgressiveMeshObject;

class MeshInstance {
 public:
  // The identity world matrix and the given mesh (not owned).
  explicit MeshInstance(ProgressiveMeshObject* mesh);
  virtual ~MeshInstance() = default;

  // Its fourth row (elements 41, 42, 43) is the instance's position.
  D3DXMATRIX world;
  ProgressiveMeshObject* mesh;
};
