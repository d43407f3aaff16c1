// Meshes from .obj, .ply and the other formats assimp reads, as plain D3DX meshes, so that tools can
// run the progressive-mesh preparation on scanned meshes as well as on .x files. Not part of the
// viewer's load path (scene files and .x files are).
#pragma once

#include "platform/d3dx/mesh/d3dx_mesh.h"

// Every mesh of the file joined into one: D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 (smooth normals where
// the file has none, texture coordinates (0, 0) where it has none), identical vertices shared, attribute
// id = the assimp material index. 32-bit indices above 65535 vertices. D3DERR_INVALIDCALL for missing
// arguments; D3DXERR_INVALIDDATA when the file cannot be read or has no triangles.
HRESULT ImportMeshFile(const char* path, DWORD options, IDirect3DDevice9* device, ID3DXMesh** mesh);
