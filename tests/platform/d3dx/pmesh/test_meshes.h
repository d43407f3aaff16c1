#pragma once
// Small meshes made by code for the progressive-mesh tests.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3dx/pmesh/pm_input.h"

namespace pm_test {

struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};

struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<uint32_t> attributes;
  bool closed = true;
  uint32_t FaceCount() const { return uint32_t(indices.size() / 3); }
};

// A latitude-longitude sphere of unit radius. Its texture seam runs along longitude 0: the vertices there
// exist twice, with u = 0 and u = 1. The poles are one vertex each. Faces are wound clockwise seen from
// outside (Direct3D's front faces). With bands > 1, faces take attribute ids by latitude band.
inline Mesh Sphere(uint32_t rings, uint32_t segments, uint32_t bands = 1, float bumps = 0.0f) {
  Mesh m;
  const float pi = 3.14159265358979f;
  auto radius = [&](float theta, float phi) { return 1.0f + bumps * std::sin(5 * theta) * std::sin(7 * phi); };
  m.vertices.push_back({0, radius(0, 0), 0, 0, 1, 0, 0.5f, 0});
  for (uint32_t r = 1; r < rings; ++r) {
    const float theta = pi * r / rings;
    for (uint32_t s = 0; s <= segments; ++s) {
      const float phi = 2 * pi * (s % segments) / segments;
      const float rr = radius(theta, phi);
      const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
      m.vertices.push_back({rr * nx, rr * ny, rr * nz, nx, ny, nz, float(s) / segments, float(r) / rings});
    }
  }
  m.vertices.push_back({0, -radius(pi, 0), 0, 0, -1, 0, 0.5f, 1});
  const uint32_t south = uint32_t(m.vertices.size() - 1);
  auto at = [&](uint32_t r, uint32_t s) { return 1 + (r - 1) * (segments + 1) + s; };
  auto band = [&](uint32_t r) { return bands > 1 ? r * bands / rings : 0u; };
  // Outward normal n and clockwise from outside: (a, c, b) for a counter-clockwise (a, b, c).
  auto face = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t id) {
    m.indices.insert(m.indices.end(), {a, c, b});
    m.attributes.push_back(id);
  };
  for (uint32_t s = 0; s < segments; ++s) {
    face(0, at(1, s + 1), at(1, s), band(0));
    face(south, at(rings - 1, s), at(rings - 1, s + 1), band(rings - 1));
  }
  for (uint32_t r = 1; r + 1 < rings; ++r) {
    for (uint32_t s = 0; s < segments; ++s) {
      face(at(r, s), at(r, s + 1), at(r + 1, s + 1), band(r));
      face(at(r, s), at(r + 1, s + 1), at(r + 1, s), band(r));
    }
  }
  return m;
}

// A flat n x n grid of quads in the xz plane: an open mesh with a border.
inline Mesh Grid(uint32_t n, float wave = 0.0f) {
  Mesh m;
  m.closed = false;
  for (uint32_t i = 0; i <= n; ++i) {
    for (uint32_t j = 0; j <= n; ++j) {
      const float x = float(i) / n, z = float(j) / n;
      m.vertices.push_back({x, wave * std::sin(6 * x) * std::cos(5 * z), z, 0, 1, 0, x, z});
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
      m.attributes.insert(m.attributes.end(), {0, 0});
    }
  }
  return m;
}

// The 12-face cube with one vertex per corner.
inline Mesh Cube() {
  Mesh m;
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f, z = (i & 4) ? 1.0f : -1.0f;
    m.vertices.push_back({x, y, z, x, y, z, 0, 0});
  }
  const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    m.indices.insert(m.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    m.attributes.insert(m.attributes.end(), {0, 0});
  }
  return m;
}

// Two cones on one ring of n vertices: each apex is one vertex with n faces around it, for fans at and
// past the simplifier's limit on the faces around a position that may move (256).
inline Mesh Bipyramid(uint32_t n) {
  Mesh m;
  m.vertices.push_back({0, 1, 0, 0, 1, 0, 0, 0});
  m.vertices.push_back({0, -1, 0, 0, -1, 0, 0, 0});
  for (uint32_t i = 0; i < n; ++i) {
    const float a = 6.2831853f * float(i) / float(n), x = std::cos(a), z = std::sin(a);
    m.vertices.push_back({x, 0, z, x, 0, z, 0, 0});
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t a = 2 + i, b = 2 + (i + 1) % n;
    m.indices.insert(m.indices.end(), {0, a, b, 1, b, a});
    m.attributes.insert(m.attributes.end(), {0, 0});
  }
  return m;
}

// A flat disc of n border vertices around one centre vertex with n faces: the centre costs nothing to
// move, so it is the first to go while it still has all n corners.
inline Mesh Disc(uint32_t n) {
  Mesh m;
  m.closed = false;
  m.vertices.push_back({0, 0, 0, 0, 1, 0, 0, 0});
  for (uint32_t i = 0; i < n; ++i) {
    const float a = 6.2831853f * float(i) / float(n), x = std::cos(a), z = std::sin(a);
    m.vertices.push_back({x, 0, z, 0, 1, 0, 0, 0});
  }
  for (uint32_t i = 0; i < n; ++i) {
    m.indices.insert(m.indices.end(), {0, 1 + (i + 1) % n, 1 + i});
    m.attributes.push_back(0);
  }
  return m;
}

// The engine's input over a mesh's arrays; without appearance, positions alone.
inline pm::Input InputOf(const Mesh& m, uint32_t minimum, bool appearance = true) {
  pm::Input in;
  in.vertexCount = uint32_t(m.vertices.size());
  in.positions = &m.vertices[0].x;
  in.positionStride = sizeof(Vertex);
  if (appearance) {
    in.normals = &m.vertices[0].nx;
    in.normalStride = sizeof(Vertex);
    in.texcoords = &m.vertices[0].u;
    in.texcoordStride = sizeof(Vertex);
  }
  in.faceCount = m.FaceCount();
  in.indices = m.indices.data();
  in.attributes = m.attributes.data();
  in.minimum = minimum;
  return in;
}

}  // namespace pm_test
