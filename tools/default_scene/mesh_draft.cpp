/*
 * Supplies the vector arithmetic, the local-to-world frames and the per-surface operations that
 * the mesh builders rely on. A surface is modelled in local coordinates and then moved once by
 * Place. TriangleList reduces lists, strips and fans to plain index triples, and both
 * SmoothNormals and FaceCount work from those, so its winding decides which way smoothed normals
 * point.
 */
#include "tools/default_scene/mesh_draft.h"

#include <bit>
#include <cmath>
#include <map>
#include <tuple>

namespace default_scene {

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalize(Vec3 a) {
  const double l = Length(a);
  return l > 0 ? a * (1.0 / l) : Vec3{};
}

Vec3 Placement::Point(Vec3 p) const { return origin + (axisX * p.x + axisY * p.y + axisZ * p.z) * scale; }

Vec3 Placement::Direction(Vec3 d) const { return axisX * d.x + axisY * d.y + axisZ * d.z; }

Placement MakePlacement(Vec3 origin, Vec3 up, Vec3 towardX, double scale) {
  Placement p;
  p.origin = origin;
  p.scale = scale;
  p.axisY = Normalize(up);
  // Removes the part of towardX that lies along up, leaving a perpendicular axis. The two must not
  // be parallel, because then nothing usable remains to normalise and the z axis degenerates with
  // it.
  p.axisX = Normalize(towardX - p.axisY * Dot(towardX, p.axisY));
  // Left-handed: x cross y = z.
  p.axisZ = Cross(p.axisX, p.axisY);
  return p;
}

void Place(Surface& surface, const Placement& placement) {
  for (Vertex& v : surface.vertices) {
    v.position = placement.Point(v.position);
    v.normal = Normalize(placement.Direction(v.normal));
  }
}

std::vector<std::uint32_t> TriangleList(const Surface& s) {
  std::vector<std::uint32_t> source = s.indices;
  if (source.empty()) {
    source.resize(s.vertices.size());
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint32_t>(i);
  }
  std::vector<std::uint32_t> out;
  const std::size_t n = source.size();
  switch (s.primitive) {
    case Primitive::List:
      for (std::size_t k = 0; k + 2 < n; k += 3) out.insert(out.end(), {source[k], source[k + 1], source[k + 2]});
      break;
    case Primitive::Strip:
      // Each step reuses the last two indices, which flips the winding, so odd triangles swap
      // their last two corners: 0 1 2 3 4 gives (0,1,2), (1,3,2), (2,3,4). Writing the test as k +
      // 2 < n avoids unsigned underflow when there are fewer than three indices.
      for (std::size_t k = 0; k + 2 < n; ++k) {
        if (k % 2 == 0) {
          out.insert(out.end(), {source[k], source[k + 1], source[k + 2]});
        } else {
          out.insert(out.end(), {source[k], source[k + 2], source[k + 1]});
        }
      }
      break;
    case Primitive::Fan:
      for (std::size_t k = 0; k + 2 < n; ++k) out.insert(out.end(), {source[0], source[k + 1], source[k + 2]});
      break;
  }
  return out;
}

void SmoothNormals(Surface& s) {
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
  // Positions match only when their bits are equal, so seam vertices must be computed identically;
  // even 0.0 and -0.0 fall into different groups.
  auto key = [](Vec3 p) {
    return Key{std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y), std::bit_cast<std::uint64_t>(p.z)};
  };
  std::map<Key, std::size_t> group;
  std::vector<std::size_t> groupOf(s.vertices.size());
  for (std::size_t i = 0; i < s.vertices.size(); ++i) {
    // A new position takes the next free number, while a repeated one keeps the number from its
    // first insertion, so the numbers index sum without gaps.
    groupOf[i] = group.emplace(key(s.vertices[i].position), group.size()).first->second;
  }
  std::vector<Vec3> sum(group.size());
  const std::vector<std::uint32_t> tris = TriangleList(s);
  for (std::size_t f = 0; f + 2 < tris.size(); f += 3) {
    const Vec3 a = s.vertices[tris[f]].position, b = s.vertices[tris[f + 1]].position,
               c = s.vertices[tris[f + 2]].position;
    const Vec3 n = Cross(b - a, c - a);  // length is twice the area: area weighting for free
    for (int k = 0; k < 3; ++k) sum[groupOf[tris[f + k]]] = sum[groupOf[tris[f + k]]] + n;
  }
  // A vertex used by no face, or only by faces without area, ends up with a zero normal.
  for (std::size_t i = 0; i < s.vertices.size(); ++i) s.vertices[i].normal = Normalize(sum[groupOf[i]]);
}

std::size_t FaceCount(const MeshDraft& mesh) {
  std::size_t faces = 0;
  for (const Surface& s : mesh.surfaces) {
    if (s.styleFlags & StyleHidden) continue;
    const std::size_t f = TriangleList(s).size() / 3;
    faces += (s.styleFlags & StyleTwoSided) ? 2 * f : f;
  }
  return faces;
}

}  // namespace default_scene
