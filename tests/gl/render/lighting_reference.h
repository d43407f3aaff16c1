// Direct3D 9's fixed-function vertex lighting evaluated on the CPU, straight from the equations the
// Direct3D 9 documentation gives ("Mathematics of Lighting", "Light Attenuation Over Distance",
// "Spotlight Model", "Specular Lighting"), as the reference the renderer's shader is checked against.
// Everything is done in camera space: positions by world * view, normals by the inverse transpose of
// world * view, lights by view.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9_types.h"

struct LightingSetup {
  D3DMATRIX world, view;
  D3DMATERIAL9 material;
  std::vector<D3DLIGHT9> lights;  // the enabled lights
  D3DCOLOR ambient = 0;           // D3DRS_AMBIENT
  bool specularEnable = false;
  bool localViewer = true;
  bool normalizeNormals = false;
};

struct LitVertex {
  float diffuse[4];   // clamped to [0, 1]
  float specular[3];  // clamped to [0, 1]; zero when specular is off
};

LitVertex LightVertex(const LightingSetup& setup, const D3DVECTOR& position, const D3DVECTOR& normal);

// The pixel colour stage 0 gives without a texture: diffuse + specular, clamped, in 0..255 per channel.
void PixelOf(const LitVertex& lit, int rgb[3]);

// Small matrix helpers for building test transforms.
D3DMATRIX IdentityMatrix();
D3DMATRIX MultiplyMatrices(const D3DMATRIX& a, const D3DMATRIX& b);
// General inverse by Gauss-Jordan elimination with partial pivoting; asserts the matrix is invertible.
D3DMATRIX InvertMatrix(const D3DMATRIX& m);
D3DVECTOR TransformPoint(const D3DVECTOR& v, const D3DMATRIX& m);
