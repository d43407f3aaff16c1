// One subset's look, kept by a progressive mesh object for the meshes it loads itself.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/xfile/d3dx_effect.h"

struct SubsetMaterial {
  D3DMATERIAL9 material;           // set on the device before the subset is drawn
  IDirect3DTexture9* texture;      // one reference owned, may be null; set on texture stage 0
  ID3DXEffect* effect;             // one reference owned, may be null; the subset is drawn once per pass
};
