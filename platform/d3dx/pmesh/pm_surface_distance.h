#pragma once
// How far apart two triangle meshes are: the symmetric Hausdorff and RMS distances estimated by point
// sampling (as in P. Cignoni, C. Rocchini, R. Scopigno, "Metro: measuring error on simplified surfaces",
// 1998): points are drawn uniformly by area on each surface, plus every vertex, and their distance to the
// nearest point of the other surface is found exactly through a uniform grid of triangles.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pm {

struct TriangleSoup {
  const float* positions = nullptr;  // 3 floats per vertex
  uint32_t stride = 12;              // bytes between vertices
  uint32_t vertexCount = 0;
  const uint32_t* indices = nullptr;
  size_t faceCount = 0;
};

struct SurfaceDistance {
  double rms = 0;        // root of the mean squared distance over both directions' samples
  double hausdorff = 0;  // the largest sampled distance in either direction
  // Each direction's part of rms: from the first surface's samples to the second, and back.
  double rmsFromFirst = 0, rmsFromSecond = 0;
  // Where that largest distance was sampled, and on which surface: false on the first (a part of it the
  // second misses), true on the second (a part of it that stands off the first).
  double where[3] = {0, 0, 0};
  bool onSecond = false;
};

// samplesPerSurface points are drawn on each surface (seeded, so results repeat).
SurfaceDistance MeasureDistance(const TriangleSoup& a, const TriangleSoup& b, uint32_t samplesPerSurface,
                                uint64_t seed = 1);

// Length of the diagonal of the bounding box of the vertices the faces use.
double BoundingDiagonal(const TriangleSoup& mesh);

}  // namespace pm
