// D3DX meshes: buffers, flexible-vertex-format sizes, the base mesh interface shared with progressive
// meshes, the plain mesh and its operations (adjacency, welding, validation, cleaning and vertex-cache
// optimisation). Written only against the Direct3D 9 interfaces of platform/d3d9, so a mesh works the same
// on the OpenGL device and on the recording device.
//
// Conventions shared by every operation here:
//  - Indices are 16-bit unless the mesh was made with D3DXMESH_32BIT; face f uses indices 3f..3f+2.
//  - Adjacency is 3 DWORDs per face: entry 3f+e is the face across edge e (from corner e to corner
//    (e+1) % 3) of face f, or UNUSED32 on a border. Two faces are adjacent when they share an edge with
//    opposite directions through coincident vertices.
//  - Remap buffers map new to old: faceRemap[newFace] = old face, vertexRemap[newVertex] = old vertex.
//  - A mesh keeps its vertex, index and attribute data on the CPU; Unlock of a write lock copies the span
//    of elements that changed into the device buffers that DrawSubset draws from.
#pragma once

#include "platform/d3d9/d3d9.h"

class ID3DXMesh;

constexpr DWORD UNUSED32 = 0xFFFFFFFFu;

// ---- Result codes of D3DX ---------------------------------------------------------------------------
constexpr HRESULT D3DXERR_CANNOTMODIFYINDEXBUFFER = MakeResult(0x88760B54u);
constexpr HRESULT D3DXERR_INVALIDMESH = MakeResult(0x88760B55u);
constexpr HRESULT D3DXERR_CANNOTATTRSORT = MakeResult(0x88760B56u);
constexpr HRESULT D3DXERR_INVALIDDATA = MakeResult(0x88760B59u);
constexpr HRESULT D3DXERR_LOADEDMESHHASNODATA = MakeResult(0x88760B5Au);

// ---- Mesh options (D3DXCreateMeshFVF and GetOptions) -------------------------------------------------
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
constexpr DWORD D3DXMESH_POINTS = 0x004;
constexpr DWORD D3DXMESH_RTPATCHES = 0x008;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_VB_WRITEONLY = 0x040;
constexpr DWORD D3DXMESH_VB_DYNAMIC = 0x080;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
constexpr DWORD D3DXMESH_IB_WRITEONLY = 0x400;
constexpr DWORD D3DXMESH_IB_DYNAMIC = 0x800;
constexpr DWORD D3DXMESH_VB_SHARE = 0x1000;
constexpr DWORD D3DXMESH_USEHWONLY = 0x2000;
constexpr DWORD D3DXMESH_NPATCHES = 0x4000;
constexpr DWORD D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000;
constexpr DWORD D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000;
constexpr DWORD D3DXMESH_SYSTEMMEM = D3DXMESH_VB_SYSTEMMEM | D3DXMESH_IB_SYSTEMMEM;
constexpr DWORD D3DXMESH_MANAGED = D3DXMESH_VB_MANAGED | D3DXMESH_IB_MANAGED;
constexpr DWORD D3DXMESH_WRITEONLY = D3DXMESH_VB_WRITEONLY | D3DXMESH_IB_WRITEONLY;
constexpr DWORD D3DXMESH_DYNAMIC = D3DXMESH_VB_DYNAMIC | D3DXMESH_IB_DYNAMIC;
constexpr DWORD D3DXMESH_SOFTWAREPROCESSING = D3DXMESH_VB_SOFTWAREPROCESSING | D3DXMESH_IB_SOFTWAREPROCESSING;

// ---- Optimisation flags (OptimizeInplace) -------------------------------------------------------------
// Each of the reordering flags implies the ones before it: VERTEXCACHE and STRIPREORDER sort by attribute,
// ATTRSORT compacts.
constexpr DWORD D3DXMESHOPT_DEVICEINDEPENDENT = 0x00400000;
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;
constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;

// ---- Simplification options (progressive meshes) -------------------------------------------------------
constexpr DWORD D3DXMESHSIMP_VERTEX = 0x1;
constexpr DWORD D3DXMESHSIMP_FACE = 0x2;

// ---- Cleaning --------------------------------------------------------------------------------------------
enum D3DXCLEANTYPE : DWORD {
  D3DXCLEAN_BACKFACING = 0x1,
  D3DXCLEAN_BOWTIES = 0x2,
  D3DXCLEAN_SKINNING = D3DXCLEAN_BACKFACING,
  D3DXCLEAN_OPTIMIZATION = D3DXCLEAN_BACKFACING,
  D3DXCLEAN_SIMPLIFICATION = D3DXCLEAN_BACKFACING | D3DXCLEAN_BOWTIES,
};

// ---- Welding ---------------------------------------------------------------------------------------------
constexpr DWORD D3DXWELDEPSILONS_WELDALL = 0x1;
constexpr DWORD D3DXWELDEPSILONS_WELDPARTIALMATCHES = 0x2;
constexpr DWORD D3DXWELDEPSILONS_DONOTREMOVEVERTICES = 0x4;
constexpr DWORD D3DXWELDEPSILONS_DONOTSPLIT = 0x8;

// How far apart each vertex component may be for two coincident vertices to be welded: 17 floats.
struct D3DXWELDEPSILONS {
  float Position;
  float BlendWeights;
  float Normal;
  float PSize;
  float Specular;
  float Diffuse;
  float Texcoord[8];
  float Tangent;
  float Binormal;
  float TessFactor;
};

// One subset's faces and the vertices they use, after sorting by attribute.
struct D3DXATTRIBUTERANGE {
  DWORD AttribId;
  DWORD FaceStart;
  DWORD FaceCount;
  DWORD VertexStart;
  DWORD VertexCount;
};

// ---- Buffers ---------------------------------------------------------------------------------------------
class ID3DXBuffer : public IUnknown {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

// A zero-filled buffer of numBytes bytes. E_OUTOFMEMORY when it cannot be had.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);

// Bytes per vertex of a flexible vertex format; 0 for a format without a position.
UINT D3DXGetFVFVertexSize(DWORD fvf);

// ---- Meshes ----------------------------------------------------------------------------------------------
class ID3DXBaseMesh : public IUnknown {
 public:
  // Draws the faces of one attribute id with SetFVF, SetStreamSource, SetIndices and as few
  // DrawIndexedPrimitive calls as the attribute table allows (one per range; runs of the attribute buffer
  // when there is no table). A subset without faces draws nothing and sets nothing.
  virtual HRESULT DrawSubset(DWORD attribId) = 0;
  virtual DWORD GetNumFaces() = 0;
  virtual DWORD GetNumVertices() = 0;
  virtual DWORD GetFVF() = 0;
  virtual DWORD GetNumBytesPerVertex() = 0;
  virtual DWORD GetOptions() = 0;
  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  // The device buffers behind the mesh, with a reference for the caller.
  virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) = 0;
  virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) = 0;
  // Locks the whole buffer (GetNumVertices vertices, 3 * GetNumFaces indices). D3DLOCK_READONLY locks
  // leave the device buffer alone at Unlock.
  virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
  virtual HRESULT UnlockVertexBuffer() = 0;
  virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;
  virtual HRESULT UnlockIndexBuffer() = 0;
  // With table null, writes the entry count to *size. Otherwise copies *size entries at most.
  virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
  // Fills 3 * GetNumFaces DWORDs; vertices within epsilon of each other (in every coordinate) count as
  // coincident.
  virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;
  // A copy of the mesh with the given options and format; components both formats have are copied, the
  // others are zero.
  virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** cloneMesh) = 0;
};

class ID3DXMesh : public ID3DXBaseMesh {
 public:
  // One DWORD attribute id per face. A lock without D3DLOCK_READONLY drops the attribute table, since the
  // ids may no longer match it; DrawSubset then draws runs of the attribute buffer.
  virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
  virtual HRESULT UnlockAttributeBuffer() = 0;
  // Reorders faces (and vertices, unless D3DXMESHOPT_IGNOREVERTS) in place. adjacencyOut (which may equal
  // adjacencyIn) needs adjacencyIn, whose links it carries to the new face numbers. faceRemap, when given, receives
  // GetNumFaces DWORDs; vertexRemap, when given, a buffer of GetNumVertices DWORDs (after the call).
  virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                  ID3DXBuffer** vertexRemap) = 0;
  // Replaces the attribute table; ranges must lie inside the mesh's faces and vertices.
  virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) = 0;
};

// A mesh of numFaces faces and numVertices vertices of the given format, zero-filled, without an attribute
// table. D3DERR_INVALIDCALL for zero counts, a format without a position, or more than 65536 vertices
// without D3DXMESH_32BIT; the device's error when its buffers cannot be made.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh);

// Merges coincident vertices whose components all lie within the epsilons, in place. Coincidence comes
// from adjacencyIn when given (vertices joined through shared edges), else from positions within
// epsilons->Position. Without D3DXWELDEPSILONS_DONOTSPLIT, vertices used by different attribute ids are
// kept apart. epsilons may be null (all 1e-6). adjacencyOut (may equal adjacencyIn) receives the welded
// mesh's adjacency; faceRemap receives GetNumFaces DWORDs; vertexRemap a buffer of the new vertex count.
HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD flags, const D3DXWELDEPSILONS* epsilons, const DWORD* adjacencyIn,
                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap);

// S_OK when the mesh is fit for simplification: indices in range; adjacency in range, never a face's own
// and always returned by the neighbour; no degenerate faces (two corners that are one vertex, one point
// through adjacency, or at one position); no bowtie vertices (one index shared by fans of faces that do not
// meet along an edge through it); and no two faces over the same three points in opposite winding (a
// two-sided sheet). Otherwise D3DXERR_INVALIDMESH, with one line of text per problem in *errorsAndWarnings
// when requested. adjacency is required.
HRESULT D3DXValidMesh(ID3DXMesh* meshIn, const DWORD* adjacency, ID3DXBuffer** errorsAndWarnings);

// A repaired copy of meshIn (with D3DXCLEAN_SIMPLIFICATION one that D3DXValidMesh accepts with the
// adjacency returned): degenerate faces removed; with D3DXCLEAN_BACKFACING, every face winding against the
// first face over the same three points moves to a sheet of its own (vertices it shares with the front are
// copied, and no adjacency joins the sheets); with D3DXCLEAN_BOWTIES, every further fan of a bowtie vertex
// gets its own copy of the vertex. adjacencyIn is required; adjacencyOut (3 * meshIn's GetNumFaces entries
// suffice) receives the cleaned mesh's adjacency. The copy has no attribute table. D3DXERR_INVALIDMESH when
// indices or adjacency are out of range or no face is left.
HRESULT D3DXCleanMesh(D3DXCLEANTYPE cleanType, ID3DXMesh* meshIn, const DWORD* adjacencyIn, ID3DXMesh** meshOut,
                      DWORD* adjacencyOut, ID3DXBuffer** errorsAndWarnings);
