// The generator's building blocks: its bit-stable trigonometry, the winding and closure of its shapes
// (the viewer culls counter-clockwise faces, so every outside face must be clockwise seen from outside),
// the limits it refuses to write past, and the byte layouts of the entities it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>

#include "tools/default_scene/det_math.h"
#include "tools/default_scene/mesh_draft.h"
#include "tools/default_scene/noise.h"
#include "tools/default_scene/scene_entities.h"
#include "tools/default_scene/scene_records.h"
#include "tools/default_scene/shapes.h"

namespace {

using namespace default_scene;

TEST(DefaultSceneMath, SineAndCosineAgreeWithTheLibraryAcrossQuadrantsAndLargeAngles) {
  const double angles[] = {0, 1e-9, 0.5, Pi / 4, Pi / 2, 2.0, Pi, 4.0, 3 * Pi / 2, 6.0, -0.7, -5.5, 100.0, 1e4, -3e4};
  for (double a : angles) {
    // The tolerance grows with the angle, since bringing a large angle into one turn costs
    // absolute precision: it is 1.5e-12 at 0.5 and about 1e-8 at 1e4.
    EXPECT_NEAR(Sin(a), std::sin(a), 1e-12 * (1 + std::fabs(a))) << a;
    EXPECT_NEAR(Cos(a), std::cos(a), 1e-12 * (1 + std::fabs(a))) << a;
  }
}

TEST(DefaultSceneMath, IntegerPowersAndNoiseStayInRange) {
  // Powers of two are exact in a double, so equality is fair here; the power of 0.999 rounds at
  // each step and is compared with a tolerance.
  EXPECT_EQ(IntPow(2.0, 10), 1024.0);
  EXPECT_EQ(IntPow(0.5, 0), 1.0);
  EXPECT_NEAR(IntPow(0.999, 900), std::pow(0.999, 900), 1e-12);
  Random rnd(5);
  for (int i = 0; i < 2000; ++i) {
    const double x = rnd.Range(-50, 50), y = rnd.Range(-50, 50), z = rnd.Range(-50, 50);
    const double n = Noise3(x, y, z, 3u);
    ASSERT_LE(std::fabs(n), 1.5);
    ASSERT_LE(std::fabs(Fbm3(x, y, z, 5, 4u)), 1.5);
  }
  // Lattice points are zeros of gradient noise.
  EXPECT_EQ(Noise3(3, -2, 7, 9u), 0.0);
}

TEST(DefaultSceneMath, PeriodicNoiseRepeatsWithItsPeriod) {
  for (double x : {0.1, 1.7, 4.3}) {
    for (double y : {0.2, 2.9}) {
      // With a period of 6 in x and y, moving by +6 and -6 must give the same value; the opposite
      // signs also cover steps below zero.
      EXPECT_NEAR(Fbm3(x, y, 0.3, 4, 7u, 6, 6, 0), Fbm3(x + 6, y - 6, 0.3, 4, 7u, 6, 6, 0), 1e-12) << x << " " << y;
      // Half a period away the value must differ, so neither a constant nor noise that repeats
      // every 3 units would pass.
      EXPECT_GT(std::fabs(Fbm3(x, y, 0.3, 4, 7u, 6, 6, 0) - Fbm3(x + 3, y, 0.3, 4, 7u, 6, 6, 0)), 1e-6);
    }
  }
}

// Signed volume of a surface set: sum of a . (b x c) / 6 over faces. Positive exactly when the faces of a
// closed surface are wound so that (b - a) x (c - a) points outwards.
double SignedVolume(const std::vector<Surface>& surfaces) {
  double v = 0;
  for (const Surface& s : surfaces) {
    const std::vector<std::uint32_t> t = TriangleList(s);
    // Writing the test as f + 2 < size avoids subtracting from an unsigned size, which would wrap
    // for an empty list.
    for (std::size_t f = 0; f + 2 < t.size(); f += 3) {
      const Vec3 a = s.vertices[t[f]].position, b = s.vertices[t[f + 1]].position, c = s.vertices[t[f + 2]].position;
      // Each term is the signed volume of the tetrahedron between the origin and the face. On a
      // closed surface the parts outside the shape cancel, so the origin may lie anywhere; on an
      // open one the sum depends on where the origin is.
      v += Dot(a, Cross(b, c)) / 6;
    }
  }
  return v;
}

// Closed means every edge, taken by position (to a micro-unit, as the viewer's weld would see it), is
// used once in each direction.
bool Closed(const std::vector<Surface>& surfaces) {
  using P = std::tuple<long long, long long, long long>;
  std::map<std::pair<P, P>, int> edges;
  // Rounding to whole millionths gives vertices that were duplicated along seams, with other
  // normals or texture coordinates, the same key: 1.0000004 and 1.0 both become 1000000.
  auto key = [](Vec3 p) { return P{std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)}; };
  for (const Surface& s : surfaces) {
    const std::vector<std::uint32_t> t = TriangleList(s);
    for (std::size_t f = 0; f + 2 < t.size(); f += 3) {
      for (int k = 0; k < 3; ++k) {
        const P a = key(s.vertices[t[f + k]].position), b = key(s.vertices[t[f + (k + 1) % 3]].position);
        // A face that runs from a to b adds 1 to that direction and takes 1 from the reverse, and
        // a neighbour running from b to a undoes both. An open border leaves 1, and two faces
        // running the same way leave 2. An edge whose ends share a key cancels itself.
        ++edges[{a, b}];
        --edges[{b, a}];
      }
    }
  }
  for (const auto& [edge, balance] : edges) {
    if (balance != 0) return false;
  }
  return true;
}

// Radius 2 from y = -1 to y = 3, so the smooth volume is Pi * 4 * 4. The last argument of Cap
// differs because the two ends must face opposite ways for the whole to be wound outwards.
std::vector<Surface> CappedCylinder() {
  return {CylinderSide(2, -1, 3, 48, 1, 1), Cap(2, 3, 48, true), Cap(2, -1, 48, false)};
}

// The expected volumes are those of the smooth solids. The torus is 2 Pi^2 R r^2 with R = 5 and r
// = 1, and the box has half sizes 1, 2 and 3, so 2 * 4 * 6 = 48. Only the box is exact; a 48-sided
// cylinder, for instance, falls short by about 0.3%.
TEST(DefaultSceneShapes, ClosedShapesAreWoundOutwardsAndEncloseTheirVolume) {
  const RadiusFn unit = [](Vec3) { return 1.0; };
  const struct {
    const char* name;
    std::vector<Surface> surfaces;
    double volume;
    double tolerance;  // relative: faceted shapes lie inside the smooth one
  } cases[] = {
      {"sphere in bands", Sphere(32, 64, unit, 1, 1, 5), 4.0 / 3 * Pi, 0.02},
      {"torus of strips", Torus(5, 1, 96, 24, 1, 1), 2 * Pi * Pi * 5, 0.02},
      {"cylinder with fans", CappedCylinder(), Pi * 4 * 4, 0.01},
      {"box", {Box({1, 2, 3}, 0.7, 1)}, 48, 1e-9},
      {"thick ring", ThickAnnulus(2, 3, 0.5, 96, 4, 1), Pi * (9 - 4) * 0.5, 0.01},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Closed(c.surfaces)) << c.name;
    EXPECT_NEAR(SignedVolume(c.surfaces), c.volume, c.volume * c.tolerance) << c.name;
  }
  // The dish shell is closed; its volume is its thickness times the bowl's area, so only the sign and
  // closure are checked.
  const std::vector<Surface> dish = DishShell(10, 6, 0.5, 48, 8);
  EXPECT_TRUE(Closed(dish));
  EXPECT_GT(SignedVolume(dish), 0);
}

TEST(DefaultSceneShapes, SphereBandsSkipPoleSlivers) {
  const RadiusFn unit = [](Vec3) { return 1.0; };
  const std::vector<Surface> bands = Sphere(8, 16, unit, 1, 1, 3);
  ASSERT_EQ(bands.size(), 3u);  // rows 0-2, 3-5, 6-7
  std::size_t faces = 0;
  for (const Surface& s : bands) {
    const std::vector<std::uint32_t> t = TriangleList(s);
    faces += t.size() / 3;
    for (std::size_t f = 0; f + 2 < t.size(); f += 3) {
      const Vec3 a = s.vertices[t[f]].position, b = s.vertices[t[f + 1]].position, c = s.vertices[t[f + 2]].position;
      // The length of the cross product is twice the area of the face, so a triangle with two
      // corners at a pole would give about 0 and fail.
      EXPECT_GT(Length(Cross(b - a, c - a)), 1e-9);
    }
  }
  // 8 rows of 16 cells with two faces each make 256. The two pole rows keep one face per cell,
  // which removes 16 at each end and leaves 224.
  EXPECT_EQ(faces, 8u * 16 * 2 - 2 * 16);
}

TEST(DefaultSceneShapes, PlacementKeepsWindingAndSmoothNormalsPointOutwards) {
  const RadiusFn bumpy = [](Vec3 d) { return 3.0 + 0.3 * Noise3(d.x * 2, d.y * 2, d.z * 2, 1u); };
  // 24 rows in bands of 24 make a single band, so s[0] below covers the whole surface.
  std::vector<Surface> s = Sphere(24, 48, bumpy, 1, 1, 24);
  const Placement at = MakePlacement({10, -4, 7}, {0.3, 1, 0.2}, {1, 0, 0.5}, 2.5);
  for (Surface& band : s) Place(band, at);
  // A copy is moved back to the origin for the volume, while s keeps its placed positions for the
  // normal checks, which subtract the origin themselves.
  std::vector<Surface> local = s;
  for (Surface& band : local) {
    for (Vertex& v : band.vertices) v.position = v.position - at.origin;
  }
  EXPECT_GT(SignedVolume(local), 0);
  for (const Vertex& v : s[0].vertices) {
    EXPECT_GT(Dot(v.normal, v.position - at.origin), 0);
    // The placement scales by 2.5, so this fails if the scale leaks into the normals.
    EXPECT_NEAR(Length(v.normal), 1, 1e-9);
  }
}

TEST(DefaultSceneShapes, FlippedReversesFacesAndNormals) {
  const Surface strip = CylinderSide(1, 0, 1, 8, 1, 1);
  const Surface flipped = Flipped(strip);
  EXPECT_EQ(flipped.primitive, Primitive::List);
  // An open strip encloses nothing, but swapping two corners of a face negates its term, so the
  // sum must change sign whatever its value.
  EXPECT_NEAR(SignedVolume({flipped}), -SignedVolume({strip}), 1e-12);
  EXPECT_EQ(flipped.vertices[0].normal.x, -strip.vertices[0].normal.x);
}

// All indices are 0, which is in range as soon as there is one vertex, so the counts alone decide
// whether the draft is refused.
MeshDraft OneSurface(std::size_t vertices, std::size_t indices) {
  MeshDraft d{"test", {}};
  Surface s;
  s.vertices.resize(vertices);
  s.indices.assign(indices, 0);
  s.look = {0, 0};
  d.surfaces.push_back(s);
  return d;
}

TEST(DefaultSceneRecords, RefusesWhatTheFileOrTheViewerCannotHold) {
  const struct {
    const char* what;
    MeshDraft draft;
  } refused[] = {
      {"vertices past 16 bits", OneSurface(65536, 3)},
      {"indices past 16 bits", OneSurface(3, 65536 + 2)},
      {"no vertices", OneSurface(0, 0)},
  };
  for (const auto& c : refused) EXPECT_THROW(MakeSceneMesh(c.draft), std::runtime_error) << c.what;

  MeshDraft past = OneSurface(3, 3);
  // With three vertices the valid indices are 0 to 2, so 3 is the smallest one that must be
  // refused.
  past.surfaces[0].indices[2] = 3;
  EXPECT_THROW(MakeSceneMesh(past), std::runtime_error);

  // Two surfaces of 40000 vertices each fit the file but not one mesh of 16-bit indices.
  MeshDraft wide = OneSurface(40000, 3);
  wide.surfaces.push_back(wide.surfaces[0]);
  EXPECT_THROW(MakeSceneMesh(wide), std::runtime_error);

  // The largest counts that 16 bits can hold are still accepted, which fixes the limit from the
  // other side.
  EXPECT_NO_THROW(MakeSceneMesh(OneSurface(65535, 65535)));
}

TEST(DefaultSceneRecords, SurfacesBecomeRecordsWithLayerIndicesPrimitivesAndBounds) {
  MeshDraft d{"Two", {}};
  Surface fan = Cap(1, 2, 6, true);
  // The first number of look is the texture and the second the material, as the layer checks below
  // show; -1 means no texture.
  fan.look = {-1, 3};
  fan.styleFlags = StyleTwoSided;
  Surface strip = CylinderSide(1, 0, 2, 6, 1, 1);
  strip.look = {2, 1};
  d.surfaces = {fan, strip};
  const auto mesh = MakeSceneMesh(d);
  ASSERT_EQ(mesh->surfaceCount, 2u);
  const scenefile::SceneSurface& a = *mesh->surfaces[0];
  const scenefile::SceneSurface& b = *mesh->surfaces[1];
  EXPECT_EQ(a.indexCount, 0);  // a fan without an index list: the vertices in order
  EXPECT_EQ(a.vertexPrimitive, 0x10);
  EXPECT_EQ(a.styleFlags, StyleTwoSided);
  EXPECT_EQ(static_cast<std::int16_t>(a.layerTextures[0]), -1);
  EXPECT_EQ(a.layerMaterials[0], 3);
  EXPECT_EQ(b.indexFlags, 0x01 | 0x04);  // 16-bit strip
  EXPECT_EQ(b.indexKind, 1);
  EXPECT_EQ(b.indexCount, strip.indices.size());
  EXPECT_FLOAT_EQ(b.vertices[1].texSets[0][1], 0.0f);
  // The bounds cover both surfaces: the fan lies flat at y = 2 and the strip reaches down to y =
  // 0, so the lower bound can only come from the strip.
  EXPECT_FLOAT_EQ(mesh->boundsMin[1], 0.0f);
  EXPECT_FLOAT_EQ(mesh->boundsMax[1], 2.0f);
  EXPECT_FLOAT_EQ(mesh->boundsMax[0], 1.0f);
}

// memcpy reads the float without requiring its address in the byte data to be aligned.
float FloatAt(const std::uint8_t* data, std::size_t offset) {
  float f;
  std::memcpy(&f, data + offset, 4);
  return f;
}

std::uint32_t WordAt(const std::uint8_t* data, std::size_t offset) {
  return data[offset] | data[offset + 1] << 8 | data[offset + 2] << 16 |
         static_cast<std::uint32_t>(data[offset + 3]) << 24;
}

TEST(DefaultSceneEntities, LightDataAndFrameFollowTheLightLayout) {
  const LightSetting spot = {"Spot",
                             SpotLight,
                             {0.1f, 0.2f, 0.3f, 0.4f},
                             {0.5f, 0.6f, 0.7f, 0.8f},
                             {0.9f, 1.0f, 1.1f, 1.2f},
                             300,
                             2,
                             {1, 0.5f, 0.25f},
                             0.3f,
                             0.6f};
  // The direction is passed with length 3, so the row checked below shows that it is normalised
  // and not just copied.
  const auto e = LightEntity(spot, {5, 20, 5}, {0, -3, 0});
  ASSERT_EQ(e->dataSize, LightDataSize);
  EXPECT_EQ(e->type, 16);
  EXPECT_TRUE(e->MatchesAuthor(5, "VORTA"));
  EXPECT_EQ(WordAt(e->data, 0), 1u);
  // The three groups of four floats start at 4, 20 and 36, and their first and last members are
  // checked; the single floats follow from 52. Exact equality is right because the values are
  // stored without arithmetic.
  const struct {
    std::size_t offset;
    float value;
  } fields[] = {{4, 0.1f}, {16, 0.4f}, {20, 0.5f}, {32, 0.8f},  {36, 0.9f}, {48, 1.2f}, {52, 300},
                {56, 2},   {60, 1},    {64, 0.5f}, {68, 0.25f}, {72, 0.3f}, {76, 0.6f}};
  for (const auto& f : fields) EXPECT_EQ(FloatAt(e->data, f.offset), f.value) << "offset " << f.offset;
  // Third row: the direction, normalised; fourth row: the position.
  EXPECT_FLOAT_EQ(e->matrix[8], 0);
  EXPECT_FLOAT_EQ(e->matrix[9], -1);
  EXPECT_FLOAT_EQ(e->matrix[10], 0);
  EXPECT_FLOAT_EQ(e->matrix[12], 5);
  EXPECT_FLOAT_EQ(e->matrix[13], 20);
  EXPECT_FLOAT_EQ(e->matrix[14], 5);
  EXPECT_FLOAT_EQ(e->matrix[15], 1);
}

TEST(DefaultSceneEntities, SkyboxAndReferenceDataFollowTheirLayouts) {
  const char* const faces[6] = {"a.jpg", "bb.jpg", "c.png", "d.jpg", "Top.jpg", "x"};
  const auto sky = SkyboxEntity("Sky", faces);
  EXPECT_EQ(sky->type, 0x0202);
  EXPECT_TRUE(sky->MatchesAuthor(5, "VORTA"));
  std::size_t at = 4;
  for (const char* f : faces) {
    ASSERT_LE(at + 2, sky->dataSize);
    const std::size_t length = sky->data[at] | sky->data[at + 1] << 8;
    ASSERT_EQ(length, std::strlen(f));
    EXPECT_EQ(std::memcmp(sky->data + at + 2, f, length), 0) << f;
    // Each step skips the two length bytes and the characters: "a.jpg" moves the position from 4
    // to 11 and "bb.jpg" on to 19. The six names end at 45.
    at += 2 + length;
  }
  // The data must end with the last name, so neither terminators nor padding may follow.
  EXPECT_EQ(at, sky->dataSize);

  const Placement placed = MakePlacement({7, 8, 9}, {0, 0, 1}, {1, 0, 0}, 2);
  const auto ref = ReferenceEntity("Rock", "Asteroid_A.x", placed);
  EXPECT_EQ(ref->type, 0x0203);
  // Ten bytes come before the name, the name has 12 characters, and twelve zero bytes follow, 34
  // in all; ReferencedFile in the scene data test relies on the same layout.
  ASSERT_EQ(ref->dataSize, 10u + 12 + 12);
  EXPECT_EQ(WordAt(ref->data, 0), 1u);
  EXPECT_EQ(WordAt(ref->data, 4), 0u);
  EXPECT_EQ(ref->data[8] | ref->data[9] << 8, 12);
  EXPECT_EQ(std::memcmp(ref->data + 10, "Asteroid_A.x", 12), 0);
  for (std::size_t k = 22; k < 34; ++k) EXPECT_EQ(ref->data[k], 0) << k;
  // Rows: x axis (1, 0, 0), y axis (0, 0, 1), z = x cross y = (0, -1, 0), each scaled by 2; then the origin.
  const float expected[16] = {2, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 7, 8, 9, 1};
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(ref->matrix[k], expected[k]) << k;
}

}  // namespace
