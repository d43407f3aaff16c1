// Meshes from arbitrary bytes (as a damaged .x file could give them: any positions, NaN included,
// indices past the vertices, any adjacency) through every mesh operation. Besides memory safety it
// checks what callers rely on: a cleaned mesh is valid with the adjacency the clean returned, remaps are
// permutations, and every subset draws within the bounds the recording device checks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3dx/mesh/d3dx_mesh.h"
#include "platform/testing/device/recording_device.h"

namespace {

// Builds one small mesh from the input and takes it through adjacency, validation, cleaning,
// welding and optimizing, drawing its subsets after the steps that must leave it drawable. The
// input is read strictly in order, so a new read shifts the meaning of all bytes behind it; reads
// past the end give 0. The mode byte steers several stages at once: bit 0 index width, bit 1 bad
// indices, bits 2 and 3 clean type, bits 4 to 6 weld inputs. A failed Check aborts, which is how a
// broken rule reaches the fuzzer.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Assembles four bytes, lowest first, and copies the bits, so NaN, infinities and denormals can
  // all come out.
  float Float() {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= std::uint32_t{Byte()} << (8 * i);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Small coordinates most of the time, so coincidence and welding happen; raw floats otherwise.
  float Coordinate() {
    // Byte values below 200 land on eight steps from 0 to 3.5: 13 gives 13 % 8 = 5, so 2.5. Larger
    // ones use up four more bytes for a raw float.
    std::uint8_t b = Byte();
    return b < 200 ? static_cast<float>(b % 8) * 0.5f : Float();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A macro, so that the failing expression's text and line reach the message.
#define Check(condition) CheckAt(condition, #condition, __LINE__)
void CheckAt(bool condition, const char* text, int line) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_mesh_ops.cpp:%d: %s does not hold\n", line, text);
  std::abort();
}

struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};
constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

void DrawEverySubset(RecordingDevice* device, ID3DXMesh* mesh) {
  Check(device->BeginScene() == D3D_OK);
  // Attribute ids are taken modulo 4, so these four subsets cover every face. A subset without
  // faces must return S_OK too.
  for (DWORD id = 0; id < 4; ++id) Check(mesh->DrawSubset(id) == S_OK);
  Check(device->EndScene() == D3D_OK);
  // A Direct3D device holds references to bound buffers; unbinding them lets the final live
  // resource count reach zero.
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
}

// Rejects out-of-range and repeated values but not a short list, so the caller must pass exactly
// count entries for the answer to mean a permutation.
bool IsPermutation(const std::vector<DWORD>& remap, DWORD count) {
  std::vector<bool> seen(count, false);
  for (DWORD v : remap) {
    if (v >= count || seen[v]) return false;
    seen[v] = true;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const DWORD faces = in.Byte() % 48 + 1;
  const DWORD vertices = in.Byte() % 48 + 1;
  const std::uint8_t mode = in.Byte();
  const DWORD options = D3DXMESH_MANAGED | ((mode & 1) ? D3DXMESH_32BIT : 0);

  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  auto* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
  ID3DXMesh* mesh = nullptr;
  Check(D3DXCreateMeshFVF(faces, vertices, options, Fvf, device, &mesh) == S_OK);
  void* p = nullptr;
  mesh->LockVertexBuffer(0, &p);
  auto* v = static_cast<Vertex*>(p);
  for (DWORD i = 0; i < vertices; ++i) {
    v[i] = {in.Coordinate(), in.Coordinate(), in.Coordinate(), 0, 0, in.Coordinate(), in.Coordinate(), 0};
  }
  mesh->UnlockVertexBuffer();
  mesh->LockIndexBuffer(0, &p);
  bool inRange = true;
  for (DWORD i = 0; i < faces * 3; ++i) {
    // Now and then an index one past the vertices.
    UINT index = in.Byte() % (vertices + ((mode & 2) ? 1 : 0));
    // With 10 vertices and mode bit 1 set, indices are taken modulo 11, so 10 can occur, one past
    // the last vertex. One such index clears the flag for the whole mesh.
    inRange = inRange && index < vertices;
    if (options & D3DXMESH_32BIT)
      static_cast<UINT*>(p)[i] = index;
    else
      static_cast<WORD*>(p)[i] = static_cast<WORD>(index);
  }
  mesh->UnlockIndexBuffer();
  DWORD* ids = nullptr;
  mesh->LockAttributeBuffer(0, &ids);
  for (DWORD f = 0; f < faces; ++f) ids[f] = in.Byte() % 4;
  mesh->UnlockAttributeBuffer();
  const float epsilon = static_cast<float>(in.Byte() % 4) * 0.25f;

  std::vector<DWORD> adjacency(faces * 3);
  HRESULT hr = mesh->GenerateAdjacency(epsilon, adjacency.data());
  // Works in both directions: one bad index must make the call fail, and a mesh without any must
  // succeed.
  Check(SUCCEEDED(hr) == inRange);
  // Damaged adjacency, as a file may bring it.
  std::vector<DWORD> raw(faces * 3);
  for (DWORD& a : raw) {
    std::uint8_t b = in.Byte();
    // The modulus is one more than the face count, so with 10 faces the value 10 can appear and
    // name a face that does not exist.
    a = b >= 250 ? UNUSED32 : b % (faces + 1);
  }
  ID3DXBuffer* errors = nullptr;
  // The result is ignored, since both indices and adjacency may be bad here; the call only has to
  // return.
  D3DXValidMesh(mesh, raw.data(), &errors);
  SafeRelease(errors);

  if (inRange) {
    DrawEverySubset(device, mesh);
    hr = D3DXValidMesh(mesh, adjacency.data(), &errors);
    SafeRelease(errors);
    for (const std::vector<DWORD>* source : {&adjacency, &raw}) {
      ID3DXMesh* cleaned = nullptr;
      std::vector<DWORD> cleanedAdjacency(faces * 3);
      hr = D3DXCleanMesh(static_cast<D3DXCLEANTYPE>((mode >> 2) % 4), mesh, source->data(), &cleaned,
                         cleanedAdjacency.data(), nullptr);
      if (SUCCEEDED(hr)) {
        // Full validity is demanded only for simplification; for the other clean types the result
        // only has to draw.
        if (((mode >> 2) % 4) == D3DXCLEAN_SIMPLIFICATION) {
          ID3DXBuffer* problems = nullptr;
          if (D3DXValidMesh(cleaned, cleanedAdjacency.data(), &problems) != S_OK) {
            std::fprintf(stderr, "%s", problems ? static_cast<const char*>(problems->GetBufferPointer()) : "");
            // The negated string literal is false, so this always aborts and prints the text.
            Check(!"a cleaned mesh is valid");
          }
        }
        DrawEverySubset(device, cleaned);
        cleaned->Release();
      }
    }

    D3DXWELDEPSILONS eps;
    for (int i = 0; i < 17; ++i) reinterpret_cast<float*>(&eps)[i] = static_cast<float>(in.Byte() % 3) * 0.3f;
    DWORD weldFlags = in.Byte() % 16;
    std::vector<DWORD> faceRemap(faces);
    ID3DXBuffer* vertexRemap = nullptr;
    // Coincidence from the mesh's own adjacency, from damaged adjacency, or from positions.
    const DWORD* weldAdjacency = (mode & 32) ? adjacency.data() : (mode & 64) ? raw.data() : nullptr;
    // Writes the welded mesh's adjacency back into the same array, which may also be the input.
    // OptimizeInplace below relies on that updated content.
    hr = D3DXWeldVertices(mesh, weldFlags, (mode & 16) ? &eps : nullptr, weldAdjacency, adjacency.data(),
                          faceRemap.data(), &vertexRemap);
    Check(hr == S_OK);
    Check(vertexRemap->GetBufferSize() == mesh->GetNumVertices() * 4);
    vertexRemap->Release();
    DrawEverySubset(device, mesh);

    const DWORD optimizeFlags[] = {D3DXMESHOPT_COMPACT,
                                   D3DXMESHOPT_ATTRSORT,
                                   D3DXMESHOPT_VERTEXCACHE,
                                   D3DXMESHOPT_STRIPREORDER,
                                   D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_DONOTSPLIT,
                                   D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_IGNOREVERTS};
    DWORD flags = optimizeFlags[in.Byte() % 6];
    hr = mesh->OptimizeInplace(flags, adjacency.data(), adjacency.data(), faceRemap.data(), &vertexRemap);
    Check(hr == S_OK);
    Check(IsPermutation(faceRemap, faces));
    const DWORD* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
    // Entries are compared with the vertex count at creation, while the loop runs over the mesh's
    // present count.
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) Check(remap[i] < vertices);
    vertexRemap->Release();
    DrawEverySubset(device, mesh);
  }
  mesh->Release();
  // Must come after the mesh is released and before the device is, as it counts what the device
  // still has alive.
  Check(device->LiveResourceCount() == 0);
  device->Release();
  return 0;
}
