// Clear: colour, depth and rectangles, limited to the viewport as Direct3D clears.
#include "tests/gl/render/render_fixture.h"

namespace {

using ClearTest = RenderTest;

// The four corners show that no edge row or column is missed, and the tolerance of 0 demands the
// exact colour.
TEST_F(ClearTest, FillsTheViewportWithTheColour) {
  ClearTo(0x0079D3FF);
  Image image = Read();
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {31, 17}}) {
    EXPECT_TRUE(PixelNear(image, x, y, 0x79D3FF, 0));
  }
}

// The viewport covers x 8 to 47 and y 4 to 23. Right and bottom edges of a rectangle are
// exclusive, so {0, 0, 16, 10} leaves x 8 to 15 and y 4 to 9 to be cleared.
TEST_F(ClearTest, RectanglesAreClippedToTheViewportTopRowFirst) {
  ClearTo(0x000000);
  D3DVIEWPORT9 viewport{8, 4, 40, 20, 0.0f, 1.0f};
  ASSERT_EQ(renderer_->SetViewport(&viewport), D3D_OK);
  // One rectangle reaching out of the viewport, one wholly outside it.
  D3DRECT rects[2] = {{0, 0, 16, 10}, {50, 50, 60, 60}};
  ASSERT_EQ(renderer_->Clear(2, rects, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
  Image image = Read();
  // The first two points are opposite corners of the cleared part, and the next four lie one pixel
  // beyond its sides. (55, 55) is inside the second rectangle but outside the viewport, so it
  // stays black.
  struct Case {
    int x, y;
    DWORD rgb;
  } cases[] = {{8, 4, 0xFF0000}, {15, 9, 0xFF0000}, {7, 4, 0}, {8, 3, 0}, {16, 9, 0}, {15, 10, 0}, {55, 55, 0}};
  for (const Case& c : cases) EXPECT_TRUE(PixelNear(image, c.x, c.y, c.rgb, 0));
  SaveOnFailure(image, "clear_rectangles");
}

// In turn: a count without rectangles, a flag bit that is none of target, depth and stencil, and a
// depth above 1. The last call repeats the first with a real rectangle and succeeds.
TEST_F(ClearTest, RejectsWhatDirect3DRejects) {
  D3DRECT rect{0, 0, 1, 1};
  EXPECT_EQ(renderer_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->Clear(0, nullptr, 0x80, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer_->Clear(1, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
}

TEST(ClearWithoutDepth, DepthAndStencilNeedTheirBuffers) {
  GlTestContext context(16, 16, /*depth=*/false);
  if (!context.Ok()) GTEST_SKIP() << context.Error();
  GlRenderer renderer(nullptr, TestCaps());
  renderer.SetTarget(context.Framebuffer(), 16, 16);
  renderer.ResetToDefaults();
  EXPECT_EQ(renderer.Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer.Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(renderer.Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  // 7 is no D3DZBUFFERTYPE value, so a call that returned D3D_OK without writing would show.
  // Without a depth buffer the default is D3DZB_FALSE.
  DWORD zenable = 7;
  ASSERT_EQ(renderer.GetRenderState(D3DRS_ZENABLE, &zenable), D3D_OK);
  EXPECT_EQ(zenable, static_cast<DWORD>(D3DZB_FALSE));
}

TEST(ClearMultisampled, ReadBackResolvesTheWholeTargetWhateverTheViewport) {
  GlTestContext context(32, 32, /*depth=*/true, /*samples=*/4);
  if (!context.Ok()) GTEST_SKIP() << context.Error();
  GlRenderer renderer(nullptr, TestCaps());
  renderer.SetTarget(context.Framebuffer(), 32, 32);
  renderer.ResetToDefaults();
  ASSERT_EQ(renderer.Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), D3D_OK);
  // The second clear reaches only this 8 by 8 corner, so (20, 20) must still be red. The small
  // viewport stays set during the read back, which must cover all 32 by 32 pixels regardless.
  D3DVIEWPORT9 corner{0, 0, 8, 8, 0.0f, 1.0f};
  ASSERT_EQ(renderer.SetViewport(&corner), D3D_OK);
  ASSERT_EQ(renderer.Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0), D3D_OK);
  Image image;
  image.width = image.height = 32;
  image.rgba.resize(32 * 32 * 4);
  ASSERT_TRUE(renderer.ReadTarget(image.rgba.data(), image.rgba.size()));
  EXPECT_TRUE(PixelNear(image, 4, 4, 0x0000FF, 0));
  EXPECT_TRUE(PixelNear(image, 20, 20, 0xFF0000, 0));
  // 16 bytes hold four pixels, while the target needs 32 * 32 * 4 = 4096.
  EXPECT_FALSE(renderer.ReadTarget(image.rgba.data(), 16)) << "too small a buffer";
}

}  // namespace
