#pragma once
// The generator's own mesh form: surfaces of position/normal/uv vertices in world coordinates, each with
// one texture and one material, before they become scene-file records or .x text.
//
// A surface keeps what its file entry will say: the primitive (list, strip or fan), an index list (or
// none, when the vertices are taken in order) and the style flags. Limits that the file and the viewer
// put on a surface are checked where the draft becomes records (scene_records.h), not here.

#include <cstdint>
#include <string>
#include <vector>

namespace default_scene {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, double s);
double Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
double Length(Vec3 a);
Vec3 Normalize(Vec3 a);  // (0, 0, 0) stays (0, 0, 0)

struct Vertex {
  Vec3 position;
  Vec3 normal;
  double u = 0, v = 0;
};

enum class Primitive : std::uint8_t { List = 0x08, Strip = 0x04, Fan = 0x10 };

// Index of the generator's texture and material tables (scene_layout.cpp); -1 for none.
struct Look {
  int texture = -1;
  int material = -1;
};

struct Surface {
  Primitive primitive = Primitive::List;
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;  // empty: the vertices in order
  Look look;
  std::uint32_t styleFlags = 0;  // StyleTwoSided, StyleHidden
};

inline constexpr std::uint32_t StyleHidden = 0x01;    // kept in the file, not drawn by the viewer
inline constexpr std::uint32_t StyleTwoSided = 0x08;  // drawn from both sides

struct MeshDraft {
  std::string name;
  std::vector<Surface> surfaces;
};

// Orthonormal frame with a uniform scale: maps local shape coordinates into the world.
struct Placement {
  Vec3 origin;
  Vec3 axisX{1, 0, 0}, axisY{0, 1, 0}, axisZ{0, 0, 1};
  double scale = 1;

  Vec3 Point(Vec3 local) const;
  Vec3 Direction(Vec3 local) const;  // rotated, not scaled
};

// Frame whose y axis is `up` (normalised) and whose x axis is as close to `towardX` as allowed.
Placement MakePlacement(Vec3 origin, Vec3 up, Vec3 towardX, double scale);

// Moves a surface from local coordinates into the world.
void Place(Surface& surface, const Placement& placement);

// Faces of a surface as index triples in drawing order (strips alternate, fans share the first vertex).
std::vector<std::uint32_t> TriangleList(const Surface& surface);

// Replaces every normal by the area-weighted average of the faces around its position; vertices at the
// same position (uv seams, poles) share the result, so seams are lit alike on both sides.
void SmoothNormals(Surface& surface);

std::size_t FaceCount(const MeshDraft& mesh);  // drawn faces: two-sided surfaces count twice

}  // namespace default_scene
