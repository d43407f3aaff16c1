/*
 * Builds small models in memory, writes them as .x files and loads them with D3DXLoadMeshFromXA on
 * a test device, then compares the mesh and its side buffers with values derived from the model.
 * QuadFile supplies the model shared by several tests, Load fills a Loaded that owns the returned
 * interfaces, and Corners copies out vertices and indices so that checks can go by face corner
 * instead of by vertex order. The remaining tests cover merged frames, path spelling, failures,
 * omitted outputs, 32-bit indices and vertex colours.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "x_writer.h"
#include "xfile_test_support.h"

namespace {

// A quad of two faces with a material each, inside a scaled frame inside a translated one.
XTestFile QuadFile() {
  XTestFile file;
  // The values after the name are diffuse colour, power, specular, emissive and texture name. They
  // differ between the two materials, so a swapped field or a swapped material shows up in the
  // checks.
  file.materials = {{"Red", {1, 0, 0, 1}, 20, {0.5f, 0.5f, 0.5f}, {0.25f, 0, 0}, "Textures\\Rock.bmp"},
                    {"Green", {0, 1, 0, 0.5f}, 5, {0, 0, 0}, {0, 0, 0}, ""}};
  XTestMesh quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Both faces use corners 0 and 2, so they share the diagonal; the adjacency and the joined
  // vertex count depend on this.
  quad.faces = {{0, 1, 2}, {0, 2, 3}};
  quad.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  quad.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  quad.faceMaterials = {0, 1};
  // The scale sits in the child and the translation in the parent, so the order of combining them
  // matters: x = 1 becomes 1 * 2 + 10 = 12, whereas translating first would give 22.
  XTestFrame child{"Child", ScaleMatrix(2), {quad}, {}};
  file.root = XTestFrame{"Root", Translation(10, 0, 0), {}, {child}};
  return file;
}

// Mirrors the 32-byte layout of position, normal and one texture coordinate pair (12 + 12 + 8). It
// fits meshes with exactly that FVF; the vertex colour test needs a struct of its own.
struct Vertex {
  float position[3];
  float normal[3];
  float uv[2];
};

// Owns what one load returns and releases it on leaving scope, even when an ASSERT ends the test
// early. It is handed around by pointer, since a copy would release the same interfaces twice. Use
// a new one per load: Load overwrites the pointers without releasing earlier ones.
struct Loaded {
  HRESULT hr = E_FAIL;
  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  ID3DXBuffer* effects = nullptr;
  DWORD count = 0;
  ~Loaded() {
    SafeRelease(mesh);
    SafeRelease(adjacency);
    SafeRelease(materials);
    SafeRelease(effects);
  }
};

// Asks for all the optional outputs, so one call lets a test check every result together.
void Load(const std::string& path, IDirect3DDevice9* device, Loaded* out) {
  out->hr = D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_MANAGED, device, &out->adjacency, &out->materials,
                               &out->effects, &out->count, &out->mesh);
}

// Returns a copy of the vertices and fills indices with three entries per face, so corner k of
// face f is vertices[indices[f * 3 + k]]. It reads 16-bit indices and 32-byte vertices, so it must
// not be used on a mesh with D3DXMESH_32BIT or with vertex colours.
std::vector<Vertex> Corners(ID3DXMesh* mesh, std::vector<uint32_t>* indices) {
  std::vector<Vertex> vertices(mesh->GetNumVertices());
  void* data = nullptr;
  EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
  std::memcpy(vertices.data(), data, vertices.size() * sizeof(Vertex));
  mesh->UnlockVertexBuffer();
  EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), S_OK);
  indices->resize(mesh->GetNumFaces() * 3);
  for (size_t i = 0; i < indices->size(); ++i) (*indices)[i] = static_cast<uint16_t*>(data)[i];
  mesh->UnlockIndexBuffer();
  return vertices;
}

}  // namespace

// The same model goes through text, binary and both compressed forms and must give identical
// results, so a difference points at the decoding of one encoding.
TEST(LoadMeshFromX, EveryEncodingGivesTheKnownMeshAndMaterials) {
  TempDir dir;
  IDirect3DDevice9* device = NewTestDevice();
  const std::pair<XEncoding, const char*> encodings[] = {{XEncoding::Text, "text.x"},
                                                         {XEncoding::Binary, "binary.x"},
                                                         {XEncoding::CompressedText, "tzip.x"},
                                                         {XEncoding::CompressedBinary, "bzip.x"}};
  for (const auto& [encoding, name] : encodings) {
    SCOPED_TRACE(name);
    Loaded loaded;
    Load(dir.Write(name, WriteXFile(QuadFile(), encoding)), device, &loaded);
    ASSERT_EQ(loaded.hr, S_OK);
    ID3DXMesh* mesh = loaded.mesh;
    EXPECT_EQ(mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    ASSERT_EQ(mesh->GetNumFaces(), 2u);
    ASSERT_EQ(mesh->GetNumVertices(), 4u);  // the parser's three vertices per face are joined again

    // Frame transforms: the child's scale, then the parent's translation (row vectors).
    std::vector<uint32_t> indices;
    std::vector<Vertex> vertices = Corners(mesh, &indices);
    // The columns are x, y, z, u, v. The quad's corner (1, 1, 0) is scaled to (2, 2, 0) and moved
    // to (12, 2, 0), with its texture coordinates (1, 1) unchanged.
    const float expectedCorners[2][3][5] = {{{10, 0, 0, 0, 0}, {12, 0, 0, 1, 0}, {12, 2, 0, 1, 1}},
                                            {{10, 0, 0, 0, 0}, {12, 2, 0, 1, 1}, {10, 2, 0, 0, 1}}};
    for (int f = 0; f < 2; ++f) {
      for (int k = 0; k < 3; ++k) {  // the file's winding is kept
        const Vertex& v = vertices[indices[f * 3 + k]];
        EXPECT_FLOAT_EQ(v.position[0], expectedCorners[f][k][0]) << f << "," << k;
        EXPECT_FLOAT_EQ(v.position[1], expectedCorners[f][k][1]) << f << "," << k;
        EXPECT_FLOAT_EQ(v.position[2], expectedCorners[f][k][2]) << f << "," << k;
        EXPECT_FLOAT_EQ(v.uv[0], expectedCorners[f][k][3]) << f << "," << k;
        EXPECT_FLOAT_EQ(v.uv[1], expectedCorners[f][k][4]) << f << "," << k;
        EXPECT_NEAR(v.normal[2], -1.0f, 1e-6f);  // unit length after the scale
      }
    }
    DWORD* attributes = nullptr;
    // The attribute buffer holds one DWORD per face, here the index of the face's material.
    ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), S_OK);
    EXPECT_EQ(attributes[0], 0u);
    EXPECT_EQ(attributes[1], 1u);
    mesh->UnlockAttributeBuffer();

    // The shared diagonal runs from corner 2 to 0 of face 0 and from corner 0 to 2 of face 1.
    const DWORD* adjacency = static_cast<const DWORD*>(loaded.adjacency->GetBufferPointer());
    // There are three entries per face, for the edges 0-1, 1-2 and 2-0. The diagonal is the third
    // edge of face 0, so entry 2 names face 1, and the first edge of face 1, so entry 3 names face
    // 0. UNUSED32 marks a border edge.
    const DWORD expectedAdjacency[6] = {UNUSED32, UNUSED32, 1, 0, UNUSED32, UNUSED32};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(adjacency[i], expectedAdjacency[i]) << i;

    ASSERT_EQ(loaded.count, 2u);
    const auto* materials = static_cast<const D3DXMATERIAL*>(loaded.materials->GetBufferPointer());
    const D3DMATERIAL9& red = materials[0].MatD3D;
    EXPECT_EQ(red.Diffuse.r, 1.0f);
    EXPECT_EQ(red.Diffuse.a, 1.0f);
    EXPECT_EQ(red.Power, 20.0f);
    EXPECT_EQ(red.Specular.g, 0.5f);
    EXPECT_EQ(red.Emissive.r, 0.25f);
    // A material in an .x file has no ambient colour, so zero is expected.
    EXPECT_EQ(red.Ambient.r, 0.0f);
    ASSERT_NE(materials[0].pTextureFilename, nullptr);
    // The name comes back as written, backslash included; finding the file is left to whoever
    // loads the texture.
    EXPECT_STREQ(materials[0].pTextureFilename, "Textures\\Rock.bmp");
    EXPECT_EQ(materials[1].MatD3D.Diffuse.g, 1.0f);
    EXPECT_EQ(materials[1].MatD3D.Diffuse.a, 0.5f);
    EXPECT_EQ(materials[1].MatD3D.Power, 5.0f);
    EXPECT_EQ(materials[1].pTextureFilename, nullptr);
    const auto* effects = static_cast<const D3DXEFFECTINSTANCE*>(loaded.effects->GetBufferPointer());
    // Effect instances run parallel to the materials. The file names no effects, so both entries
    // must be empty.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(effects[i].pEffectFilename, nullptr);
      EXPECT_EQ(effects[i].NumDefaults, 0u);
      EXPECT_EQ(effects[i].pDefaults, nullptr);
    }
  }
  device->Release();
}

// Two frames with a triangle each must merge into one mesh, with each triangle keeping its own
// frame's position and its own material.
TEST(LoadMeshFromX, MeshesOfSeveralFramesBecomeOneMesh) {
  XTestFile file;
  file.materials = {{"A", {1, 1, 1, 1}, 0, {0, 0, 0}, {0, 0, 0}, "a.png"},
                    {"B", {0, 0, 1, 1}, 0, {0, 0, 0}, {0, 0, 0}, "b.png"}};
  XTestMesh triangle;
  triangle.positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  triangle.faces = {{0, 1, 2}};
  triangle.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  XTestMesh left = triangle, right = triangle;
  // The first triangle takes the second material and the other way round, so numbering materials
  // by order of appearance would be noticed.
  left.faceMaterials = {1};
  right.faceMaterials = {0};
  file.root = XTestFrame{"Root", Translation(0, 0, 0), {}, {}};
  file.root.children.push_back(XTestFrame{"Left", Translation(-5, 0, 0), {left}, {}});
  file.root.children.push_back(XTestFrame{"Right", Translation(5, 0, 0), {right}, {}});
  TempDir dir;
  IDirect3DDevice9* device = NewTestDevice();
  Loaded loaded;
  Load(dir.Write("two.x", WriteXFile(file, XEncoding::Text)), device, &loaded);
  ASSERT_EQ(loaded.hr, S_OK);
  ASSERT_EQ(loaded.mesh->GetNumFaces(), 2u);
  // The triangles end up 10 units apart and share no position, so none of the 6 vertices may be
  // joined.
  EXPECT_EQ(loaded.mesh->GetNumVertices(), 6u);
  // No texture coordinates in the file: (0, 0) everywhere.
  std::vector<uint32_t> indices;
  std::vector<Vertex> vertices = Corners(loaded.mesh, &indices);
  DWORD* attributes = nullptr;
  ASSERT_EQ(loaded.mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), S_OK);
  for (int f = 0; f < 2; ++f) {
    // A triangle's first corner is at its frame's origin, so x is exactly -5 or 5. Its sign tells
    // which triangle the face is, without relying on the order of the faces.
    float x = vertices[indices[f * 3]].position[0];
    EXPECT_EQ(attributes[f], x < 0 ? 1u : 0u) << "face " << f << " at x " << x;
    EXPECT_EQ(std::abs(x), 5.0f);
  }
  loaded.mesh->UnlockAttributeBuffer();
  for (const Vertex& v : vertices) EXPECT_EQ(v.uv[0] + v.uv[1], 0.0f);
  EXPECT_EQ(loaded.count, 2u);
  device->Release();
}

TEST(LoadMeshFromX, WindowsWrittenPathsAreResolved) {
  TempDir dir;
  dir.Write("Models/Ship.X", WriteXFile(QuadFile(), XEncoding::Text));
  IDirect3DDevice9* device = NewTestDevice();
  // One name has backslashes and lower case, the other slashes and an upper-case folder; the file
  // on disk is Models/Ship.X, so neither matches it letter for letter.
  for (const std::string& name : {dir.path + "\\models\\ship.x", dir.path + "/MODELS/SHIP.x"}) {
    Loaded loaded;
    Load(name, device, &loaded);
    EXPECT_EQ(loaded.hr, S_OK) << name;
  }
  device->Release();
}

TEST(LoadMeshFromX, FailuresReturnNegativeCodesAndNoOutputs) {
  TempDir dir;
  std::string text = "this is not a mesh\n";
  std::string notX = dir.Write("notx.x", std::vector<uint8_t>(text.begin(), text.end()));
  std::string empty = dir.Write("empty.x", {});
  std::vector<uint8_t> quad = WriteXFile(QuadFile(), XEncoding::Binary);
  // Half of a binary file still has its full header, so the failure has to come from the data that
  // breaks off after it.
  std::string cut = dir.Write("cut.x", std::vector<uint8_t>(quad.begin(), quad.begin() + quad.size() / 2));
  // This file has a proper header and a well-formed frame but nothing to build a mesh from, which
  // still counts as bad data.
  std::string noMesh = dir.Write("nomesh.x", [] {
    std::string s = "xof 0303txt 0032\nFrame Empty {\n}\n";
    return std::vector<uint8_t>(s.begin(), s.end());
  }());
  IDirect3DDevice9* device = NewTestDevice();
  struct Case {
    std::string path;
    HRESULT expected;
  } cases[] = {{dir.path + "/missing.x", D3DERR_NOTFOUND}, {dir.path, D3DXERR_INVALIDDATA},
               {notX, D3DXERR_INVALIDDATA},               {empty, D3DXERR_INVALIDDATA},
               {cut, D3DXERR_INVALIDDATA},                {noMesh, D3DXERR_INVALIDDATA}};
  for (const Case& c : cases) {
    Loaded loaded;
    // The count starts at 99, so reading 0 afterwards proves that the failing call wrote it. The
    // interface pointers start null and must still be null.
    loaded.count = 99;
    Load(c.path, device, &loaded);
    EXPECT_EQ(loaded.hr, c.expected) << c.path;
    EXPECT_EQ(loaded.mesh, nullptr);
    EXPECT_EQ(loaded.adjacency, nullptr);
    EXPECT_EQ(loaded.materials, nullptr);
    EXPECT_EQ(loaded.effects, nullptr);
    EXPECT_EQ(loaded.count, 0u);
  }
  ID3DXMesh* mesh = nullptr;
  // These three calls lack the name, the device and the mesh output in turn. For the last two the
  // file exists but is not a mesh, so getting INVALIDCALL instead of INVALIDDATA shows that
  // arguments are checked before the contents.
  EXPECT_EQ(D3DXLoadMeshFromXA(nullptr, 0, device, nullptr, nullptr, nullptr, nullptr, &mesh), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXLoadMeshFromXA(notX.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, &mesh), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXLoadMeshFromXA(notX.c_str(), 0, device, nullptr, nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  // Must run before the device is released. The cast relies on NewTestDevice returning a
  // RecordingDevice.
  EXPECT_EQ(static_cast<RecordingDevice*>(device)->LiveResourceCount(), 0u);
  device->Release();
}

TEST(LoadMeshFromX, OptionalOutputsMayBeLeftOut) {
  TempDir dir;
  std::string path = dir.Write("quad.x", WriteXFile(QuadFile(), XEncoding::Text));
  IDirect3DDevice9* device = NewTestDevice();
  ID3DXMesh* mesh = nullptr;
  // The four null arguments are adjacency, materials, effects and material count; the mesh itself
  // is required.
  ASSERT_EQ(D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_MANAGED, device, nullptr, nullptr, nullptr, nullptr, &mesh), S_OK);
  EXPECT_EQ(mesh->GetNumFaces(), 2u);
  mesh->Release();
  // With the mesh released the count must be 0, so no device resource made during the load
  // outlives it.
  EXPECT_EQ(static_cast<RecordingDevice*>(device)->LiveResourceCount(), 0u);
  device->Release();
}

TEST(LoadMeshFromX, MoreThan65535VerticesGet32BitIndices) {
  // A grid of 300 x 240 distinct vertices.
  XTestMesh grid;
  // 300 * 240 is 72000 vertices, more than 16-bit indices can address.
  const uint32_t columns = 300, rows = 240;
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < columns; ++x) grid.positions.push_back({float(x), float(y), 0});
  for (uint32_t y = 0; y + 1 < rows; ++y) {
    for (uint32_t x = 0; x + 1 < columns; ++x) {
      // v is the cell's first vertex and v + columns the one in the next row. The last cell has v
      // = 238 * 300 + 298 = 71698, so its far corner is 71698 + 301 = 71999, the last vertex of
      // the grid.
      uint32_t v = y * columns + x;
      grid.faces.push_back({v, v + columns, v + 1});
      grid.faces.push_back({v + 1, v + columns, v + columns + 1});
    }
  }
  XTestFile file;
  file.root = XTestFrame{"Root", Translation(0, 0, 0), {grid}, {}};
  TempDir dir;
  IDirect3DDevice9* device = NewTestDevice();
  ID3DXMesh* mesh = nullptr;
  DWORD count = 0;
  std::string path = dir.Write("grid.x", WriteXFile(file, XEncoding::Binary));
  ASSERT_EQ(D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_MANAGED, device, nullptr, nullptr, nullptr, &count, &mesh), S_OK);
  EXPECT_EQ(mesh->GetNumVertices(), columns * rows);
  EXPECT_EQ(mesh->GetNumFaces(), grid.faces.size());
  // The caller asked for a managed mesh alone; the loader has to add the 32-bit option by itself.
  EXPECT_TRUE(mesh->GetOptions() & D3DXMESH_32BIT);
  EXPECT_EQ(count, 1u);  // no material list: one material stands in
  // The last face's corners are the grid's last vertices, beyond what 16 bits can index.
  void* data = nullptr;
  ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), S_OK);
  // Reading DWORDs is right because the option was checked above; Corners would split each index
  // into two.
  const DWORD* indices = static_cast<const DWORD*>(data);
  DWORD largest = 0;
  for (size_t i = 0; i < grid.faces.size() * 3; ++i) largest = std::max(largest, indices[i]);
  EXPECT_EQ(largest, columns * rows - 1);
  mesh->UnlockIndexBuffer();
  mesh->Release();
  device->Release();
}

TEST(LoadMeshFromX, VertexColorsAddTheDiffuseComponent) {
  XTestFile file = QuadFile();
  // Colours are given per position as red, green, blue, alpha. The half alpha of the last one, 0.5
  // * 255 = 127.5, is expected to round up to 0x80.
  file.root.children[0].meshes[0].colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  TempDir dir;
  IDirect3DDevice9* device = NewTestDevice();
  Loaded loaded;
  Load(dir.Write("colors.x", WriteXFile(file, XEncoding::Text)), device, &loaded);
  ASSERT_EQ(loaded.hr, S_OK);
  ASSERT_EQ(loaded.mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ASSERT_EQ(loaded.mesh->GetNumBytesPerVertex(), 36u);
  // The FVF fixes the order: the diffuse DWORD sits between normal and texture coordinates, giving
  // 12 + 12 + 4 + 8 = 36 bytes.
  struct ColoredVertex {
    float position[3];
    float normal[3];
    DWORD diffuse;
    float uv[2];
  };
  void* data = nullptr;
  ASSERT_EQ(loaded.mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), S_OK);
  const auto* vertices = static_cast<const ColoredVertex*>(data);
  // Each corner keeps its colour, as 0xAARRGGBB, next to its texture coordinate.
  struct Expected {
    float x, y, u;
    DWORD color;
  } expected[] = {{10, 0, 0, 0xffff0000u}, {12, 0, 1, 0xff00ff00u}, {12, 2, 1, 0xff0000ffu}, {10, 2, 0, 0x80ffffffu}};
  // Vertices are looked up by position, since their order is not part of the contract being
  // tested. Exact comparison works because 10, 12, 2 and 0 are exact as floats, and found keeps a
  // missing corner from passing unnoticed.
  for (const Expected& e : expected) {
    bool found = false;
    for (DWORD v = 0; v < loaded.mesh->GetNumVertices(); ++v) {
      if (vertices[v].position[0] == e.x && vertices[v].position[1] == e.y) {
        found = true;
        EXPECT_EQ(vertices[v].diffuse, e.color) << e.x << "," << e.y;
        EXPECT_EQ(vertices[v].uv[0], e.u) << e.x << "," << e.y;
      }
    }
    EXPECT_TRUE(found) << e.x << "," << e.y;
  }
  loaded.mesh->UnlockVertexBuffer();
  device->Release();
}
