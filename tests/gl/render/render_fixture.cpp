/*
 * Sets up a GL context with a renderer drawing into its 64x64 framebuffer, and gives tests short
 * calls to upload a mesh, draw it and check pixels. SetUp must finish before the helpers run,
 * since they all go through renderer_. A test usually clears, binds, draws and then reads. BindRaw
 * leaves the buffers and counts that DrawAll uses, and Read returns an Image for PixelNear.
 */
#include "tests/gl/render/render_fixture.h"

#include <cstdlib>
#include <cstring>

D3DCAPS9 TestCaps() {
  D3DCAPS9 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.MaxActiveLights = GlRenderer::MaxLights;
  caps.MaxTextureWidth = 4096;
  caps.MaxTextureHeight = 4096;
  caps.MaxAnisotropy = 16;
  caps.MaxStreams = 1;
  caps.MaxSimultaneousTextures = 1;
  return caps;
}

void RenderTest::SetUp() {
  context_ = std::make_unique<GlTestContext>(Width, Height, /*depth=*/true, /*samples=*/0, RenderTestsOnWindow());
  // The skip returns from this function only. renderer_ then stays null and TearDown still runs,
  // so derived fixtures must test IsSkipped() before using it.
  if (!context_->Ok()) GTEST_SKIP() << "no OpenGL 3.3 context: " << context_->Error();
  renderer_ = std::make_unique<GlRenderer>(nullptr, TestCaps());
  renderer_->SetTarget(context_->Framebuffer(), Width, Height);
  renderer_->ResetToDefaults();
}

void RenderTest::TearDown() {
  // Buffers go first, then the renderer, then the context their GL objects live in.
  SafeRelease(vertexBuffer_);
  SafeRelease(indexBuffer_);
  renderer_.reset();
  context_.reset();
}

Image RenderTest::Read() {
  Image image;
  image.width = Width;
  image.height = Height;
  image.rgba.resize(static_cast<std::size_t>(Width) * Height * 4);
  EXPECT_TRUE(renderer_->ReadTarget(image.rgba.data(), image.rgba.size()));
  return image;
}

void RenderTest::Bind(const std::vector<TestVertex>& vertices, const std::vector<WORD>& indices) {
  BindRaw(vertices.data(), static_cast<UINT>(vertices.size()), sizeof(TestVertex), TestFvf, indices);
}

void RenderTest::BindRaw(const void* vertices, UINT vertexCount, UINT stride, DWORD fvf,
                         const std::vector<WORD>& indices) {
  // Lets one test bind several meshes in turn. The renderer keeps its own references until the new
  // buffers are set below.
  SafeRelease(vertexBuffer_);
  SafeRelease(indexBuffer_);
  UINT vertexBytes = vertexCount * stride;
  UINT indexBytes = static_cast<UINT>(indices.size() * sizeof(WORD));
  ASSERT_EQ(renderer_->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vertexBuffer_,
                                          nullptr),
            D3D_OK);
  ASSERT_EQ(renderer_->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &indexBuffer_, nullptr),
            D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(vertexBuffer_->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, vertices, vertexBytes);
  ASSERT_EQ(vertexBuffer_->Unlock(), D3D_OK);
  ASSERT_EQ(indexBuffer_->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, indices.data(), indexBytes);
  ASSERT_EQ(indexBuffer_->Unlock(), D3D_OK);
  ASSERT_EQ(renderer_->SetStreamSource(0, vertexBuffer_, 0, stride), D3D_OK);
  ASSERT_EQ(renderer_->SetIndices(indexBuffer_), D3D_OK);
  ASSERT_EQ(renderer_->SetFVF(fvf), D3D_OK);
  // Stored last, so a failed assertion above leaves the previous counts.
  indexCount_ = static_cast<UINT>(indices.size());
  vertexCount_ = vertexCount;
}

HRESULT RenderTest::DrawAll() {
  // Six indices make two triangles; a remainder below three is not drawn.
  return renderer_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount_, 0, indexCount_ / 3);
}

void RenderTest::ClearTo(D3DCOLOR color) {
  // Depth 1.0 is the far end, so geometry at z 0.5 passes the default less-or-equal test.
  ASSERT_EQ(renderer_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0), D3D_OK);
}

void RenderTest::SaveOnFailure(const Image& image, const std::string& name) {
  if (HasFailure()) {
    std::string path = image.Save(name);
    ADD_FAILURE() << "the image drawn is in " << path;
  }
}

::testing::AssertionResult PixelNear(const Image& image, int x, int y, DWORD rgb, int tolerance) {
  const std::uint8_t* p = image.At(x, y);
  int expected[3] = {static_cast<int>((rgb >> 16) & 0xff), static_cast<int>((rgb >> 8) & 0xff),
                     static_cast<int>(rgb & 0xff)};
  // Compares red, green and blue but not alpha. The tolerance is inclusive: with 2, a channel
  // expected at 255 passes at 253 and fails at 252.
  for (int i = 0; i < 3; ++i) {
    if (std::abs(p[i] - expected[i]) > tolerance) {
      char text[128];
      std::snprintf(text, sizeof text, "pixel (%d, %d) is %02x%02x%02x, expected %06x within %d", x, y, p[0], p[1],
                    p[2], static_cast<unsigned>(rgb), tolerance);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}
