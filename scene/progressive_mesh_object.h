// One mesh of the scene in every form it passes through: build data appended piece by piece (or a .x
// file), a plain D3DX mesh made from it, then the progressive mesh whose face count sets the level of
// detail. The object draws itself subset by subset, with a material table of its own for meshes it
// loaded without an attribute hook.
//
// Calling order for a built mesh: SetVertexFormat, any mix of AppendFaces and AppendVertices (writing
// into VertexData / IndexData when no source was given), BuildMesh, WeldVertices, Optimize,
// GenerateProgressiveMesh, Optimize. For a .x file: SetHook, LoadFromXFile, then the same last four.
// Per frame: SetFaceCount, then DrawSubset per attribute id.
//
// Operations that report an outcome return S_OK, D3DERR_INVALIDCALL when a required mesh or argument is
// missing, E_OUTOFMEMORY when an allocation of the object's own fails, or the failing platform call's
// code. Accessors answer from the most refined form that exists (progressive mesh, plain mesh, build
// data).
#pragma once

#include <memory>

#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "scene/mesh_hook.h"
#include "scene/subset_material.h"

class ProgressiveMeshObject {
 public:
  // Build data grows by this many vertices or faces at a time.
  static constexpr DWORD BuildGrowStep = 100;
  // Weld and adjacency tolerance.
  static constexpr float AdjacencyEpsilon = 0.001f;
  static constexpr DWORD NameLength = 260;

  ProgressiveMeshObject();
  virtual ~ProgressiveMeshObject();
  ProgressiveMeshObject(const ProgressiveMeshObject&) = delete;
  ProgressiveMeshObject& operator=(const ProgressiveMeshObject&) = delete;

  // Refused for a kind other than 0, 1 or 2, and for a function while the material table exists.
  // Clearing a hook (null function) is always allowed.
  bool SetHook(int kind, MeshHookFunction function, void* context);
  // indexSize is 2 or 4.
  void SetVertexFormat(DWORD vertexFormat, DWORD indexSize);
  // Index of the first new vertex or face, or -1 (everything unchanged) when the room cannot be had.
  long AppendVertices(DWORD count, const void* source);
  long AppendFaces(DWORD count, const void* sourceIndices, DWORD attributeId);
  long AppendSubsetMaterials(DWORD count);

  HRESULT BuildMesh(DWORD options, IDirect3DDevice9* device, bool freeBuildData);
  // Paths of NameLength characters or more are refused with D3DERR_INVALIDCALL before anything changes.
  HRESULT LoadFromXFile(const char* path, DWORD options, IDirect3DDevice9* device);
  HRESULT GenerateAdjacency(float epsilon);
  HRESULT WeldVertices(DWORD flags, const D3DXWELDEPSILONS* epsilons);
  HRESULT Optimize(DWORD flags, ID3DXBuffer** faceRemapOut, ID3DXBuffer** vertexRemapOut);
  HRESULT GenerateProgressiveMesh(const D3DXATTRIBUTEWEIGHTS* attributeWeights, const float* vertexWeights,
                                  DWORD minValue, DWORD options, bool releasePlainMesh);
  HRESULT SetFaceCount(DWORD faceCount);

  DWORD VertexCount() const;
  DWORD FaceCount() const;
  DWORD VertexFormat() const;
  DWORD MaxFaces() const;
  DWORD MinFaces() const;
  // With a new reference for the caller, or null.
  IDirect3DDevice9* Device() const;
  const char* Name() const { return name_; }
  BYTE* VertexData() { return vertexData_.get(); }
  BYTE* IndexData() { return indexData_.get(); }
  SubsetMaterial* SubsetMaterials() { return subsetMaterials_.get(); }
  DWORD VertexCapacity() const { return vertexCapacity_; }
  DWORD FaceCapacity() const { return faceCapacity_; }
  DWORD SubsetCount() const { return subsetCount_; }
  // The mesh forms, for callers that read them (no reference is added).
  ID3DXMesh* Mesh() const { return mesh_; }
  ID3DXPMesh* ProgressiveMesh() const { return progressiveMesh_; }
  ID3DXBuffer* Adjacency() const { return adjacency_; }

  void DrawSubset(DWORD attributeId);
  void DrawAllSubsets();
  // Back to empty; the hooks stay.
  void Reset();

 private:
  struct Hook {
    MeshHookFunction function = nullptr;
    void* context = nullptr;
  };
  ID3DXBaseMesh* DrawnMesh() const;
  // Makes the adjacency field describe the plain mesh, unless it already has the plain mesh's size.
  HRESULT PlainMeshAdjacency();
  // Draws one subset of the drawn mesh with the entry's effect, if any; false when Begin failed.
  bool DrawWithEffect(ID3DXBaseMesh* drawn, DWORD id, ID3DXEffect* effect);
  void FreeBuildData();

  ID3DXBuffer* adjacency_ = nullptr;
  Hook hooks_[MeshHookCount];
  ID3DXMesh* mesh_ = nullptr;
  ID3DXPMesh* progressiveMesh_ = nullptr;
  char name_[NameLength] = {};
  std::unique_ptr<SubsetMaterial[]> subsetMaterials_;
  DWORD subsetCount_ = 0;
  DWORD vertexSize_ = 0;
  DWORD vertexFormat_ = 0;
  DWORD indexSize_ = 0;
  DWORD vertexCount_ = 0;
  DWORD faceCount_ = 0;
  DWORD vertexCapacity_ = 0;
  DWORD faceCapacity_ = 0;
  std::unique_ptr<DWORD[]> attributeData_;
  std::unique_ptr<BYTE[]> indexData_;
  std::unique_ptr<BYTE[]> vertexData_;
};
