#pragma once
// The progressive-mesh engine works on plain arrays so that it can be built, tested and measured without
// a device. This is what it takes in.
#include <cstdint>

namespace pm {

// How strongly each part of a vertex resists change. Positions are measured in units of the mesh's
// bounding-box diagonal, normals as unit vectors and texture coordinates as they stand, so the weights
// compare like with like. Normals weigh nothing by default: a kept vertex keeps its own normal, and on
// scanned meshes even a small normal weight (0.01) raised the geometric error at 1 % of the faces by a
// quarter. Texture coordinates do count, since a stretched texture is what a viewer sees first.
struct Weights {
  float position = 1.0f;
  // Borders and attribute boundaries get planes perpendicular to their faces with this weight.
  float boundary = 10.0f;
  float normal = 0.0f;
  float texcoord = 0.5f;
};

enum class Limit { Faces, Vertices };

// Vertex components are read through pointer and stride in bytes; normals, texture coordinates, vertex
// weights and attributes may be absent (null).
struct Input {
  uint32_t vertexCount = 0;
  const float* positions = nullptr;
  uint32_t positionStride = 12;
  const float* normals = nullptr;
  uint32_t normalStride = 12;
  const float* texcoords = nullptr;  // u, v
  uint32_t texcoordStride = 8;
  const float* vertexWeights = nullptr;  // one per vertex; higher keeps the vertex longer

  uint32_t faceCount = 0;
  const uint32_t* indices = nullptr;     // 3 per face, each below vertexCount
  const uint32_t* attributes = nullptr;  // one per face

  Weights weights;
  Limit limit = Limit::Faces;
  uint32_t minimum = 0;  // the sequence stops at the first count at or below this value
};

}  // namespace pm
