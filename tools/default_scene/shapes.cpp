/*
 * Generates the vertices, normals, texture coordinates and indices of simple solids by stepping
 * over regular grids of angles or lengths. Shapes that go round an axis repeat their first column
 * at the end: the angle is taken modulo the segment count, so both columns have identical
 * positions, while the texture coordinate runs on. The closed shells are put together from open
 * sheets that are moved by Lifted and turned by Flipped. Ring, segment and step counts are used as
 * divisors and must be at least 1.
 */
#include "tools/default_scene/shapes.h"

#include <algorithm>
#include <cmath>

#include "tools/default_scene/det_math.h"

namespace default_scene {

namespace {

// Exact comparison is enough because collapsed points are computed from identical inputs. A zero
// radius may yield -0 in one column and 0 in the next, and these compare equal.
bool Same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Adds the two triangles of grid quad (a b / c d) = (row r col c ...), leaving out halves that collapse
// to a line (the poles of a sphere, the centre of a dish).
void AddQuad(Surface& s, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  // a = (r, c), b = (r, c+1), c = (r+1, c), d = (r+1, c+1)
  const auto& v = s.vertices;
  // At a sphere's first row a and b are the same point, so this half is dropped and (b, d, c)
  // remains. At the last row c and d coincide and only (a, b, c) remains.
  if (!Same(v[a].position, v[b].position) && !Same(v[a].position, v[c].position)) {
    s.indices.insert(s.indices.end(), {a, b, c});
  }
  if (!Same(v[b].position, v[d].position) && !Same(v[d].position, v[c].position)) {
    s.indices.insert(s.indices.end(), {b, d, c});
  }
}

}  // namespace

std::vector<Surface> Sphere(int rings, int segments, const RadiusFn& radius, double uRepeat, double vRepeat,
                            int bandRows, int firstRing, int lastRing) {
  if (lastRing < 0) lastRing = rings;
  // The whole grid first, so that normals are smoothed across band borders.
  Surface whole;
  // Rows count quads, so there is one more row of vertices than this, just as cols is one more
  // than segments.
  const int rows = lastRing - firstRing;
  const int cols = segments + 1;
  for (int i = firstRing; i <= lastRing; ++i) {
    const double theta = Pi * i / rings;
    const double st = Sin(theta), ct = Cos(theta);
    for (int j = 0; j <= segments; ++j) {
      // For j == segments the angle is exactly 0 again, not a rounded 2 Pi, so the seam has no
      // crack. u still reaches uRepeat there instead of jumping back to 0.
      const double phi = 2.0 * Pi * (j % segments) / segments;
      Vec3 dir{st * Cos(phi), ct, st * Sin(phi)};
      // The computed sine of Pi need not be exactly zero. Setting the pole direction outright puts
      // the whole row on one point, which AddQuad's exact test needs.
      if (i == 0) dir = {0, 1, 0};
      if (i == rings) dir = {0, -1, 0};
      Vertex vx;
      vx.position = dir * radius(dir);
      vx.normal = dir;
      vx.u = uRepeat * j / segments;
      // v is measured over the full ring count, so a partial range of rings keeps its own part of
      // the texture.
      vx.v = vRepeat * i / rings;
      whole.vertices.push_back(vx);
    }
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < segments; ++c) {
      const auto a = static_cast<std::uint32_t>(r * cols + c);
      AddQuad(whole, a, a + 1, a + cols, a + cols + 1);
    }
  }
  // The triangles of the whole grid serve this call alone; the bands below copy its vertices but
  // build their own indices.
  SmoothNormals(whole);

  std::vector<Surface> bands;
  // Neighbouring bands both hold the vertex row on their border. With 10 rows and bandRows 4 the
  // bands cover rows 0-4, 4-8 and 8-10, which is 5, 5 and 3 rows of vertices, each indexed from 0.
  // bandRows must be positive or the loop does not advance.
  for (int r0 = 0; r0 < rows; r0 += bandRows) {
    const int r1 = r0 + bandRows < rows ? r0 + bandRows : rows;
    Surface band;
    band.vertices.assign(whole.vertices.begin() + r0 * cols, whole.vertices.begin() + (r1 + 1) * cols);
    for (int r = 0; r < r1 - r0; ++r) {
      for (int c = 0; c < segments; ++c) {
        const auto a = static_cast<std::uint32_t>(r * cols + c);
        AddQuad(band, a, a + 1, a + cols, a + cols + 1);
      }
    }
    bands.push_back(std::move(band));
  }
  return bands;
}

std::vector<Surface> Torus(double majorRadius, double minorRadius, int segments, int tubeSegments, double uRepeat,
                           double vRepeat) {
  // Both angles wrap by modulo so that the torus closes exactly, while u and v use the unwrapped i
  // and j and run through to their full repeat.
  auto at = [&](int i, int j) {
    const double phi = 2.0 * Pi * (i % segments) / segments;
    const double theta = 2.0 * Pi * (j % tubeSegments) / tubeSegments;
    const Vec3 dir{Cos(theta) * Cos(phi), Sin(theta), Cos(theta) * Sin(phi)};
    Vertex v;
    v.position = Vec3{majorRadius * Cos(phi), 0, majorRadius * Sin(phi)} + dir * minorRadius;
    v.normal = dir;
    v.u = uRepeat * i / segments;
    v.v = vRepeat * j / tubeSegments;
    return v;
  };
  std::vector<Surface> strips;
  for (int j = 0; j < tubeSegments; ++j) {
    Surface s;
    s.primitive = Primitive::Strip;
    // Tube angle j comes before j + 1 in each pair; swapping them would turn the strip inside out.
    // Four segments give 10 vertices and 8 triangles.
    for (int i = 0; i <= segments; ++i) {
      s.vertices.push_back(at(i, j));
      s.vertices.push_back(at(i, j + 1));
    }
    for (std::uint32_t k = 0; k < s.vertices.size(); ++k) s.indices.push_back(k);
    strips.push_back(std::move(s));
  }
  return strips;
}

// Vertices alternate bottom and top, which faces the strip away from the axis as long as y0 is
// below y1. v runs from 0 at the top to vRepeat at the bottom.
Surface CylinderSide(double radius, double y0, double y1, int segments, double uRepeat, double vRepeat) {
  Surface s;
  s.primitive = Primitive::Strip;
  for (int i = 0; i <= segments; ++i) {
    const double phi = 2.0 * Pi * (i % segments) / segments;
    const Vec3 dir{Cos(phi), 0, Sin(phi)};
    Vertex bottom, top;
    bottom.position = dir * radius + Vec3{0, y0, 0};
    top.position = dir * radius + Vec3{0, y1, 0};
    bottom.normal = top.normal = dir;
    bottom.u = top.u = uRepeat * i / segments;
    bottom.v = vRepeat;
    top.v = 0;
    s.vertices.push_back(bottom);
    s.vertices.push_back(top);
  }
  for (std::uint32_t k = 0; k < s.vertices.size(); ++k) s.indices.push_back(k);
  return s;
}

Surface Cap(double radius, double y, int segments, bool up) {
  Surface s;
  s.primitive = Primitive::Fan;
  Vertex centre;
  centre.position = {0, y, 0};
  centre.normal = {0, up ? 1.0 : -1.0, 0};
  centre.u = centre.v = 0.5;
  s.vertices.push_back(centre);
  // The last rim vertex lies on the first so that the fan closes: 8 segments give the centre plus
  // 9 rim vertices, and 8 triangles.
  for (int k = 0; k <= segments; ++k) {
    // A fan turning with growing angle faces -y; the upward cap turns the other way.
    const int i = up ? segments - k : k;
    const double phi = 2.0 * Pi * (i % segments) / segments;
    Vertex rim = centre;
    rim.position = {radius * Cos(phi), y, radius * Sin(phi)};
    rim.u = 0.5 + 0.5 * Cos(phi);
    rim.v = 0.5 + 0.5 * Sin(phi);
    s.vertices.push_back(rim);
  }
  // Vertices in order, no index list: the fan is the vertex sequence itself.
  return s;
}

void AppendGrid(Surface& s, Vec3 origin, Vec3 u, Vec3 v, int nu, int nv, double uScale, double vScale) {
  // Indices start after the vertices already present, which lets Box gather its six sides in one
  // surface.
  const auto base = static_cast<std::uint32_t>(s.vertices.size());
  // u and v must not be parallel or zero, since their cross product gives the grid its normal.
  const Vec3 n = Normalize(Cross(u, v));
  for (int j = 0; j <= nv; ++j) {
    for (int i = 0; i <= nu; ++i) {
      Vertex vx;
      vx.position = origin + u * (static_cast<double>(i) / nu) + v * (static_cast<double>(j) / nv);
      vx.normal = n;
      vx.u = uScale * i / nu;
      vx.v = vScale * j / nv;
      s.vertices.push_back(vx);
    }
  }
  const auto row = static_cast<std::uint32_t>(nu + 1);
  for (int j = 0; j < nv; ++j) {
    for (int i = 0; i < nu; ++i) {
      // With nu = 2 a row has 3 vertices, so the first quad has corners 0, 1, 3 and 4 and is
      // written as (0, 1, 3) and (1, 4, 3).
      const std::uint32_t p00 = base + j * row + i;
      const std::uint32_t p10 = p00 + 1, p01 = p00 + row, p11 = p01 + 1;
      s.indices.insert(s.indices.end(), {p00, p10, p01, p10, p11, p01});
    }
  }
}

Surface Box(Vec3 h, double cell, double uvPerUnit) {
  struct Side {
    Vec3 n, u, v;
  };
  // u x v = n for every side.
  const Side sides[] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  // The axes are signed coordinate axes, so this picks the matching half extent whatever the sign:
  // for h = (1, 2, 3) the axis (0, 0, -1) gives 3.
  auto extent = [&](Vec3 axis) { return std::fabs(axis.x) * h.x + std::fabs(axis.y) * h.y + std::fabs(axis.z) * h.z; };
  // Rounding up keeps the quads within cell: length 5 with cell 2 gives 3 steps. A side of zero
  // length still gets one step, as AppendGrid divides by the count.
  auto steps = [cell](double length) { return std::max(1, static_cast<int>(std::ceil(length / cell))); };
  Surface s;
  for (const Side& side : sides) {
    const double hn = extent(side.n), hu = extent(side.u), hv = extent(side.v);
    // From the middle of the side, back by half its span both ways. For h = (1, 2, 3) the +x side
    // starts at (1, -2, 3) and spans (0, 0, -6) and (0, 4, 0).
    const Vec3 origin = side.n * hn - side.u * hu - side.v * hv;
    AppendGrid(s, origin, side.u * (2 * hu), side.v * (2 * hv), steps(2 * hu), steps(2 * hv), 2 * hu * uvPerUnit,
               2 * hv * uvPerUnit);
  }
  return s;
}

Surface Flipped(const Surface& from) {
  Surface s = from;
  s.primitive = Primitive::List;
  // Strips and fans take their winding from vertex order, so the faces are first written out as
  // separate triangles. Swapping the first and third corner then reverses each one, and the
  // vertices keep their numbering.
  s.indices = TriangleList(from);
  for (std::size_t f = 0; f + 2 < s.indices.size(); f += 3) std::swap(s.indices[f], s.indices[f + 2]);
  for (Vertex& v : s.vertices) v.normal = v.normal * -1.0;
  return s;
}

namespace {

// Works on a copy, so the same sheet can be lifted several times. Normals stay valid because the
// surface is only shifted.
Surface Lifted(Surface s, double dy) {
  for (Vertex& v : s.vertices) v.position.y += dy;
  return s;
}

}  // namespace

std::vector<Surface> ThickAnnulus(double r0, double r1, double thickness, int segments, int radialSteps,
                                  double vRepeat) {
  const double half = thickness / 2;
  const Surface sheet = Annulus(r0, r1, segments, radialSteps, vRepeat);
  std::vector<Surface> out;
  out.push_back(Lifted(sheet, half));
  out.push_back(Flipped(Lifted(sheet, -half)));
  out.push_back(CylinderSide(r1, -half, half, segments, vRepeat, 0.02));
  // CylinderSide faces away from the axis, but the wall of the hole must face towards it, hence
  // the flip.
  out.push_back(Flipped(CylinderSide(r0, -half, half, segments, vRepeat, 0.02)));
  return out;
}

Surface Annulus(double r0, double r1, int segments, int radialSteps, double vRepeat) {
  Surface s;
  const int cols = radialSteps + 1;
  for (int i = 0; i <= segments; ++i) {
    const double phi = 2.0 * Pi * (i % segments) / segments;
    for (int j = 0; j <= radialSteps; ++j) {
      const double r = r0 + (r1 - r0) * j / radialSteps;
      Vertex v;
      v.position = {r * Cos(phi), 0, r * Sin(phi)};
      v.normal = {0, 1, 0};
      v.u = static_cast<double>(j) / radialSteps;
      v.v = vRepeat * i / segments;
      s.vertices.push_back(v);
    }
  }
  // Around (i) then outwards (j): tangent x radial = +y.
  for (int i = 0; i < segments; ++i) {
    for (int j = 0; j < radialSteps; ++j) {
      // Vertices run outwards first, then around. With radialSteps = 2 there are 3 per spoke, and
      // the first quad becomes (0, 3, 1) and (3, 4, 1).
      const auto a = static_cast<std::uint32_t>(i * cols + j);
      const std::uint32_t around = a + cols, out = a + 1, both = a + cols + 1;
      s.indices.insert(s.indices.end(), {a, around, out, around, both, out});
    }
  }
  return s;
}

Surface Dish(double radius, double focal, int segments, int radialSteps) {
  Surface s;
  const int cols = segments + 1;
  for (int j = 0; j <= radialSteps; ++j) {
    const double r = radius * j / radialSteps;
    for (int i = 0; i <= segments; ++i) {
      const double phi = 2.0 * Pi * (i % segments) / segments;
      const double x = r * Cos(phi), z = r * Sin(phi);
      Vertex v;
      v.position = {x, r * r / (4 * focal), z};
      // The height (x^2 + z^2) / (4 focal) has slopes x / (2 focal) and z / (2 focal). The upward
      // normal takes them negated, with 1 for y.
      v.normal = Normalize({-x / (2 * focal), 1, -z / (2 * focal)});
      v.u = 0.5 + 0.5 * x / radius;
      v.v = 0.5 + 0.5 * z / radius;
      s.vertices.push_back(v);
    }
  }
  // Around x outwards = +y: the inner row first faces the opening.
  for (int j = 0; j < radialSteps; ++j) {
    for (int i = 0; i < segments; ++i) {
      const auto inner = static_cast<std::uint32_t>(j * cols + i);
      const std::uint32_t outer = inner + cols;
      // Row 0 is a single point at the centre, so AddQuad leaves one triangle per segment there.
      AddQuad(s, inner, inner + 1, outer, outer + 1);
    }
  }
  return s;
}

std::vector<Surface> DishShell(double radius, double focal, double thickness, int segments, int radialSteps) {
  const Surface bowl = Dish(radius, focal, segments, radialSteps);
  // Height of the bowl's edge: radius 2 with focal 1 gives 1. The back is the bowl moved straight
  // down, so the outer wall spans from rim - thickness to rim.
  const double rim = radius * radius / (4 * focal);
  std::vector<Surface> out;
  out.push_back(bowl);
  out.push_back(Flipped(Lifted(bowl, -thickness)));
  out.push_back(CylinderSide(radius, rim - thickness, rim, segments, 1.0, 0.02));
  return out;
}

}  // namespace default_scene
