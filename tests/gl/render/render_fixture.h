// A renderer drawing into a test framebuffer, with helpers to build small meshes and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gl/render/gl_renderer.h"
#include "tests/gl/render/gl_test_context.h"

// Position, normal, one 2D texture coordinate: FVF 0x112, the format the viewer draws with.
struct TestVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
constexpr DWORD TestFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Caps as the GL device reports them for the renderer's needs.
D3DCAPS9 TestCaps();

class RenderTest : public ::testing::Test {
 protected:
  static constexpr int Width = 64;
  static constexpr int Height = 64;

  void SetUp() override;
  void TearDown() override;

  // Reads the whole target.
  Image Read();
  // Uploads vertices and 16-bit indices and binds them (stream 0, FVF 0x112).
  void Bind(const std::vector<TestVertex>& vertices, const std::vector<WORD>& indices);
  // The same for vertices of any format.
  void BindRaw(const void* vertices, UINT vertexCount, UINT stride, DWORD fvf, const std::vector<WORD>& indices);
  // Draws every bound index as a triangle list.
  HRESULT DrawAll();
  // Clears colour and depth to a known state.
  void ClearTo(D3DCOLOR color);
  // Writes the image for a person to look at when the test has failed.
  void SaveOnFailure(const Image& image, const std::string& name);

  std::unique_ptr<GlTestContext> context_;
  std::unique_ptr<GlRenderer> renderer_;
  IDirect3DVertexBuffer9* vertexBuffer_ = nullptr;
  IDirect3DIndexBuffer9* indexBuffer_ = nullptr;
  UINT indexCount_ = 0;
  UINT vertexCount_ = 0;
};

// Expects a pixel's RGB within tolerance of the given colour (0xRRGGBB).
::testing::AssertionResult PixelNear(const Image& image, int x, int y, DWORD rgb, int tolerance);
