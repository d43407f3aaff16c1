// The plain D3DX mesh: CPU copies of vertices, indices and attribute ids, the device buffers DrawSubset
// draws from, and the attribute table. The free operations of d3dx_mesh.h (weld, optimise, clean) reach
// the contents through MeshObject, which is what D3DXCreateMeshFVF makes.
#pragma once

#include <vector>

#include "platform/d3dx/mesh/adjacency.h"
#include "platform/d3dx/mesh/d3dx_mesh.h"

class MeshObject : public RefCounted<ID3DXMesh> {
 public:
  // The mesh behind an ID3DXMesh made here, or null for any other implementation.
  static MeshObject* From(ID3DXMesh* mesh);
  // Made by D3DXCreateMeshFVF; device buffers are created by Init.
  MeshObject(IDirect3DDevice9* device, DWORD options, DWORD fvf, UINT stride);
  HRESULT Init(DWORD numFaces, DWORD numVertices);

  // ---- ID3DXBaseMesh ----
  HRESULT DrawSubset(DWORD attribId) override;
  DWORD GetNumFaces() override { return numFaces_; }
  DWORD GetNumVertices() override { return numVertices_; }
  DWORD GetFVF() override { return fvf_; }
  DWORD GetNumBytesPerVertex() override { return stride_; }
  DWORD GetOptions() override { return options_; }
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) override;
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) override;
  HRESULT LockVertexBuffer(DWORD flags, void** data) override;
  HRESULT UnlockVertexBuffer() override;
  HRESULT LockIndexBuffer(DWORD flags, void** data) override;
  HRESULT UnlockIndexBuffer() override;
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override;
  HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;
  HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) override;

  // ---- ID3DXMesh ----
  HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
  HRESULT UnlockAttributeBuffer() override;
  HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                          ID3DXBuffer** vertexRemap) override;
  HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) override;

  // ---- Contents for the mesh operations ----
  bool Uses32BitIndices() const { return (options_ & D3DXMESH_32BIT) != 0; }
  bool IsLocked() const { return vertexLocks_ + indexLocks_ + attributeLocks_ > 0; }
  // All indices widened to 32 bits.
  std::vector<UINT> Indices32() const;
  // False when some index is not below GetNumVertices.
  bool IndicesInRange() const;
  const std::vector<BYTE>& Vertices() const { return vertices_; }
  const std::vector<DWORD>& Attributes() const { return attributes_; }
  const std::vector<D3DXATTRIBUTERANGE>& AttributeTable() const { return table_; }
  MeshView View(const std::vector<UINT>& indices32) const;
  // Replaces every content at once (vertex bytes for vertexCount vertices, 3 indices per face) and
  // uploads it; the device buffers grow when needed. Nothing changes on failure.
  HRESULT Replace(std::vector<BYTE> vertices, DWORD vertexCount, const std::vector<UINT>& indices,
                  std::vector<DWORD> attributes, std::vector<D3DXATTRIBUTERANGE> table);

  // The adjacency GenerateAdjacency last made, at its epsilon, with the point representatives it came
  // from. The preparation of a progressive mesh asks for adjacency again after weld and after the
  // vertex-cache order; both can tell when what they did leaves it as it was (see D3DXWeldVertices and
  // OptimizeInplace), and then asking costs a copy. Any other change of positions or indices forgets it.
  struct KnownAdjacency {
    float epsilon = 0.0f;
    std::vector<UINT> reps;       // one per vertex
    std::vector<DWORD> adjacency;  // 3 per face
    // The same for the vertices and faces in any order (PointRepsFromPositions and
    // AdjacencyFromPointReps both said so), so a reordering only renumbers it.
    bool orderFree = false;
    bool Empty() const { return adjacency.empty(); }
  };
  // Hands the kept adjacency over (empty when there is none) and keeps none.
  KnownAdjacency TakeKnownAdjacency() { return std::move(known_); }
  // Keeps known as the adjacency of the current contents; the caller has shown that it is.
  void KeepKnownAdjacency(KnownAdjacency known) { known_ = std::move(known); }

 private:
  ~MeshObject() override;

  struct DrawRange {
    DWORD attribId, faceStart, faceCount, vertexStart, vertexCount;
  };
  HRESULT UploadVertices();
  HRESULT UploadIndices();
  // Sends the elements of current that differ from before (the contents at the first write lock); all of
  // them when before is not a whole copy.
  template <class Buffer>
  static HRESULT UploadChanged(Buffer* buffer, const std::vector<BYTE>& current, const std::vector<BYTE>& before,
                               UINT elementSize);
  void RebuildDrawRanges();

  IDirect3DDevice9* device_;
  DWORD options_;
  DWORD fvf_;
  UINT stride_;
  DWORD numFaces_ = 0;
  DWORD numVertices_ = 0;
  std::vector<BYTE> vertices_;
  std::vector<BYTE> indices_;  // 2 or 4 bytes per index
  std::vector<DWORD> attributes_;
  std::vector<D3DXATTRIBUTERANGE> table_;
  IDirect3DVertexBuffer9* vertexBuffer_ = nullptr;
  IDirect3DIndexBuffer9* indexBuffer_ = nullptr;
  UINT vertexLocks_ = 0, indexLocks_ = 0, attributeLocks_ = 0;
  bool vertexWrite_ = false, indexWrite_ = false;
  // Contents when the outermost write lock began, so Unlock can find what changed; freed at Unlock, since
  // meshes are written while loading and a lasting copy would double every mesh's memory.
  std::vector<BYTE> verticesBefore_, indicesBefore_;
  // What DrawSubset draws, rebuilt only after the table, indices or attributes changed.
  std::vector<DrawRange> drawRanges_;
  bool drawRangesValid_ = false;
  KnownAdjacency known_;
};
