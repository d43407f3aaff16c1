// Loading DirectX .x mesh files into one D3DX mesh.
//
// D3DXLoadMeshFromXA reads text, binary and MSZIP-compressed .x files. Every mesh of every frame is
// joined into one mesh with the frame transforms applied; the attribute id of each face is the index of
// its material in the file; identical vertices are shared. The vertex format is D3DFVF_XYZ |
// D3DFVF_NORMAL | D3DFVF_TEX1, plus D3DFVF_DIFFUSE when the file has vertex colours (files without
// normals get smooth normals, files without texture coordinates get (0, 0)). Indices are 16-bit unless
// the mesh has more than 65535 vertices, when D3DXMESH_32BIT is added to the options.
//
// The file is parsed in an isolated child process (see isolated_x_reader.h); a damaged file that makes
// the parser crash, hang or exhaust its limits is a failed load, and the calling program goes on.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/d3dx/xfile/d3dx_effect.h"

// A material of a .x file: its colours and power, and its texture file name as written in the file
// (null when it has none). The name points into the same ID3DXBuffer as the material.
struct D3DXMATERIAL {
  D3DMATERIAL9 MatD3D;
  LPSTR pTextureFilename;
};

enum D3DXEFFECTDEFAULTTYPE : DWORD {
  D3DXEDT_STRING = 1,
  D3DXEDT_FLOATS = 2,
  D3DXEDT_DWORD = 3,
};

struct D3DXEFFECTDEFAULT {
  LPSTR pParamName;
  D3DXEFFECTDEFAULTTYPE Type;
  DWORD NumBytes;
  void* pValue;
};

// The effect a material asks for. .x files loaded here never name one: every entry is empty (no file
// name, no defaults).
struct D3DXEFFECTINSTANCE {
  LPSTR pEffectFilename;
  DWORD NumDefaults;
  D3DXEFFECTDEFAULT* pDefaults;
};

// Loads `filename` (resolved as Windows-written names are, see platform/d3dx/files/path_resolver.h).
// Outputs other than `mesh` may be null:
//   adjacency        3 DWORDs per face, the face across each edge or UNUSED32 (exactly coincident
//                    vertices count as shared);
//   materials        numMaterials D3DXMATERIAL entries; Ambient is black, Diffuse carries the file's
//                    face colour with its alpha, Specular and Emissive the file's colours with alpha 1;
//   effectInstances  numMaterials empty D3DXEFFECTINSTANCE entries.
// A file without materials gets one material of mid grey.
// Results: D3DERR_INVALIDCALL for missing arguments; D3DERR_NOTFOUND when no file matches the name;
// D3DXERR_INVALIDDATA when the file is not a readable .x mesh (including parser crashes); E_ABORT when
// the parser ran out of time; E_FAIL when the reader process cannot be started; E_OUTOFMEMORY; or the
// device's or mesh creation's code. On failure every output is null or 0.
HRESULT D3DXLoadMeshFromXA(LPCSTR filename, DWORD options, IDirect3DDevice9* device, ID3DXBuffer** adjacency,
                           ID3DXBuffer** materials, ID3DXBuffer** effectInstances, DWORD* numMaterials,
                           ID3DXMesh** mesh);
