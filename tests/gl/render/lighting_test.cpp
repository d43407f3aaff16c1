// The shader's per-vertex lighting against Direct3D 9's lighting equations evaluated on the CPU: a grid
// of vertices placed on pixel centres (so Gouraud shading gives each vertex's own colour there), with
// normals and depths that vary across it, drawn through non-trivial world and view transforms.
#include <cmath>
#include <ostream>
#include <string>

#include "tests/gl/render/lighting_reference.h"
#include "tests/gl/render/render_fixture.h"

namespace {

// With these three values the vertices fall on pixels 4, 12 and so on to 60 in both directions,
// inside the 64x64 target that PixelOrtho assumes.
constexpr int GridSide = 8;   // vertices per side
constexpr int GridStep = 8;   // pixels between vertices
constexpr int GridFirst = 4;  // pixel of the first vertex

D3DCOLORVALUE Color(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }

// The direction is the way the light travels, so a surface is lit when its normal points against
// it.
D3DLIGHT9 Directional(D3DVECTOR direction, D3DCOLORVALUE diffuse, D3DCOLORVALUE specular = {},
                      D3DCOLORVALUE ambient = {}) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Direction = direction;
  light.Diffuse = diffuse;
  light.Specular = specular;
  light.Ambient = ambient;
  return light;
}

D3DLIGHT9 Point(D3DVECTOR position, float range, float a0, float a1, float a2, D3DCOLORVALUE diffuse,
                D3DCOLORVALUE specular = {}) {
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Position = position;
  light.Range = range;
  light.Attenuation0 = a0;
  light.Attenuation1 = a1;
  light.Attenuation2 = a2;
  light.Diffuse = diffuse;
  light.Specular = specular;
  return light;
}

D3DLIGHT9 Spot(D3DVECTOR position, D3DVECTOR direction, float theta, float phi, float falloff,
               D3DCOLORVALUE diffuse) {
  // Constant attenuation 1 and a range well beyond the grid leave the cone as the only thing
  // shaping the light. The angles are full cone angles in radians, theta the inner one.
  D3DLIGHT9 light = Point(position, 1000.0f, 1.0f, 0.0f, 0.0f, diffuse);
  light.Type = D3DLIGHT_SPOT;
  light.Direction = direction;
  light.Theta = theta;
  light.Phi = phi;
  light.Falloff = falloff;
  return light;
}

D3DMATERIAL9 Material(D3DCOLORVALUE diffuse, D3DCOLORVALUE ambient = {}, D3DCOLORVALUE specular = {},
                      float power = 0.0f, D3DCOLORVALUE emissive = {}) {
  // D3DMATERIAL9 stores emissive before power, the reverse of this function's parameters.
  return {diffuse, ambient, specular, emissive, power};
}

// For row vectors: a positive angle turns +z towards +x.
D3DMATRIX RotationY(float angle) {
  D3DMATRIX m = IdentityMatrix();
  m._11 = std::cos(angle);
  m._13 = -std::sin(angle);
  m._31 = std::sin(angle);
  m._33 = std::cos(angle);
  return m;
}

// A positive angle turns +y towards +z.
D3DMATRIX RotationX(float angle) {
  D3DMATRIX m = IdentityMatrix();
  m._22 = std::cos(angle);
  m._23 = std::sin(angle);
  m._32 = -std::sin(angle);
  m._33 = std::cos(angle);
  return m;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = IdentityMatrix();
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m = IdentityMatrix();
  m._11 = x;
  m._22 = y;
  m._33 = z;
  return m;
}

// Camera space to the 64x64 target: x and y one unit per pixel around the centre, z over [0, 200].
D3DMATRIX PixelOrtho() {
  D3DMATRIX m = IdentityMatrix();
  // 32 units to either side of the centre reach the clip edges at -1 and 1, which makes one unit
  // one pixel on a 64-pixel target.
  m._11 = 1.0f / 32.0f;
  m._22 = 1.0f / 32.0f;
  m._33 = 1.0f / 200.0f;
  return m;
}

struct LightingCase {
  const char* name;
  LightingSetup setup;
  // The light stops somewhere on the grid (range or cone): some checked vertices must be black and
  // others clearly lit, or the case would not test the cut-off.
  bool cutsOff = false;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const LightingCase& c, std::ostream* out) { *out << c.name; }

// The rotation comes first, so the object turns about its own origin before it is moved. Together
// with the view this puts the object's origin near (2, 6, 59.7) in camera space, about the middle
// of the grid's depths.
D3DMATRIX DefaultWorld() { return MultiplyMatrices(RotationY(0.4f), Translation(3.0f, -2.0f, 20.0f)); }
D3DMATRIX DefaultView() { return MultiplyMatrices(RotationX(-0.3f), Translation(-1.0f, 2.0f, 40.0f)); }

// Specular stays off and the viewer local, as LightingSetup defaults them; cases that need
// something else change the returned copy.
LightingSetup Setup(D3DMATERIAL9 material, std::vector<D3DLIGHT9> lights) {
  LightingSetup setup;
  setup.world = DefaultWorld();
  setup.view = DefaultView();
  setup.material = material;
  setup.lights = std::move(lights);
  setup.normalizeNormals = true;
  return setup;
}

std::vector<LightingCase> Cases() {
  std::vector<LightingCase> cases;
  const D3DCOLORVALUE white = Color(1, 1, 1);
  const D3DMATERIAL9 grey = Material(Color(0.8f, 0.7f, 0.6f), Color(0.5f, 0.5f, 0.5f), Color(1, 1, 1), 12.0f);

  cases.push_back({"directional_diffuse", Setup(grey, {Directional({0.3f, -0.5f, 1.0f}, Color(0.9f, 0.8f, 0.4f))})});
  {
    LightingSetup s = Setup(grey, {Directional({0.2f, -0.3f, 1.0f}, white, Color(0.8f, 0.9f, 1.0f))});
    s.specularEnable = true;
    cases.push_back({"directional_specular_local_viewer", s});
    // The earlier case holds its own copy of s, so changing s here affects only the next one.
    // Material and light are the same, leaving the viewer mode as the sole difference.
    s.localViewer = false;
    cases.push_back({"directional_specular_infinite_viewer", s});
  }
  {
    LightingSetup s = Setup(grey, {Directional({0.2f, -0.3f, 1.0f}, white, Color(0.8f, 0.9f, 1.0f))});
    // Both light and material keep their non-zero specular colours, so a renderer that ignored the
    // switch would come out visibly brighter.
    s.specularEnable = false;
    cases.push_back({"specular_off_adds_nothing", s});
  }
  {
    // Camera-space origin sits 60 units in front of the grid; attenuation falls across it.
    LightingSetup s = Setup(grey, {Point({10.0f, 5.0f, -10.0f}, 500.0f, 0.2f, 0.01f, 0.0004f, white, white)});
    s.specularEnable = true;
    cases.push_back({"point_attenuation", s});
  }
  {
    // This material has no ambient or emissive colour, so a vertex beyond range 30 is exactly
    // black. The light lies near (-1, 5, 49.6) in camera space: the grid's middle is within range,
    // while a corner such as (-27.5, 27.5) is almost 35 away sideways alone.
    LightingSetup s = Setup(Material(white), {Point({0.0f, 0.0f, 10.0f}, 30.0f, 1.0f, 0.0f, 0.0f, white)});
    cases.push_back({"point_range_cut_off", s, true});
  }
  // The outer half-angle is 0.6, so 40 units along the axis the cone is about 27 units in radius.
  // That lights the middle of the grid and misses some of its corners.
  cases.push_back({"spot_cone",
                   Setup(Material(white), {Spot({0.0f, 0.0f, -20.0f}, {0.0f, 0.0f, 1.0f}, 0.5f, 1.2f, 1.0f, white)}),
                   true});
  // Falloff 3 bends the ramp between the cones: halfway between the two cosines the light is at
  // 0.5 cubed, or 0.125, where a linear ramp would give 0.5.
  cases.push_back({"spot_falloff",
                   Setup(Material(white), {Spot({5.0f, -5.0f, -30.0f}, {-0.1f, 0.1f, 1.0f}, 0.2f, 1.0f, 3.0f, white)})});
  {
    // Emissive, scene ambient and light ambient all contribute with different values per channel,
    // so a swapped channel shows. Red before the diffuse term is 0.1 + 0.6 * (32 / 255 + 0.3),
    // about 0.36.
    LightingSetup s = Setup(Material(Color(0.3f, 0.3f, 0.3f), Color(0.6f, 0.4f, 0.2f), {}, 0.0f, Color(0.1f, 0.0f, 0.2f)),
                            {Directional({0.0f, 0.0f, 1.0f}, Color(0.2f, 0.2f, 0.2f), {}, Color(0.3f, 0.2f, 0.1f))});
    s.ambient = 0x00203040;
    cases.push_back({"emissive_and_ambient", s});
  }
  {
    // One light of each type, which checks that their contributions add up and that each slot is
    // read with its own type's rules.
    LightingSetup s = Setup(grey, {Directional({1.0f, 0.0f, 0.5f}, Color(0.5f, 0.2f, 0.1f)),
                                   Point({-10.0f, 10.0f, 0.0f}, 200.0f, 0.5f, 0.0f, 0.0001f, Color(0.1f, 0.4f, 0.5f)),
                                   Spot({0.0f, 0.0f, -30.0f}, {0.0f, 0.0f, 1.0f}, 0.3f, 0.8f, 1.0f, Color(0.3f, 0.3f, 0.3f))});
    s.ambient = 0x000D0D0D;
    cases.push_back({"three_lights", s});
  }
  {
    // A scaled world shortens the transformed normals; only NORMALIZENORMALS makes them unit again.
    LightingSetup s = Setup(Material(white), {Directional({0.0f, 0.0f, 1.0f}, white)});
    // The scale is innermost. The test derives vertex positions through the inverse of this
    // matrix, so they land on the same pixels as before and only the normals feel the scale.
    s.world = MultiplyMatrices(Scaling(2.0f, 2.0f, 2.0f), DefaultWorld());
    s.normalizeNormals = false;
    // The transformed normals are half as long here, so the diffuse term is half what unscaled
    // normals of the same length would give.
    cases.push_back({"scaled_without_normalize", s});
    s.normalizeNormals = true;
    cases.push_back({"scaled_with_normalize", s});
  }
  return cases;
}

class LightingTest : public RenderTest, public ::testing::WithParamInterface<LightingCase> {};

TEST_P(LightingTest, VertexColoursMatchTheEquations) {
  const LightingSetup& setup = GetParam().setup;
  // Built in the order the vertices pass through it: world, view, then projection. Inverting it
  // lets the test choose screen positions and still draw through the full transforms.
  D3DMATRIX worldViewProjection = MultiplyMatrices(MultiplyMatrices(setup.world, setup.view), PixelOrtho());
  D3DMATRIX toObject = InvertMatrix(worldViewProjection);
  std::vector<TestVertex> vertices;
  for (int row = 0; row < GridSide; ++row) {
    for (int column = 0; column < GridSide; ++column) {
      // Aim at the pixel centre in clip space, then go back to object space.
      float px = GridFirst + column * GridStep + 0.5f, py = GridFirst + row * GridStep + 0.5f;
      // Depth runs between 0.2 and 0.4, which PixelOrtho maps from camera z 40 to 80, so distances
      // to the lights vary over the grid.
      float depth = 0.3f + 0.1f * std::sin(0.7f * column + 0.3f * row);
      // y is flipped because pixel rows count downwards while clip y points up. Pixel centre 4.5
      // becomes -0.859 in x and 0.859 in y.
      D3DVECTOR clip = {px / 32.0f - 1.0f, 1.0f - py / 32.0f, depth};
      D3DVECTOR object = TransformPoint(clip, toObject);
      // Normals lean by up to 0.4 each way from object -z and are not unit length, so most cases
      // depend on normalisation.
      float nx = 0.4f * std::sin(1.3f * column), ny = 0.4f * std::cos(0.9f * row);
      vertices.push_back({object.x, object.y, object.z, nx, ny, -1.0f, 0.0f, 0.0f});
    }
  }
  std::vector<WORD> indices;
  for (int row = 0; row + 1 < GridSide; ++row) {
    for (int column = 0; column + 1 < GridSide; ++column) {
      // a and b are neighbours in one row, c and d lie below them. The 7 x 7 cells give two
      // triangles each, 294 indices in all.
      WORD a = static_cast<WORD>(row * GridSide + column), b = static_cast<WORD>(a + 1);
      WORD c = static_cast<WORD>(a + GridSide), d = static_cast<WORD>(c + 1);
      indices.insert(indices.end(), {a, b, c, b, d, c});
    }
  }
  Bind(vertices, indices);
  // Pixels the grid misses stay black, so a vertex that lands in the wrong place fails wherever
  // light is expected.
  ClearTo(0);
  D3DMATRIX projection = PixelOrtho();
  ASSERT_EQ(renderer_->SetTransform(D3DTS_WORLD, &setup.world), D3D_OK);
  ASSERT_EQ(renderer_->SetTransform(D3DTS_VIEW, &setup.view), D3D_OK);
  ASSERT_EQ(renderer_->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
  ASSERT_EQ(renderer_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
  ASSERT_EQ(renderer_->SetRenderState(D3DRS_AMBIENT, setup.ambient), D3D_OK);
  ASSERT_EQ(renderer_->SetRenderState(D3DRS_SPECULARENABLE, setup.specularEnable), D3D_OK);
  ASSERT_EQ(renderer_->SetRenderState(D3DRS_LOCALVIEWER, setup.localViewer), D3D_OK);
  ASSERT_EQ(renderer_->SetRenderState(D3DRS_NORMALIZENORMALS, setup.normalizeNormals), D3D_OK);
  ASSERT_EQ(renderer_->SetMaterial(&setup.material), D3D_OK);
  // Lights 0, 1 and 2 go into slots 1, 4 and 7.
  for (DWORD i = 0; i < setup.lights.size(); ++i) {
    // Sparse indices: the renderer packs enabled lights in index order.
    ASSERT_EQ(renderer_->SetLight(i * 3 + 1, &setup.lights[i]), D3D_OK);
    ASSERT_EQ(renderer_->LightEnable(i * 3 + 1, TRUE), D3D_OK);
  }
  ASSERT_EQ(DrawAll(), D3D_OK);
  Image image = Read();

  // The last row and column lie on right and bottom edges, which the fill rule leaves uncovered.
  int darkest = 255, brightest = 0;
  for (int row = 0; row + 1 < GridSide; ++row) {
    for (int column = 0; column + 1 < GridSide; ++column) {
      const TestVertex& v = vertices[row * GridSide + column];
      int expected[3];
      // The reference gets the stored float vertex, the same values the renderer received, so
      // rounding in TransformPoint does not count as an error.
      PixelOf(LightVertex(setup, {v.x, v.y, v.z}, {v.nx, v.ny, v.nz}), expected);
      const std::uint8_t* got = image.At(GridFirst + column * GridStep, GridFirst + row * GridStep);
      // These track the reference's channel sums, 0 to 765, not the drawn pixels: they judge
      // whether the case itself is a useful test.
      darkest = std::min(darkest, expected[0] + expected[1] + expected[2]);
      brightest = std::max(brightest, expected[0] + expected[1] + expected[2]);
      for (int i = 0; i < 3; ++i) {
        int difference = std::abs(got[i] - expected[i]);
        // Three levels out of 255 absorb the gap between the shader's arithmetic and the doubles
        // used here, as well as interpolation and rounding to 8 bits.
        EXPECT_LE(difference, 3) << "vertex (" << column << ", " << row << ") channel " << i << ": got "
                                 << int(got[i]) << ", expected " << expected[i];
      }
    }
  }
  // A cut-off case needs both a fully black vertex and one whose channels sum to more than 180, an
  // average of 60 each.
  if (GetParam().cutsOff) {
    EXPECT_EQ(darkest, 0);
    EXPECT_GT(brightest, 180);
  }
  EXPECT_GT(brightest, 30) << "a case that lights nothing tests nothing";
  SaveOnFailure(image, std::string("lighting_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Lights, LightingTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LightingCase>& info) { return std::string(info.param.name); });

// Vertex colours stand in for material colours as the material sources and COLORVERTEX say.
TEST_F(RenderTest, MaterialSourcesPickVertexColours) {
  // The members must follow the order the vertex format fixes: position, normal, diffuse colour.
  // There is no second colour, which the last case relies on.
  struct ColorVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
  };
  const ColorVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0xFF4080C0}, {1, 1, 0.5f, 0, 0, -1, 0xFF4080C0},
                               {-1, -1, 0.5f, 0, 0, -1, 0xFF4080C0}, {1, -1, 0.5f, 0, 0, -1, 0xFF4080C0}};
  BindRaw(quad, 4, sizeof(ColorVertex), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, {0, 1, 2, 1, 3, 2});
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 0};
  light.Ambient = {0.5f, 0.5f, 0.5f, 0};
  // The light meets the quad head on, so N.L is 1 and the diffuse term equals its source colour.
  light.Direction = {0, 0, 1};
  ASSERT_EQ(renderer_->SetLight(0, &light), D3D_OK);
  ASSERT_EQ(renderer_->LightEnable(0, TRUE), D3D_OK);
  D3DMATERIAL9 material{{0.2f, 0.2f, 0.2f, 1}, {0.4f, 0.0f, 0.0f, 1}, {}, {}, 0};
  ASSERT_EQ(renderer_->SetMaterial(&material), D3D_OK);
  struct Case {
    const char* name;
    BOOL colorVertex;
    DWORD diffuseSource, ambientSource;
    // In the first case red is 0x40 from the vertex plus 0.5 * 0.4 = 0.2, or 0x33, from the
    // material, giving 0x73; green and blue are the vertex's alone. In the third, 0.2 gives 0x33
    // and half of 0x40 adds 0x20, making 0x53.
    DWORD expected;  // diffuse term (light 1 x source) + ambient term (light 0.5 x source)
  } cases[] = {
      {"defaults: vertex diffuse, material ambient", TRUE, D3DMCS_COLOR1, D3DMCS_MATERIAL, 0x7380C0},
      {"colour vertex off: material only", FALSE, D3DMCS_COLOR1, D3DMCS_MATERIAL, 0x663333},
      {"material diffuse, vertex ambient", TRUE, D3DMCS_MATERIAL, D3DMCS_COLOR1, 0x537393},
      {"a missing second colour falls back to the material", TRUE, D3DMCS_COLOR2, D3DMCS_MATERIAL, 0x663333},
  };
  for (const Case& c : cases) {
    ClearTo(0);
    // Render states persist between draws, so every case sets all three instead of inheriting from
    // the one before.
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex), D3D_OK);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource), D3D_OK);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, c.ambientSource), D3D_OK);
    ASSERT_EQ(DrawAll(), D3D_OK);
    // The four vertices share one colour and normal, so the quad is evenly coloured and a single
    // pixel inside it is enough.
    EXPECT_TRUE(PixelNear(Read(), 32, 32, c.expected, 2)) << c.name;
  }
}

}  // namespace
