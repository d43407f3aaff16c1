// The ID3DXPMesh that D3DXGeneratePMesh makes: the replay of pm_replay.h over CPU copies of the vertex
// and index data, and the device buffers DrawSubset draws from.
#pragma once

#include <vector>

#include "platform/d3dx/pmesh/d3dx_pmesh.h"
#include "platform/d3dx/pmesh/pm_replay.h"

class PMeshObject : public RefCounted<ID3DXPMesh> {
 public:
  PMeshObject(IDirect3DDevice9* device, DWORD options, DWORD fvf, UINT stride);
  // Takes the ordered contents and makes the device buffers.
  // The object's own copies of the buffers, filled whole before they are read.
  using Bytes = mesh_memory::UnsetVector<BYTE>;
  HRESULT Init(pm::Replay replay, Bytes vertices, const std::vector<uint32_t>& indices);

  // ---- ID3DXBaseMesh ----
  HRESULT DrawSubset(DWORD attribId) override;
  DWORD GetNumFaces() override { return replay_.NumFaces(); }
  DWORD GetNumVertices() override { return replay_.NumVertices(); }
  DWORD GetFVF() override { return fvf_; }
  DWORD GetNumBytesPerVertex() override { return stride_; }
  DWORD GetOptions() override { return options_; }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) override;
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) override;
  // The whole buffers (GetMaxVertices vertices, 3 * GetMaxFaces indices). A lock without
  // D3DLOCK_READONLY uploads the whole buffer at Unlock; indices written by the caller are replaced
  // where the next level change rewrites them.
  HRESULT LockVertexBuffer(DWORD flags, void** data) override;
  HRESULT UnlockVertexBuffer() override;
  HRESULT LockIndexBuffer(DWORD flags, void** data) override;
  HRESULT UnlockIndexBuffer() override;
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override;
  // Adjacency of the active faces, numbered in attribute order (the faces of GetAttributeTable's ranges,
  // one range after the other): 3 * GetNumFaces DWORDs.
  HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;
  // A plain mesh of the current level: its active faces in attribute order, all GetNumVertices vertices.
  HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) override;

  // ---- ID3DXPMesh ----
  HRESULT SetNumFaces(DWORD faces) override;
  HRESULT SetNumVertices(DWORD vertices) override;
  DWORD GetMaxFaces() override { return replay_.MaxFaces(); }
  DWORD GetMinFaces() override { return replay_.MinFaces(); }
  DWORD GetMaxVertices() override { return replay_.MaxVertices(); }
  DWORD GetMinVertices() override { return replay_.MinVertices(); }
  HRESULT OptimizeBaseLOD(DWORD flags, DWORD* faceRemap) override;

  const pm::Replay& Replay() const { return replay_; }

 private:
  ~PMeshObject() override;
  bool Uses32BitIndices() const { return (options_ & D3DXMESH_32BIT) != 0; }
  UINT IndexSize() const { return Uses32BitIndices() ? 4 : 2; }
  HRESULT Upload(IDirect3DResource9* buffer, bool isIndex, const Bytes& data, UINT first, UINT bytes);
  HRESULT UploadDirty(const pm::DirtyRange& dirty);
  // The active faces in attribute order, 32-bit.
  std::vector<UINT> ActiveIndices() const;

  IDirect3DDevice9* device_;
  DWORD options_, fvf_;
  UINT stride_;
  pm::Replay replay_;
  Bytes vertices_;
  Bytes indices_;
  IDirect3DVertexBuffer9* vertexBuffer_ = nullptr;
  IDirect3DIndexBuffer9* indexBuffer_ = nullptr;
  int vertexLocks_ = 0, indexLocks_ = 0;
  bool vertexWritten_ = false, indexWritten_ = false;
};
