// Texture stage 0: modulation with the diffuse colour, specular after texturing, an unbound stage,
// addressing, filtering, mip selection, formats and partial uploads.
#include <cstring>
#include <functional>

#include "platform/gl/render/gl_texture_format.h"
#include "tests/gl/render/render_fixture.h"

namespace {

// Field order is the order Direct3D fixes for these FVF flags: position, diffuse, specular, then
// texture coordinates. The struct and TexturedFvf must change together, because DrawQuad passes
// sizeof(TexturedVertex), 28 bytes, as the stride.
struct TexturedVertex {
  float x, y, z;
  D3DCOLOR diffuse, specular;
  float u, v;
};
constexpr DWORD TexturedFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Each test fills texture_, binds it to stage 0, draws with DrawQuad and reads pixels back. The
// fixture owns a single texture at a time, so a test that needs several makes them one after
// another.
class TextureTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so it has to be checked
    // here before renderer_ is used.
    if (IsSkipped()) return;
    // With lighting on, Direct3D would compute the colours from lights and materials; off, the
    // vertex diffuse and specular reach the texture stage as given.
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when renderer_ may be null. The stage is unbound
    // first, so that it no longer refers to the texture when the fixture drops its reference.
    if (renderer_ != nullptr) renderer_->SetTexture(0, nullptr);
    SafeRelease(texture_);
    RenderTest::TearDown();
  }
  // A texture whose 32-bit ARGB texels come from texel(level, x, y).
  void MakeArgb(UINT width, UINT height, UINT levels, const std::function<D3DCOLOR(UINT, UINT, UINT)>& texel) {
    // Drops the texture of an earlier call, so a loop can call this once per case.
    SafeRelease(texture_);
    ASSERT_EQ(renderer_->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr),
              D3D_OK);
    // The count is asked of the texture because levels may be 0, which requests the full chain
    // down to 1x1.
    for (UINT level = 0; level < texture_->GetLevelCount(); ++level) {
      D3DSURFACE_DESC desc;
      ASSERT_EQ(texture_->GetLevelDesc(level, &desc), D3D_OK);
      D3DLOCKED_RECT locked;
      ASSERT_EQ(texture_->LockRect(level, &locked, nullptr, 0), D3D_OK);
      for (UINT y = 0; y < desc.Height; ++y) {
        // Pitch counts bytes and may exceed four times the width, so the row address is computed
        // in bytes before the cast to texels.
        auto* row = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x) row[x] = texel(level, x, y);
      }
      ASSERT_EQ(texture_->UnlockRect(level), D3D_OK);
    }
    ASSERT_EQ(renderer_->SetTexture(0, texture_), D3D_OK);
  }
  // A screen rectangle in pixels (top-left inclusive, bottom-right exclusive) mapped to [u0, u1] x [v0, v1].
  void DrawQuad(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1,
                D3DCOLOR diffuse = 0xFFFFFFFF, D3DCOLOR specular = 0) {
    // Maps pixels of a 64x64 target to clip space: 0 gives -1, 32 gives 0, 64 gives 1. The y
    // version is flipped because clip space points up. Both rely on the transforms leaving
    // positions unchanged.
    auto x = [](float px) { return px / 32.0f - 1.0f; };
    auto y = [](float py) { return 1.0f - py / 32.0f; };
    TexturedVertex quad[4] = {{x(left), y(top), 0.5f, diffuse, specular, u0, v0},
                              {x(right), y(top), 0.5f, diffuse, specular, u1, v0},
                              {x(left), y(bottom), 0.5f, diffuse, specular, u0, v1},
                              {x(right), y(bottom), 0.5f, diffuse, specular, u1, v1}};
    // The triangles are top-left, top-right, bottom-left and top-right, bottom-right, bottom-left.
    // Both run clockwise on the screen, which Direct3D's default culling keeps; swapping two
    // indices would lose half the quad.
    BindRaw(quad, 4, sizeof(TexturedVertex), TexturedFvf, {0, 1, 2, 1, 3, 2});
    ASSERT_EQ(DrawAll(), D3D_OK);
  }
  IDirect3DTexture9* texture_ = nullptr;
};

// Tells the order of the two operations apart. Red is 0x80 * 0x80 / 255 = 0x40, and adding 0x20
// afterwards gives 0x60. If specular were added before the texture, red would be 0xA0 * 0x80 / 255
// = 0x50, well outside the tolerance of 2.
TEST_F(TextureTest, StageZeroModulatesAndAddsSpecularAfterwards) {
  struct Case {
    const char* name;
    bool bound, specularEnable;
    DWORD expected;
  } cases[] = {
      // texel 0x80FF40 times diffuse 0x808080, plus specular 0x201000 when enabled
      {"modulate", true, false, 0x408020},
      {"modulate_plus_specular", true, true, 0x609020},
      {"unbound_is_white", false, false, 0x808080},
      {"unbound_plus_specular", false, true, 0xA09080},
  };
  for (const Case& c : cases) {
    ClearTo(0);
    MakeArgb(4, 4, 1, [](UINT, UINT, UINT) { return 0xFF80FF40u; });
    // MakeArgb has just bound its texture, so the unbound cases must take it off again. The
    // diffuse colour then passes through as if multiplied by white.
    if (!c.bound) {
      ASSERT_EQ(renderer_->SetTexture(0, nullptr), D3D_OK);
    }
    ASSERT_EQ(renderer_->SetRenderState(D3DRS_SPECULARENABLE, c.specularEnable), D3D_OK);
    DrawQuad(0, 0, 64, 64, 0, 0, 1, 1, 0xFF808080, 0xFF201000);
    EXPECT_TRUE(PixelNear(Read(), 32, 32, c.expected, 2)) << c.name;
  }
}

TEST_F(TextureTest, WrapRepeatsAndClampStretchesTheEdge) {
  // Left texel red, right texel green, point sampled over u from -1 to 2 (three repeats across 64 pixels).
  struct Case {
    DWORD address;
    int x;
    DWORD expected;
  } cases[] = {
      {D3DTADDRESS_WRAP, 2, 0xFF0000},  {D3DTADDRESS_WRAP, 18, 0x00FF00}, {D3DTADDRESS_WRAP, 24, 0xFF0000},
      {D3DTADDRESS_WRAP, 60, 0x00FF00}, {D3DTADDRESS_CLAMP, 2, 0xFF0000}, {D3DTADDRESS_CLAMP, 18, 0xFF0000},
      {D3DTADDRESS_CLAMP, 50, 0x00FF00}, {D3DTADDRESS_CLAMP, 60, 0x00FF00},
      {D3DTADDRESS_MIRROR, 2, 0x00FF00}, {D3DTADDRESS_MIRROR, 18, 0xFF0000},
  };
  for (const Case& c : cases) {
    ClearTo(0);
    // Two texels over three repeats are magnified across 64 pixels. No filter is set, so the point
    // sampling comes from Direct3D's default, and the comparison can be exact.
    MakeArgb(2, 1, 1, [](UINT, UINT x, UINT) { return x == 0 ? 0xFFFF0000u : 0xFF00FF00u; });
    ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address), D3D_OK);
    DrawQuad(0, 0, 64, 64, -1, 0, 2, 1);
    EXPECT_TRUE(PixelNear(Read(), c.x, 32, c.expected, 0)) << "address " << c.address << " at x " << c.x;
  }
}

// The texel centres lie at u = 0.25 and 0.75. At x = 24, u is about 0.38, roughly a quarter of the
// way from red to green, hence 0xBF4000. At x = 8, u is below 0.25, so both clamped neighbours are
// red and no tolerance is needed.
TEST_F(TextureTest, PointAndLinearMagnification) {
  MakeArgb(2, 1, 1, [](UINT, UINT x, UINT) { return x == 0 ? 0xFFFF0000u : 0xFF00FF00u; });
  // With the default wrap, linear filtering near the left edge would blend in green from the other
  // side and spoil the case at x = 8.
  ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
  struct Case {
    DWORD filter;
    int x;
    DWORD expected;
    int tolerance;
  } cases[] = {
      {D3DTEXF_POINT, 31, 0xFF0000, 0},   {D3DTEXF_POINT, 32, 0x00FF00, 0},
      {D3DTEXF_LINEAR, 31, 0x807F00, 6},  {D3DTEXF_LINEAR, 8, 0xFF0000, 0},
      {D3DTEXF_LINEAR, 24, 0xBF4000, 6},
  };
  for (const Case& c : cases) {
    ClearTo(0);
    ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter), D3D_OK);
    DrawQuad(0, 0, 64, 64, 0, 0, 1, 1);
    EXPECT_TRUE(PixelNear(Read(), c.x, 32, c.expected, c.tolerance)) << "filter " << c.filter << " x " << c.x;
  }
}

// The level chosen is log2(64 / size), so sizes 32, 16 and 8 should show levels 1, 2 and 3. Since
// those levels are solid, filtering within a level cannot change the colour; only the choice of
// level can.
TEST_F(TextureTest, MipSelectionOnAMinifiedCheckerboard) {
  // Level 0 is a one-texel checkerboard; every smaller level is one solid colour of its own.
  static constexpr D3DCOLOR LevelColors[] = {0, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  // Asking for 0 levels gives the chain 64, 32, 16, 8, 4, 2, 1: seven levels, one for each entry
  // of LevelColors. Entry 0 is a placeholder, since level 0 returns the checkerboard before the
  // table is read.
  MakeArgb(64, 64, 0, [](UINT level, UINT x, UINT y) {
    if (level == 0) return (x + y) % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
    return LevelColors[level];
  });
  ASSERT_EQ(texture_->GetLevelCount(), 7u);
  struct Case {
    DWORD minFilter, mipFilter;
    int size;  // pixels the 64-texel texture covers: 64 / size texels per pixel
    DWORD expected;
    int tolerance;
  } cases[] = {
      {D3DTEXF_POINT, D3DTEXF_POINT, 32, 0xFF0000, 0},   // two texels per pixel: level 1
      {D3DTEXF_POINT, D3DTEXF_POINT, 16, 0x00FF00, 0},   // four: level 2
      {D3DTEXF_LINEAR, D3DTEXF_POINT, 8, 0x0000FF, 0},   // eight: level 3
      {D3DTEXF_LINEAR, D3DTEXF_LINEAR, 16, 0x00FF00, 8},  // exactly on level 2
  };
  for (const Case& c : cases) {
    // This grey is neither a level colour nor a checkerboard colour, so a quad that failed to draw
    // cannot pass.
    ClearTo(0x404040);
    ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MINFILTER, c.minFilter), D3D_OK);
    ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter), D3D_OK);
    DrawQuad(0, 0, static_cast<float>(c.size), static_cast<float>(c.size), 0, 0, 1, 1);
    Image image = Read();
    EXPECT_TRUE(PixelNear(image, c.size / 2, c.size / 2, c.expected, c.tolerance)) << "size " << c.size;
  }
  // Without mipmapping the checkerboard itself is sampled: neighbouring pixels differ.
  ClearTo(0x404040);
  ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT), D3D_OK);
  ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE), D3D_OK);
  // At exactly two texels per pixel every sample would fall on the same parity and show one
  // colour. Here the sampled columns run roughly 0, 2, 3, 4, 6, 7, so both colours turn up along a
  // row.
  DrawQuad(0, 0, 48, 48, 0, 0, 1, 1);  // 4/3 texels per pixel, so sample parities vary
  Image image = Read();
  int black = 0, white = 0;
  for (int x = 0; x < 48; ++x) {
    const std::uint8_t* p = image.At(x, 5);
    black += p[0] == 0 && p[1] == 0 && p[2] == 0;
    white += p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
  // The sum covers the whole row: every pixel must be pure black or pure white, which rules out a
  // grey blend, a smaller level's colour or the clear colour.
  EXPECT_EQ(black + white, 48);
  EXPECT_GT(black, 0);
  EXPECT_GT(white, 0);
}

// Only level 0 has detail, in checks of two texels; the smaller levels are flat grey. The
// footprint is one texel across by 64 down, and plain linear filtering picks its level from the
// longer side, so it lands deep in the grey levels.
TEST_F(TextureTest, AnisotropyChangesAnObliqueView) {
  MakeArgb(64, 64, 0, [](UINT level, UINT x, UINT y) {
    return level == 0 ? ((x / 2 + y / 2) % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u) : 0xFF808080u;
  });
  ASSERT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR), D3D_OK);
  auto draw = [&](DWORD filter, DWORD anisotropy) {
    ClearTo(0);
    // EXPECT rather than ASSERT, because the lambda returns an Image and a failing ASSERT would
    // need a plain return. Both sampler states are set on each call, so no draw depends on the one
    // before it.
    EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MINFILTER, filter), D3D_OK);
    EXPECT_EQ(renderer_->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, anisotropy), D3D_OK);
    // 64 texels across, 4096 texels down into 64 pixels: strongly anisotropic footprint.
    DrawQuad(0, 0, 64, 64, 0, 0, 1, 64);
    return Read();
  };
  Image linear = draw(D3DTEXF_LINEAR, 16), anisotropic = draw(D3DTEXF_ANISOTROPIC, 16),
        anisotropicOne = draw(D3DTEXF_ANISOTROPIC, 1);
  EXPECT_NE(linear.rgba, anisotropic.rgba);
  EXPECT_EQ(linear.rgba, anisotropicOne.rgba);  // one sample is plain linear filtering
}

struct FormatCase {
  D3DFORMAT format;
  std::vector<std::uint8_t> block;  // the bytes of one 4x4 texture (or one 4x4 block)
  DWORD expected;                   // RGB sampled, with alpha showing through nothing (no blending)
};

// Sixteen copies of one texel make a 4x4 texture, whatever the texel's size in bytes.
std::vector<std::uint8_t> Repeat(std::vector<std::uint8_t> texel, int count) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < count; ++i) all.insert(all.end(), texel.begin(), texel.end());
  return all;
}

// Each case fills a 4x4 texture with one colour, so the centre pixel depends on how the format's
// bits are read and not on where it is sampled. Alpha has no effect because nothing is blended; A8
// therefore shows black, the RGB Direct3D gives an alpha-only texture.
TEST_F(TextureTest, FormatsSampleAsDirect3DLaysThemOut) {
  // DXT blocks: colour0 = colour1 = R5G6B5 0xF800 (red), every index 0.
  std::vector<std::uint8_t> dxtColor = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  // A DXT3 block is eight bytes of explicit 4-bit alpha, here all opaque, followed by the eight
  // colour bytes.
  std::vector<std::uint8_t> dxt3 = Repeat({0xFF}, 8);
  dxt3.insert(dxt3.end(), dxtColor.begin(), dxtColor.end());
  // A DXT5 block starts with two alpha endpoints and six bytes of indices. Index 0 selects the
  // first endpoint, 0xFF, so every texel is opaque.
  std::vector<std::uint8_t> dxt5 = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), dxtColor.begin(), dxtColor.end());
  const FormatCase cases[] = {
      {D3DFMT_A8R8G8B8, Repeat({0x40, 0x80, 0xC0, 0xFF}, 16), 0xC08040},  // bytes B, G, R, A
      {D3DFMT_X8R8G8B8, Repeat({0x40, 0x80, 0xC0, 0x00}, 16), 0xC08040},
      {D3DFMT_A8B8G8R8, Repeat({0x40, 0x80, 0xC0, 0xFF}, 16), 0x4080C0},
      {D3DFMT_X8B8G8R8, Repeat({0x40, 0x80, 0xC0, 0x00}, 16), 0x4080C0},
      {D3DFMT_A2B10G10R10, Repeat({0xFF, 0x03, 0x00, 0xC0}, 16), 0xFF0000},  // red in the low ten bits
      {D3DFMT_X4R4G4B4, Repeat({0x00, 0x0F}, 16), 0xFF0000},
      {D3DFMT_R3G3B2, Repeat({0x1C}, 16), 0x00FF00},                         // green in bits 4..2
      {D3DFMT_R8G8B8, Repeat({0x40, 0x80, 0xC0}, 16), 0xC08040},
      {D3DFMT_R5G6B5, Repeat({0x1F, 0xF8}, 16), 0xFF00FF},  // 0xF81F: red + blue
      {D3DFMT_A1R5G5B5, Repeat({0x00, 0xFC}, 16), 0xFF0000},               // 0xFC00: alpha + red
      {D3DFMT_X1R5G5B5, Repeat({0xE0, 0x03}, 16), 0x00FF00},               // 0x03E0: green
      {D3DFMT_A4R4G4B4, Repeat({0x0F, 0xF0}, 16), 0x0000FF},               // 0xF00F: alpha + blue
      {D3DFMT_L8, Repeat({0x80}, 16), 0x808080},
      {D3DFMT_A8, Repeat({0xFF}, 16), 0x000000},
      {D3DFMT_DXT1, dxtColor, 0xFF0000},
      {D3DFMT_DXT3, dxt3, 0xFF0000},
      {D3DFMT_DXT5, dxt5, 0xFF0000},
      {D3DFMT_DXT2, dxt3, 0xFF0000},
      {D3DFMT_DXT4, dxt5, 0xFF0000},
  };
  for (const FormatCase& c : cases) {
    // Support depends on the GL driver, so a format it lacks is passed over and does not fail the
    // test.
    if (!GlTextureFormatSupported(c.format)) continue;
    ClearTo(0x123456);
    SafeRelease(texture_);
    ASSERT_EQ(renderer_->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The DXT formats are four-character codes, numerically far above the plain formats in this
    // table, so one comparison separates them. A 4x4 DXT texture is a single row of blocks; the
    // others have four texel rows.
    std::size_t rows = c.format >= D3DFMT_DXT1 ? 1 : 4;
    std::size_t rowBytes = c.block.size() / rows;
    for (std::size_t row = 0; row < rows; ++row) {
      // Copied row by row because Pitch may be larger than the data: an R8G8B8 row here holds 48 /
      // 4 = 12 bytes, and the locked rows may be padded.
      std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch, c.block.data() + row * rowBytes,
                  rowBytes);
    }
    ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
    ASSERT_EQ(renderer_->SetTexture(0, texture_), D3D_OK);
    DrawQuad(0, 0, 64, 64, 0, 0, 1, 1);
    EXPECT_TRUE(PixelNear(Read(), 32, 32, c.expected, 4)) << "format " << c.format;
  }
}

TEST_F(TextureTest, UnlockUploadsOnlyTheLockedRectangle) {
  MakeArgb(8, 8, 1, [](UINT, UINT, UINT) { return 0xFF0000FFu; });
  // Write red over the whole level in memory but lock only the top-left quarter for writing.
  D3DLOCKED_RECT locked;
  // Right and bottom are exclusive, so this is 4x4 texels. For a partial lock pBits points at the
  // rectangle's own top-left texel, which is why the loops below start at 0.
  RECT quarter{0, 0, 4, 4};
  ASSERT_EQ(texture_->LockRect(0, &locked, &quarter, 0), D3D_OK);
  for (int y = 0; y < 4; ++y) {
    auto* row = reinterpret_cast<DWORD*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (int x = 0; x < 4; ++x) row[x] = 0xFFFF0000u;
  }
  ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
  // A read-only lock changes nothing.
  ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Reads back the texture's memory copy, showing that the red written under the earlier lock is
  // still there after its unlock.
  EXPECT_EQ(*static_cast<DWORD*>(locked.pBits), 0xFFFF0000u);
  ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
  ClearTo(0);
  DrawQuad(0, 0, 64, 64, 0, 0, 1, 1);
  Image image = Read();
  // Each texel covers 8x8 pixels, so the red quarter ends at pixel 32. Pixel 10 falls in texel 1,
  // inside it; pixel 50 falls in texel 6, which must still be blue.
  EXPECT_TRUE(PixelNear(image, 10, 10, 0xFF0000, 0));
  EXPECT_TRUE(PixelNear(image, 50, 10, 0x0000FF, 0));
  EXPECT_TRUE(PixelNear(image, 10, 50, 0x0000FF, 0));
}

TEST_F(TextureTest, LocksAreChecked) {
  MakeArgb(8, 4, 0, [](UINT, UINT, UINT) { return 0u; });
  ASSERT_EQ(texture_->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
  D3DSURFACE_DESC desc;
  ASSERT_EQ(texture_->GetLevelDesc(3, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 1u);
  EXPECT_EQ(desc.Height, 1u);
  D3DLOCKED_RECT locked;
  // In turn: a right edge past the width of 8, a negative left, an empty rectangle whose left
  // equals its right, and a bottom past the height of 4.
  const RECT bad[] = {{0, 0, 9, 4}, {-1, 0, 2, 2}, {2, 2, 2, 3}, {0, 0, 8, 5}};
  for (const RECT& rect : bad) EXPECT_EQ(texture_->LockRect(0, &locked, &rect, 0), D3DERR_INVALIDCALL);
  // Four levels are numbered 0 to 3, so 4 is the first index out of range.
  EXPECT_EQ(texture_->LockRect(4, &locked, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture_->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
  ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // Eight texels of four bytes, with no padding.
  EXPECT_EQ(locked.Pitch, 32);
  EXPECT_EQ(texture_->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  // The refused second lock must leave the first one in place, so this unlock still succeeds.
  EXPECT_EQ(texture_->UnlockRect(0), D3D_OK);
  IDirect3DTexture9* none = nullptr;
  // The three refusals are a zero width, a depth-stencil format and a width over what the renderer
  // accepts. Each must leave the output pointer null, which the last check confirms.
  EXPECT_EQ(renderer_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->CreateTexture(4, 4, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, &none, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->CreateTexture(8192, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
}

TEST_F(TextureTest, CompressedLevelsLockInWholeBlocks) {
  if (!GlTextureFormatSupported(D3DFMT_DXT3)) GTEST_SKIP() << "no S3TC";
  IDirect3DTexture9* dxt = nullptr;
  ASSERT_EQ(renderer_->CreateTexture(16, 8, 0, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
  // The chain is 16x8, 8x4, 4x2, 2x1, 1x1; the height stays at 1 once it gets there.
  EXPECT_EQ(dxt->GetLevelCount(), 5u);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(dxt->LockRect(0, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 64);  // four blocks of 16 bytes per row of blocks
  EXPECT_EQ(dxt->UnlockRect(0), D3D_OK);
  // The left edge, 2, falls inside a 4x4 block, and a block cannot be locked in part. The next
  // rectangle starts and ends on multiples of 4 and is accepted, so the refusal left the level
  // unlocked.
  RECT unaligned{2, 0, 8, 4};
  EXPECT_EQ(dxt->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL);
  RECT block{4, 4, 8, 8};
  ASSERT_EQ(dxt->LockRect(0, &locked, &block, 0), D3D_OK);
  EXPECT_EQ(dxt->UnlockRect(0), D3D_OK);
  // The 2x1 and 1x1 levels still take one whole block.
  ASSERT_EQ(dxt->LockRect(4, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 16);
  EXPECT_EQ(dxt->UnlockRect(4), D3D_OK);
  dxt->Release();
}

}  // namespace
