/*
 * Checks the vertex size computed from an FVF code, with 0 for codes that describe no usable
 * vertex, and the contents and reference count of a D3DXBuffer.
 */
#include <gtest/gtest.h>

#include "platform/d3dx/mesh/d3dx_mesh.h"

namespace {

TEST(FvfVertexSize, CountsEveryComponent) {
  struct Case {
    DWORD fvf;
    UINT size;
  };
  // A texture set counts two floats unless a TEXCOORDSIZE says otherwise: position 12, set 0 with
  // 8 and set 1 with three floats, 12, make 32. Blend weights add 4 bytes each, so XYZB5 is 12 + 5
  // * 4 = 32.
  const Case cases[] = {
      {D3DFVF_XYZ, 12},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
      {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 20},
      {D3DFVF_XYZ | D3DFVF_PSIZE, 16},
      {D3DFVF_XYZ | D3DFVF_TEX2, 28},
      {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 32},
      {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 16},
      {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), 28},
      {D3DFVF_XYZ | D3DFVF_TEX8, 12 + 8 * 8},
      {0x006 /* XYZB1 */ | D3DFVF_NORMAL, 28},
      {0x00E /* XYZB5 */, 32},
      {0x4002 /* XYZW */, 16},
      {0, 0},                                 // no position
      {D3DFVF_NORMAL, 0},                     // no position
      {D3DFVF_XYZ | 0xF00 /* 15 sets */, 0},  // more sets than a vertex has
  };
  for (const Case& c : cases) EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
}

TEST(D3DXBuffer, IsZeroFilledAndCounted) {
  ID3DXBuffer* buffer = nullptr;
  ASSERT_EQ(D3DXCreateBuffer(12, &buffer), S_OK);
  EXPECT_EQ(buffer->GetBufferSize(), 12u);
  const BYTE* bytes = static_cast<const BYTE*>(buffer->GetBufferPointer());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], 0);
  buffer->AddRef();
  // Creation gives one reference and AddRef a second, so the next Release reaches 0 and bytes must
  // not be read after it.
  EXPECT_EQ(buffer->Release(), 1u);
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(D3DXCreateBuffer(4, nullptr), D3DERR_INVALIDCALL);
}

}  // namespace
