#include "platform/d3dx/mesh/fvf_layout.h"

namespace {

// Floats after the position for each position kind; the last blend weight may be a packed DWORD of
// indices (D3DFVF_LASTBETA_*), which still takes 4 bytes.
struct PositionKind {
  DWORD bits;
  UINT positionFloats;
  UINT blendFloats;
};

constexpr DWORD FvfXyzB1 = 0x006;
constexpr DWORD FvfXyzB2 = 0x008;
constexpr DWORD FvfXyzB3 = 0x00A;
constexpr DWORD FvfXyzB4 = 0x00C;
constexpr DWORD FvfXyzB5 = 0x00E;
constexpr DWORD FvfXyzW = 0x4002;

constexpr PositionKind PositionKinds[] = {
    {D3DFVF_XYZ, 3, 0}, {D3DFVF_XYZRHW, 4, 0}, {FvfXyzB1, 3, 1}, {FvfXyzB2, 3, 2},
    {FvfXyzB3, 3, 3},   {FvfXyzB4, 3, 4},      {FvfXyzB5, 3, 5}, {FvfXyzW, 4, 0},
};

// Bits this layer knows: position, normal, point size, the two colours, texture count and sizes,
// and the last-beta flags of blended positions.
constexpr DWORD KnownBits = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                            D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u | 0x1000u | 0x8000u;

}  // namespace

FvfLayout LayoutOfFvf(DWORD fvf) {
  FvfLayout layout;
  if (fvf & ~KnownBits) return layout;
  const PositionKind* kind = nullptr;
  for (const PositionKind& k : PositionKinds) {
    if ((fvf & D3DFVF_POSITION_MASK) == k.bits) kind = &k;
  }
  if (kind == nullptr) return layout;
  UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8) return layout;

  UINT offset = 0;
  auto add = [&](FvfComponent component, UINT set, UINT floats, UINT bytes) {
    layout.elements.push_back({component, set, offset, floats});
    offset += bytes;
  };
  add(FvfComponent::Position, 0, kind->positionFloats, kind->positionFloats * 4);
  if (kind->blendFloats > 0) add(FvfComponent::BlendWeights, 0, kind->blendFloats, kind->blendFloats * 4);
  if (fvf & D3DFVF_NORMAL) add(FvfComponent::Normal, 0, 3, 12);
  if (fvf & D3DFVF_PSIZE) add(FvfComponent::PSize, 0, 1, 4);
  if (fvf & D3DFVF_DIFFUSE) add(FvfComponent::Diffuse, 0, 0, 4);
  if (fvf & D3DFVF_SPECULAR) add(FvfComponent::Specular, 0, 0, 4);
  for (UINT set = 0; set < texCount; ++set) {
    // Two bits per set from bit 16: 0 = two floats, 1 = three, 2 = four, 3 = one.
    constexpr UINT FloatsOfCode[4] = {2, 3, 4, 1};
    UINT floats = FloatsOfCode[(fvf >> (16 + 2 * set)) & 3];
    add(FvfComponent::Texcoord, set, floats, floats * 4);
  }
  layout.size = offset;
  layout.valid = true;
  return layout;
}

UINT D3DXGetFVFVertexSize(DWORD fvf) {
  FvfLayout layout = LayoutOfFvf(fvf);
  return layout.valid ? layout.size : 0;
}
