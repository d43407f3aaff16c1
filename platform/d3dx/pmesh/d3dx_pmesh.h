// D3DX progressive meshes: D3DXGeneratePMesh turns a plain mesh into one sequence of half-edge collapses
// from full detail down to a minimum, and ID3DXPMesh replays it in either direction with SetNumFaces or
// SetNumVertices, at a cost proportional to the change. The vertex buffer never changes; only the index
// range a change rewrote is uploaded to the device.
//
// Layout relied on by callers: the active vertices are always 0 .. GetNumVertices() - 1, and each
// attribute's active faces are a prefix of that attribute's range in the index buffer (attributes in
// increasing id). GetAttributeTable reports those prefixes at the current level.
#pragma once

#include "platform/d3dx/mesh/d3dx_mesh.h"

// How much each vertex component resists simplification. Position and texture coordinates are
// measured relative to the mesh (positions in units of its bounding-box diagonal); Diffuse, Specular,
// Tangent, Binormal and texture sets beyond the first are not used.
struct D3DXATTRIBUTEWEIGHTS {
  float Position;
  float Boundary;
  float Normal;
  float Diffuse;
  float Specular;
  float Texcoord[8];
  float Tangent;
  float Binormal;
};

// The weights used when none are given: Position 1, Boundary 10, Normal 0, Texcoord[0] 0.5.
D3DXATTRIBUTEWEIGHTS D3DXDefaultPMeshWeights();

class ID3DXPMesh : public ID3DXBaseMesh {
 public:
  // Moves to the largest face count not above faces that the sequence offers, clamped to
  // [GetMinFaces, GetMaxFaces]. Allocates nothing.
  virtual HRESULT SetNumFaces(DWORD faces) = 0;
  // The same for vertices: the largest vertex count not above vertices, clamped to the minimum.
  virtual HRESULT SetNumVertices(DWORD vertices) = 0;
  virtual DWORD GetMaxFaces() = 0;
  virtual DWORD GetMinFaces() = 0;
  virtual DWORD GetMaxVertices() = 0;
  virtual DWORD GetMinVertices() = 0;
  // Reorders the faces of the coarsest level (the faces no collapse removes) for the vertex cache, with
  // D3DXMESHOPT_VERTEXCACHE or D3DXMESHOPT_STRIPREORDER; other flags leave the order. faceRemap, when
  // given, receives GetMaxFaces DWORDs: the old position of the face now at each position.
  virtual HRESULT OptimizeBaseLOD(DWORD flags, DWORD* faceRemap) = 0;
};

// Builds the progressive mesh of mesh. adjacency may be null: the collapses find their neighbours from
// positions (vertices with bit-identical positions are one point, so seams stay closed). attributeWeights
// and vertexWeights (one per vertex; 0 pins a vertex) may be null. options is D3DXMESHSIMP_FACE or
// D3DXMESHSIMP_VERTEX, saying whether minValue counts faces or vertices; no collapse goes below it, and
// GetMinFaces reports what the constraints let the sequence reach. The result starts at full detail.
// D3DERR_INVALIDCALL for missing arguments, a mesh without faces or other options;
// D3DXERR_INVALIDMESH when an index is out of range or the faces carry more than 65536 distinct attribute ids; E_OUTOFMEMORY; the device's error for its buffers.
HRESULT D3DXGeneratePMesh(ID3DXMesh* mesh, const DWORD* adjacency, const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                          const float* vertexWeights, DWORD minValue, DWORD options, ID3DXPMesh** pmesh);
