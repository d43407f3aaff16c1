/*
 * Builds one scene in memory, without a file. BuildRichScene appends records to the lists of the
 * reader it is given; it takes meshes from RichMesh and entities from MakeEntity, and RichMesh
 * fills the arrays of two surfaces through FillVertices and FillIndices. Strings and byte blocks
 * are heap copies hung on the records. Flags, counts and sizes are set by hand and have to agree
 * with the data beside them.
 */
#pragma once
// A scene built by code that uses every field the format carries, for round trips and the dump tests.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "scenefile/records.h"
#include "scenefile/scene_reader.h"

namespace scenefile::testing {

inline char* Dup(const char* s) { return DuplicateString(s, std::strlen(s)); }

// A surface with n vertices whose fields follow from seed; layout sizes as given (texture coordinates on).
inline void FillVertices(SceneSurface& s, std::uint16_t n, std::uint32_t vertexFlags,
                         std::initializer_list<std::uint8_t> layout, float seed) {
  s.vertexFlags = vertexFlags;
  s.vertexPrimitive = PrimitiveTriangleList;
  s.texSetCount = static_cast<std::uint8_t>(layout.size());
  // malloc(0) may return null, so an empty layout still asks for one byte.
  s.texSetSizes = static_cast<std::uint8_t*>(std::malloc(layout.size() ? layout.size() : 1));
  std::copy(layout.begin(), layout.end(), s.texSetSizes);
  // The vertices have to exist before texture sets are allocated for them.
  s.AddVertices(n);
  if (vertexFlags & VertexHasTexCoords) s.AllocateVertexTexCoordSets(0, n, s.texSetCount, s.texSetSizes);
  for (std::uint16_t j = 0; j < n; ++j) {
    SceneVertex& v = s.vertices[j];
    const float f = seed + static_cast<float>(j);
    v.position[0] = f;
    v.position[1] = -f;
    v.position[2] = f * 0.5f;
    v.normal[1] = 1;
    v.extra1 = 0x1000u + j;
    v.extra2 = 0x2000u + j;
    v.extra3 = 0x3000u + j;
    v.extra4 = 0x4000u + j;
    // The vertex's own set count bounds the loop, because without VertexHasTexCoords no sets were
    // allocated. A set of size 0 skips the inner loop, so its pointer is not touched. With seed
    // 101, float 0 of set 2 in vertex 0 is 101 / 8 + 20 = 32.625.
    for (std::uint8_t k = 0; k < v.texSetCount; ++k) {
      for (std::uint8_t i = 0; i < s.texSetSizes[k]; ++i) v.texSets[k][i] = f / 8 + static_cast<float>(k * 10 + i);
    }
  }
}

inline void FillIndices(SceneSurface& s, std::uint16_t n, std::uint8_t flags, std::uint32_t scale) {
  s.AddIndices(n);
  s.indexFlags = flags;
  s.indexKind = IndexKindRead;
  // Scale 70001 gives 0, 70001, 140002, the last two too large for 16 bits. The values need not
  // name existing vertices.
  for (std::uint16_t k = 0; k < n; ++k) s.indices[k] = (k * scale) % ((flags & Index16Bit) ? 0x10000u : 0x1000000u);
}

inline SceneMesh* RichMesh(const char* name, float seed) {
  auto* m = new SceneMesh;
  m->name = Dup(name);
  m->flags = MeshHasMatrix | MeshHasBounds | MeshHasExtraValue | MeshHasUserData;
  for (int i = 0; i < 16; ++i) m->matrix[i] = seed + static_cast<float>(i);
  m->boundsMin[0] = -seed;
  m->boundsMax[2] = seed;
  m->extraValue = 77;
  m->userDataSize = 3;
  m->userData = reinterpret_cast<std::uint8_t*>(Dup("usr"));
  m->AddSurfaces(3);

  SceneSurface& a = *m->surfaces[0];
  // Surfaces a and b split the nine optional surface fields between them, so a field tied to the
  // wrong flag shows up as a difference.
  a.flags = SurfaceHasStyleFlags | SurfaceHasDataBlock | SurfaceHasLayerTextures | SurfaceHasLayerMaterials;
  a.styleFlags = 0x11;
  a.dataBlock.kind = 2;
  a.dataBlock.size = 4;
  a.dataBlock.data = reinterpret_cast<std::uint8_t*>(Dup("blok"));
  a.AddLayers(2);
  a.layerTextures[0] = 1;
  a.layerTextures[1] = 0;
  a.layerMaterials[0] = 1;
  a.layerMaterials[1] = 0;
  // One set of two floats is what the format assumes when no layout is stored, so this surface can
  // do without one.
  FillVertices(a, 4, VertexHasPosition | VertexHasNormal | VertexHasTexCoords, {2}, seed);
  FillIndices(a, 6, Index16Bit | PrimitiveTriangleList, 3);

  SceneSurface& b = *m->surfaces[1];
  b.flags =
      SurfaceHasExtraVector | SurfaceHasExtraByte | SurfaceHasLayerExtra1 | SurfaceHasLayerExtra2 | SurfaceHasUserData;
  b.extraVector[1] = 9;
  b.extraByte = 200;
  b.AddLayers(1);
  b.layerExtra1[0] = 5;
  b.layerExtra2[0] = 6;
  b.userDataSize = 2;
  b.userData = reinterpret_cast<std::uint8_t*>(Dup("ud"));
  // 0xFF includes the flag for a stored layout; the empty set in the middle has to keep its place.
  FillVertices(b, 3, 0xFF, {3, 0, 1}, seed + 100);
  FillIndices(b, 3, Index32Bit | PrimitiveTriangleStrip, 70001);

  // The third surface has neither vertices nor indices.
  m->surfaces[2]->flags = 0;
  return m;
}

inline SceneEntity* MakeEntity(const char* name, const char* author, std::uint16_t type, const char* data) {
  auto* e = new SceneEntity;
  // No terminator is copied, so authorLength marks the end of author.
  e->authorLength = static_cast<std::uint8_t>(std::strlen(author));
  std::memcpy(e->author, author, e->authorLength);
  e->type = type;
  e->name = name ? Dup(name) : nullptr;
  e->matrix[13] = 3;
  e->AllocateData(static_cast<std::uint32_t>(std::strlen(data)));
  std::memcpy(e->data, data, e->dataSize);
  return e;
}

// Fills scene's lists: 2 materials, 2 textures, 2 meshes, 2 entities and, with groups, one group that
// holds a mesh, an entity and a nested group.
inline void BuildRichScene(SceneFileReader& scene, bool groups) {
  for (int i = 0; i < 2; ++i) {
    auto* m = new SceneMaterial;
    // The second material covers a null name.
    m->name = i ? nullptr : Dup("hull");
    m->diffuse = {0.1f, 0.2f, 0.3f, 1};
    m->ambient = {0.4f, 0.5f, 0.6f, 1};
    m->emissive = {0, 0, static_cast<float>(i), 0};
    m->specular = {1, 1, 1, 1};
    m->power = 12.5f;
    scene.materials.push_back(m);
  }
  auto* t0 = new SceneTexture;
  t0->kind = TextureKindImageFile;
  t0->name = Dup("textures\\Hull.JPG");
  scene.textures.push_back(t0);
  auto* t1 = new SceneTexture;
  t1->kind = 0;
  t1->extraByte = 4;
  t1->dataSize = 5;
  t1->data = reinterpret_cast<std::uint8_t*>(Dup("bytes"));
  scene.textures.push_back(t1);
  scene.meshes.push_back(RichMesh("ship", 1));
  auto* plain = new SceneMesh;
  scene.meshes.push_back(plain);
  scene.entities.push_back(MakeEntity("sun", "VORTA", 16, "light"));
  scene.entities.push_back(MakeEntity(nullptr, "", 3, ""));
  if (!groups) return;
  auto* g = new SceneGroup;
  g->name = Dup("fleet");
  g->AddChildren(3);
  g->children[0] = RichMesh("escort", 50);
  g->children[1] = MakeEntity("beacon", "ED", 2, "b");
  auto* nested = new SceneGroup;
  nested->AddChildren(1);
  nested->children[0] = RichMesh("drone", 90);
  g->children[2] = nested;
  scene.groups.push_back(g);
}

}  // namespace scenefile::testing
