// Transforms, viewport, culling, depth and fill: where Direct3D's conventions put pixels.
#include <algorithm>
#include <cmath>

#include "tests/gl/render/lighting_reference.h"
#include "tests/gl/render/render_fixture.h"

namespace {

constexpr DWORD White = 0xFFFFFF;

// A vertex in clip space under identity transforms: x right, y up, z in [0, 1].
TestVertex At(float x, float y, float z = 0.5f) { return {x, y, z, 0, 0, -1, 0, 0}; }

class GeometryTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);  // unlit vertices are white
  }
  // A rectangle over [x0, x1] x [y0, y1] in clip space at depth z, as two triangles clockwise on screen.
  void DrawRect(float x0, float y0, float x1, float y1, float z) {
    Bind({At(x0, y1, z), At(x1, y1, z), At(x0, y0, z), At(x1, y0, z)}, {0, 1, 2, 1, 3, 2});
    ASSERT_EQ(DrawAll(), D3D_OK);
  }
};

struct CullCase {
  DWORD cullMode;
  bool clockwiseOnScreen;
  bool drawn;
};

TEST_F(GeometryTest, CullingRemovesWhatDirect3DRemoves) {
  const CullCase cases[] = {
      {D3DCULL_CCW, true, true},  {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},
      {D3DCULL_CW, false, true},  {D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true},
  };
  for (const CullCase& c : cases) {
    ClearTo(0);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_CULLMODE, c.cullMode), D3D_OK);
    // Top left, top right, bottom middle: clockwise as seen with y pointing down the screen.
    std::vector<WORD> order = c.clockwiseOnScreen ? std::vector<WORD>{0, 1, 2} : std::vector<WORD>{0, 2, 1};
    Bind({At(-0.8f, 0.8f), At(0.8f, 0.8f), At(0.0f, -0.8f)}, order);
    ASSERT_EQ(DrawAll(), D3D_OK);
    Image image = Read();
    EXPECT_TRUE(PixelNear(image, 32, 24, c.drawn ? White : 0, 0))
        << "cull mode " << c.cullMode << (c.clockwiseOnScreen ? " clockwise" : " counter-clockwise");
  }
}

TEST_F(GeometryTest, PositiveClipYIsTheTopOfTheViewport) {
  ClearTo(0);
  D3DVIEWPORT9 viewport{16, 8, 32, 16, 0.0f, 1.0f};
  ASSERT_EQ(renderer_->SetViewport(&viewport), D3D_OK);
  DrawRect(-1.0f, 0.0f, 1.0f, 1.0f, 0.5f);  // the upper half of clip space
  Image image = Read();
  struct Case {
    int x, y;
    DWORD rgb;
  } cases[] = {{16, 8, White}, {47, 15, White}, {32, 16, 0}, {32, 23, 0}, {15, 10, 0}, {48, 10, 0}, {32, 7, 0}};
  for (const Case& c : cases) EXPECT_TRUE(PixelNear(image, c.x, c.y, c.rgb, 0));
  SaveOnFailure(image, "viewport_top");
}

// D3DX's left-handed look-at and field-of-view projection, written from their documented formulas.
D3DMATRIX LookAtLH(D3DVECTOR eye, D3DVECTOR at, D3DVECTOR up) {
  auto sub = [](D3DVECTOR a, D3DVECTOR b) { return D3DVECTOR{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto cross = [](D3DVECTOR a, D3DVECTOR b) {
    return D3DVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto dot = [](D3DVECTOR a, D3DVECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto normal = [&](D3DVECTOR a) {
    float l = std::sqrt(dot(a, a));
    return D3DVECTOR{a.x / l, a.y / l, a.z / l};
  };
  D3DVECTOR z = normal(sub(at, eye)), x = normal(cross(up, z)), y = cross(z, x);
  D3DMATRIX m = IdentityMatrix();
  m._11 = x.x, m._12 = y.x, m._13 = z.x;
  m._21 = x.y, m._22 = y.y, m._23 = z.y;
  m._31 = x.z, m._32 = y.z, m._33 = z.z;
  m._41 = -dot(x, eye), m._42 = -dot(y, eye), m._43 = -dot(z, eye);
  return m;
}

D3DMATRIX PerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  D3DMATRIX m{};
  float yScale = 1.0f / std::tan(fovY / 2), xScale = yScale / aspect;
  m._11 = xScale;
  m._22 = yScale;
  m._33 = zf / (zf - zn);
  m._34 = 1.0f;
  m._43 = -zn * zf / (zf - zn);
  return m;
}

struct Point2 {
  double x, y;
};

double CrossZ(Point2 o, Point2 a, Point2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Andrew's monotone chain: the convex hull, counter-clockwise in the plane's own orientation.
std::vector<Point2> ConvexHull(std::vector<Point2> points) {
  std::sort(points.begin(), points.end(), [](Point2 a, Point2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Point2> hull(points.size() * 2);
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && CrossZ(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  for (std::size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && CrossZ(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) --k;
    hull[k++] = points[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

// Signed distance from the hull's boundary, positive inside.
double InsideBy(const std::vector<Point2>& hull, Point2 p) {
  double inside = 1e9;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    Point2 a = hull[i], b = hull[(i + 1) % hull.size()];
    double length = std::hypot(b.x - a.x, b.y - a.y);
    inside = std::min(inside, CrossZ(a, b, p) / length);
  }
  return inside;
}

TEST_F(GeometryTest, PerspectiveCubeLandsWhereTheMatricesPutIt) {
  ClearTo(0);
  D3DMATRIX world = IdentityMatrix();
  world._41 = 0.3f;
  D3DMATRIX view = LookAtLH({2.5f, 1.8f, -4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
  D3DMATRIX projection = PerspectiveFovLH(70.0f * 0.017453292f, 1.0f, 1.01f, 5000.0f);
  ASSERT_EQ(renderer_->SetTransform(D3DTS_WORLD, &world), D3D_OK);
  ASSERT_EQ(renderer_->SetTransform(D3DTS_VIEW, &view), D3D_OK);
  ASSERT_EQ(renderer_->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
  std::vector<TestVertex> corners;
  for (int i = 0; i < 8; ++i) corners.push_back(At(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f));
  // Twelve triangles, each face wound clockwise seen from outside (left-handed, so the front).
  std::vector<WORD> indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 4, 6, 0, 6, 2,
                               1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3};
  Bind(corners, indices);
  ASSERT_EQ(DrawAll(), D3D_OK);
  Image image = Read();

  D3DMATRIX all = MultiplyMatrices(MultiplyMatrices(world, view), projection);
  std::vector<Point2> projected;
  for (const TestVertex& v : corners) {
    D3DVECTOR ndc = TransformPoint({v.x, v.y, v.z}, all);
    projected.push_back({(ndc.x + 1.0) * 0.5 * Width, (1.0 - ndc.y) * 0.5 * Height});
  }
  // In pixel coordinates y runs down, which reverses the orientation the hull is built in.
  for (Point2& p : projected) p.y = -p.y;
  std::vector<Point2> hull = ConvexHull(projected);
  int checked = 0;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      double inside = InsideBy(hull, {x + 0.5, -(y + 0.5)});
      if (std::fabs(inside) < 1.0) continue;  // edge pixels may go either way
      ++checked;
      EXPECT_TRUE(PixelNear(image, x, y, inside > 0 ? White : 0, 0));
    }
  }
  EXPECT_GT(checked, Width * Height / 2);
  SaveOnFailure(image, "perspective_cube");
}

struct DepthCase {
  const char* name;
  DWORD zEnable, zWrite, zFunc;
  DWORD expected;  // colour left after the near red rectangle and then the far green one
};

TEST_F(GeometryTest, DepthTestAndDepthWrite) {
  const DepthCase cases[] = {
      {"test_and_write", TRUE, TRUE, D3DCMP_LESSEQUAL, 0xFF0000},
      {"no_write_lets_far_in", TRUE, FALSE, D3DCMP_LESSEQUAL, 0x00FF00},
      {"no_test_draws_in_order", FALSE, TRUE, D3DCMP_LESSEQUAL, 0x00FF00},
      {"greater_keeps_far", TRUE, TRUE, D3DCMP_GREATER, 0x000000},
  };
  struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
  };
  for (const DepthCase& c : cases) {
    ClearTo(0);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_ZENABLE, c.zEnable), D3D_OK);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite), D3D_OK);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_ZFUNC, c.zFunc), D3D_OK);
    for (auto [z, color] : {std::pair{0.3f, 0xFFFF0000u}, {0.6f, 0xFF00FF00u}}) {
      ColorVertex quad[4] = {{-1, 1, z, color}, {1, 1, z, color}, {-1, -1, z, color}, {1, -1, z, color}};
      BindRaw(quad, 4, sizeof(ColorVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE, {0, 1, 2, 1, 3, 2});
      ASSERT_EQ(DrawAll(), D3D_OK);
    }
    EXPECT_TRUE(PixelNear(Read(), 32, 32, c.expected, 0)) << c.name;
  }
}

TEST_F(GeometryTest, DepthRunsFromZeroToOne) {
  struct Case {
    float clearZ, drawZ;
    bool drawn;
  } cases[] = {
      {0.5f, 0.4f, true},     // nearer than the cleared depth
      {0.5f, 0.6f, false},    // farther
      {1.0f, -0.1f, false},   // in front of the near plane: clipped, as Direct3D clips below 0
      {1.0f, 0.001f, true},   //
      {1.0f, 0.999f, true},   //
      {1.0f, 1.1f, false},    // behind the far plane
  };
  for (const Case& c : cases) {
    ASSERT_EQ(renderer_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, c.clearZ, 0), D3D_OK);
    DrawRect(-1, -1, 1, 1, c.drawZ);
    EXPECT_TRUE(PixelNear(Read(), 32, 32, c.drawn ? White : 0, 0)) << "clear " << c.clearZ << " draw " << c.drawZ;
  }
}

TEST_F(GeometryTest, ViewportDepthRangeScalesDepth) {
  // MinZ 0.5, MaxZ 1: z 0.2 is stored as 0.6, behind a cleared depth of 0.55.
  D3DVIEWPORT9 viewport{0, 0, Width, Height, 0.5f, 1.0f};
  ASSERT_EQ(renderer_->SetViewport(&viewport), D3D_OK);
  ASSERT_EQ(renderer_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.55f, 0), D3D_OK);
  DrawRect(-1, -1, 1, 1, 0.2f);
  EXPECT_TRUE(PixelNear(Read(), 32, 32, 0, 0));
  ASSERT_EQ(renderer_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.65f, 0), D3D_OK);
  DrawRect(-1, -1, 1, 1, 0.2f);
  EXPECT_TRUE(PixelNear(Read(), 32, 32, White, 0));
}

TEST_F(GeometryTest, WireframeDrawsEdgesOnly) {
  struct Case {
    DWORD fillMode;
    DWORD centre, edge;
  } cases[] = {{D3DFILL_SOLID, White, White}, {D3DFILL_WIREFRAME, 0, White}, {D3DFILL_POINT, 0, 0}};
  for (const Case& c : cases) {
    ClearTo(0);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_FILLMODE, c.fillMode), D3D_OK);
    // Vertices on pixel centres so the edge from (8, 8) to (56, 8) is the row y = 8.
    DrawRect(8.5f / 32 - 1, 1 - 56.5f / 32, 56.5f / 32 - 1, 1 - 8.5f / 32, 0.5f);
    Image image = Read();
    EXPECT_TRUE(PixelNear(image, 20, 20, c.centre, 0)) << "fill mode " << c.fillMode;  // off the diagonal
    EXPECT_TRUE(PixelNear(image, 32, 8, c.edge, 0)) << "fill mode " << c.fillMode;
    SaveOnFailure(image, "fill_mode");
  }
}

TEST_F(GeometryTest, FlatShadingTakesTheFirstVertexColour) {
  struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
  };
  ColorVertex triangle[3] = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFF00FF00}, {-1, -1, 0.5f, 0xFF0000FF}};
  struct Case {
    DWORD shadeMode;
    bool uniform;
  } cases[] = {{D3DSHADE_FLAT, true}, {D3DSHADE_GOURAUD, false}};
  for (const Case& c : cases) {
    ClearTo(0);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_SHADEMODE, c.shadeMode), D3D_OK);
    BindRaw(triangle, 3, sizeof(ColorVertex), D3DFVF_XYZ | D3DFVF_DIFFUSE, {0, 1, 2});
    ASSERT_EQ(DrawAll(), D3D_OK);
    Image image = Read();
    EXPECT_EQ(PixelNear(image, 40, 8, 0xFF0000, 0) && PixelNear(image, 8, 40, 0xFF0000, 0), c.uniform)
        << "shade mode " << c.shadeMode;
  }
}

}  // namespace
