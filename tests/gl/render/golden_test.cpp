// A small lit, textured scene in solid and wireframe fill, compared with golden images. Run with
// LOD_UPDATE_GOLDEN=1 to write new goldens after a deliberate change; a failing run writes what it drew.
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/gl/render/lighting_reference.h"
#include "platform/gl/render/gl_png.h"
#include "tests/gl/render/render_fixture.h"

namespace {

// Asking for PNG_FORMAT_RGBA makes libpng convert any stored colour type to four 8-bit channels.
// The format has to be set before PNG_IMAGE_SIZE, which derives the byte count from it. A row
// stride of 0 means tightly packed rows, top row first, which is the layout Image::At indexes. On
// a false return the image may already have its size changed, so callers must not use it.
bool ReadPng(const std::string& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  bool ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

// Without LOD_SOURCE_DIR the folder comes from __FILE__, the path given to the compiler. If that
// was relative, it resolves against the directory the test runs in.
std::string GoldenPath(const std::string& name) {
  const char* source = std::getenv("LOD_SOURCE_DIR");
  std::filesystem::path folder = source != nullptr ? std::filesystem::path(source) / "tests/gl/render"
                                                   : std::filesystem::path(__FILE__).parent_path();
  return (folder / "golden" / (name + ".png")).string();
}

// Left-handed projection for row vectors, fovY in radians. _34 copies camera z into w, and after
// the divide z = zn gives depth 0 and z = zf gives depth 1.
D3DMATRIX Perspective(float fovY, float aspect, float zn, float zf) {
  D3DMATRIX m{};
  float yScale = 1.0f / std::tan(fovY / 2);
  m._11 = yScale / aspect;
  m._22 = yScale;
  m._33 = zf / (zf - zn);
  m._34 = 1.0f;
  m._43 = -zn * zf / (zf - zn);
  return m;
}

// The parameter is the D3DRS_FILLMODE value; everything else in the scene is the same for both
// runs.
class GoldenTest : public RenderTest, public ::testing::WithParamInterface<DWORD> {
 protected:
  // The texture is unbound before its reference is dropped, and both happen before the base class
  // tears down. The null check covers a test that ended without a renderer.
  void TearDown() override {
    if (renderer_ != nullptr) renderer_->SetTexture(0, nullptr);
    SafeRelease(texture_);
    RenderTest::TearDown();
  }
  void DrawScene() {
    // A cube with per-face normals and texture coordinates, seen from above and to the side.
    std::vector<TestVertex> vertices;
    std::vector<WORD> indices;
    const float faces[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const auto& n : faces) {
      // Seen from outside (looking along -n), "right" is up x (-n); corners run top-left, top-right,
      // bottom-left, bottom-right, so both triangles are clockwise on screen.
      float up[3] = {0, 1, 0};
      // For the top and bottom faces the y axis is parallel to the normal and the cross product
      // below would be zero, so z serves as up: (0, 0, 1) for the top, (0, 0, -1) for the bottom.
      if (n[1] != 0) up[1] = 0, up[2] = n[1];
      float d[3] = {-n[0], -n[1], -n[2]};
      // right = up x d. For n = (0, 0, -1), d is (0, 0, 1) and right comes out as (1, 0, 0).
      float right[3] = {up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
      // Faces share no vertices because their normals differ, so the six faces start at 0, 4, 8
      // and so on up to 20.
      WORD first = static_cast<WORD>(vertices.size());
      for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of corner picks right, bit 1 picks bottom. On the n = (0, 0, -1) face corner 0 is
        // (-1, 1, -1) with texture coordinates (0, 0), and corner 3 is (1, -1, -1) with (2, 2), so
        // the texture repeats twice each way.
        float a = corner & 1 ? 1.0f : -1.0f, b = corner & 2 ? -1.0f : 1.0f;
        vertices.push_back({n[0] + a * right[0] + b * up[0], n[1] + a * right[1] + b * up[1],
                            n[2] + a * right[2] + b * up[2], n[0], n[1], n[2], corner & 1 ? 2.0f : 0.0f,
                            corner & 2 ? 2.0f : 0.0f});
      }
      indices.insert(indices.end(), {first, static_cast<WORD>(first + 1), static_cast<WORD>(first + 2),
                                     static_cast<WORD>(first + 1), static_cast<WORD>(first + 3),
                                     static_cast<WORD>(first + 2)});
    }
    Bind(vertices, indices);
    // A level count of 0 asks for the full mip chain: 8, 4, 2 and 1 texels wide.
    ASSERT_EQ(renderer_->CreateTexture(8, 8, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
    for (UINT level = 0; level < texture_->GetLevelCount(); ++level) {
      D3DSURFACE_DESC desc;
      D3DLOCKED_RECT locked;
      ASSERT_EQ(texture_->GetLevelDesc(level, &desc), D3D_OK);
      ASSERT_EQ(texture_->LockRect(level, &locked, nullptr, 0), D3D_OK);
      for (UINT y = 0; y < desc.Height; ++y) {
        // Rows are stepped by Pitch in bytes, which may be larger than Width * 4.
        auto* row = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
        // The squares are two texels wide on every level, not a shrunken copy of level 0. At 2x2
        // and 1x1 both halves are 0, so those levels are plain 0xFF4060E0 and the mip level chosen
        // shows in the image.
        for (UINT x = 0; x < desc.Width; ++x) row[x] = ((x / 2 + y / 2) % 2) ? 0xFFE0C040u : 0xFF4060E0u;
      }
      ASSERT_EQ(texture_->UnlockRect(level), D3D_OK);
    }
    D3DMATRIX world = MultiplyMatrices(IdentityMatrix(), IdentityMatrix());
    float angle = 0.6f;
    world._11 = std::cos(angle), world._13 = -std::sin(angle), world._31 = std::sin(angle), world._33 = std::cos(angle);
    D3DMATRIX view = IdentityMatrix();
    float pitch = 0.5f;
    view._22 = std::cos(pitch), view._23 = std::sin(pitch), view._32 = -std::sin(pitch), view._33 = std::cos(pitch);
    // The cube's corners lie within 1.74 of its centre, so at 4.5 the whole cube stays beyond the
    // near plane at 1.01.
    view._43 = 4.5f;
    D3DMATRIX projection = Perspective(70.0f * 0.017453292f, 1.0f, 1.01f, 5000.0f);
    D3DMATERIAL9 material{{1, 1, 1, 1}, {1, 1, 1, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.05f, 0, 0, 0}, 10};
    D3DLIGHT9 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {0.8f, 0.8f, 0.7f, 0};
    sun.Specular = {1, 1, 1, 0};
    sun.Direction = {-0.4f, -1.0f, 0.6f};
    D3DLIGHT9 lamp{};
    lamp.Type = D3DLIGHT_POINT;
    lamp.Diffuse = {0.2f, 0.3f, 0.9f, 0};
    lamp.Position = {-3, 1, -2};
    lamp.Range = 20;
    // Attenuation is 1 / (0.5 + 0.1 d): exactly 1 at distance 5, brighter when nearer, dimmer when
    // farther.
    lamp.Attenuation0 = 0.5f;
    lamp.Attenuation1 = 0.1f;
    ASSERT_EQ(renderer_->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ASSERT_EQ(renderer_->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(renderer_->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    ASSERT_EQ(renderer_->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(renderer_->SetLight(0, &sun), D3D_OK);
    ASSERT_EQ(renderer_->SetLight(1, &lamp), D3D_OK);
    ASSERT_EQ(renderer_->LightEnable(0, TRUE), D3D_OK);
    ASSERT_EQ(renderer_->LightEnable(1, TRUE), D3D_OK);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_AMBIENT, 0x000D0D0D), D3D_OK);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_SPECULARENABLE, TRUE), D3D_OK);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE), D3D_OK);
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_FILLMODE, GetParam()), D3D_OK);
    ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    // Direct3D's default mip filter is none, which would sample level 0 alone.
    ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(renderer_->SetTexture(0, texture_), D3D_OK);
    ClearTo(0x0079D3FF);
    ASSERT_EQ(DrawAll(), D3D_OK);
  }
  IDirect3DTexture9* texture_ = nullptr;
};

TEST_P(GoldenTest, MatchesTheGoldenImage) {
  DrawScene();
  Image got = Read();
  std::string name = GetParam() == D3DFILL_SOLID ? "lit_textured_solid" : "lit_textured_wireframe";
  std::string path = GoldenPath(name);
  // Only the variable's presence counts, so a value of 0 also rewrites the image.
  if (std::getenv("LOD_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(WriteRgbaPng(path.c_str(), Width, Height, got.rgba.data())) << path;
    // Skipping keeps a run that compared nothing from being reported as a pass.
    GTEST_SKIP() << "wrote " << path;
  }
  Image golden;
  ASSERT_TRUE(ReadPng(path, golden)) << "no golden image at " << path;
  // The loop below indexes both buffers with one offset, so the sizes must agree first.
  ASSERT_EQ(golden.width, got.width);
  ASSERT_EQ(golden.height, got.height);
  // Rasterisers may differ on a few edge pixels; colours within a few levels.
  int differing = 0;
  for (std::size_t i = 0; i < got.rgba.size(); i += 4) {
    // Alpha is left out. The bytes promote to int, so the difference can be negative before abs; a
    // difference of 6 passes and 7 counts. The break counts a pixel once however many channels
    // differ.
    for (int c = 0; c < 3; ++c) {
      if (std::abs(got.rgba[i + c] - golden.rgba[i + c]) > 6) {
        ++differing;
        break;
      }
    }
  }
  // Half a percent of the pixels may differ; a 64x64 target would allow 4096 / 200 = 20.
  EXPECT_LE(differing, Width * Height / 200) << "pixels differing from " << path;
  SaveOnFailure(got, name);
}

INSTANTIATE_TEST_SUITE_P(FillModes, GoldenTest, ::testing::Values(DWORD{D3DFILL_SOLID}, DWORD{D3DFILL_WIREFRAME}),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                           return std::string(info.param == D3DFILL_SOLID ? "Solid" : "Wireframe");
                         });

TEST_F(RenderTest, TheTargetWritesToAPngThatReadsBackTheSame) {
  ClearTo(0x0079D3FF);
  // Right and bottom are exclusive: the red covers x 0 to 9 and y 0 to 4. The three pixels checked
  // below straddle that corner, so a flipped image or an edge off by one fails.
  D3DRECT corner{0, 0, 10, 5};
  ASSERT_EQ(renderer_->Clear(1, &corner, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
  std::string path = (std::filesystem::temp_directory_path() / "lod_render_target_test.png").string();
  ASSERT_TRUE(WriteTargetPng(*renderer_, path.c_str()));
  Image written;
  ASSERT_TRUE(ReadPng(path, written));
  // Removed before the checks, so a failing one leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_EQ(written.width, Width);
  ASSERT_EQ(written.height, Height);
  EXPECT_TRUE(PixelNear(written, 9, 4, 0xFF0000, 0));  // the top rows come first
  EXPECT_TRUE(PixelNear(written, 10, 4, 0x79D3FF, 0));
  EXPECT_TRUE(PixelNear(written, 9, 5, 0x79D3FF, 0));
  // Both clears used alpha 0, so 255 here must come from the writing.
  EXPECT_EQ(written.At(0, 0)[3], 255) << "written opaque";
  EXPECT_FALSE(WriteTargetPng(*renderer_, "/nonexistent-folder/x.png"));
}

}  // namespace
