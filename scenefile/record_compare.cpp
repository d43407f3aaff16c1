/*
 * Compares two records of the same type field by field and reports the first mismatch as a path
 * followed by the two values or a short reason. CompareScenes passes its lists to CompareLists,
 * which pairs the elements and calls the compare function for their type; the functions call one
 * another down to the surfaces, each lengthening the path in where. The flags and counts of a
 * steer the tests and loops for both sides. A flag word or count therefore has to be found equal
 * before the data it governs is read, or a loop could run past the end of b's array.
 */
#include "scenefile/record_compare.h"

#include <cstring>
#include <sstream>

#include "scenefile/format.h"
#include "scenefile/scene_reader.h"

namespace scenefile {

namespace {

// Builds the path of a member: At("mesh", "flags") gives "mesh.flags", and the overload with an
// index turns "surfaces" and 2 into "mesh.surfaces[2]".
std::string At(const std::string& where, const char* field) { return where + "." + field; }
std::string At(const std::string& where, const char* field, std::size_t i) {
  return where + "." + field + "[" + std::to_string(i) + "]";
}

// Floats compare by bits, so NaNs written to a file compare equal when read back.
bool SameFloats(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }
bool SameColor(const SceneColor& a, const SceneColor& b) {
  const float x[4] = {a.r, a.g, a.b, a.a};
  const float y[4] = {b.r, b.g, b.b, b.a};
  return SameFloats(x, y, 4);
}

template <typename T>
std::string Differs(const std::string& where, const T& a, const T& b) {
  std::ostringstream s;
  // Unary plus promotes 8-bit integers to int, so a byte of 65 is printed as 65 and not as the
  // character A.
  s << where << ": " << +a << " != " << +b;
  return s.str();
}

// A null string and an empty one count as equal, since both become "" before strcmp.
std::string CompareStrings(const std::string& where, const char* a, const char* b) {
  const char* x = a ? a : "";
  const char* y = b ? b : "";
  if (std::strcmp(x, y) == 0) return {};
  return where + ": \"" + x + "\" != \"" + y + "\"";
}

// One length serves both buffers, so callers compare the two sizes first. The test for n == 0
// comes before memcmp because an absent buffer is a null pointer.
std::string CompareBytes(const std::string& where, const void* a, const void* b, std::size_t n) {
  if (n == 0 || std::memcmp(a, b, n) == 0) return {};
  return where + ": bytes differ";
}

// The two LOD_SAME macros return from the enclosing function and use its a, b and where by name.
// The field text also becomes the path: LOD_SAME(dataBlock.size) reports where.dataBlock.size.
#define LOD_SAME(field) \
  if (a.field != b.field) return Differs(At(where, #field), a.field, b.field)
#define LOD_SAME_FLOATS(field, n) \
  if (!SameFloats(a.field, b.field, n)) return At(where, #field) + ": values differ"
#define LOD_CHECK(expr) \
  if (std::string d = (expr); !d.empty()) return d

}  // namespace

std::string CompareSurfaces(const SceneSurface& a, const SceneSurface& b, const std::string& where) {
  // Once the flag words are known to be equal, a.flags can stand for both sides in the tests
  // below.
  LOD_SAME(flags);
  if (a.flags & SurfaceHasExtraVector) LOD_SAME_FLOATS(extraVector, 3);
  if (a.flags & SurfaceHasExtraByte) LOD_SAME(extraByte);
  if (a.flags & SurfaceHasStyleFlags) LOD_SAME(styleFlags);
  if (a.flags & SurfaceHasDataBlock) {
    LOD_SAME(dataBlock.kind);
    LOD_SAME(dataBlock.size);
    LOD_CHECK(CompareBytes(At(where, "dataBlock.data"), a.dataBlock.data, b.dataBlock.data, a.dataBlock.size));
  }
  if (a.flags & SurfaceLayerFlags) {
    LOD_SAME(layerCount);
    // The four arrays share layerCount, so one table and one loop serve them. An array whose flag
    // is clear is skipped, even if its contents differ.
    const struct {
      std::uint32_t flag;
      const char* name;
      const std::uint16_t* x;
      const std::uint16_t* y;
    } arrays[] = {{SurfaceHasLayerTextures, "layerTextures", a.layerTextures, b.layerTextures},
                  {SurfaceHasLayerMaterials, "layerMaterials", a.layerMaterials, b.layerMaterials},
                  {SurfaceHasLayerExtra1, "layerExtra1", a.layerExtra1, b.layerExtra1},
                  {SurfaceHasLayerExtra2, "layerExtra2", a.layerExtra2, b.layerExtra2}};
    for (const auto& arr : arrays) {
      if (!(a.flags & arr.flag)) continue;
      for (std::size_t k = 0; k < a.layerCount; ++k) {
        if (arr.x[k] != arr.y[k]) return Differs(At(where, arr.name, k), arr.x[k], arr.y[k]);
      }
    }
  }
  if (a.flags & SurfaceHasUserData) {
    LOD_SAME(userDataSize);
    LOD_CHECK(CompareBytes(At(where, "userData"), a.userData, b.userData, a.userDataSize));
  }
  LOD_SAME(vertexFlags);
  LOD_SAME(vertexPrimitive);
  LOD_SAME(vertexCount);
  LOD_SAME(texSetCount);
  LOD_CHECK(CompareBytes(At(where, "texSetSizes"), a.texSetSizes, b.texSetSizes, a.texSetCount));
  const bool texCoords = (a.vertexFlags & VertexHasTexCoords) && a.texSetCount;
  for (std::size_t j = 0; j < a.vertexCount; ++j) {
    const SceneVertex& x = a.vertices[j];
    const SceneVertex& y = b.vertices[j];
    const std::string v = At(where, "vertices", j);
    const std::uint32_t f = a.vertexFlags;
    if ((f & VertexHasPosition) && !SameFloats(x.position, y.position, 3)) return v + ".position: values differ";
    if ((f & VertexHasExtra1) && x.extra1 != y.extra1) return Differs(v + ".extra1", x.extra1, y.extra1);
    if ((f & VertexHasNormal) && !SameFloats(x.normal, y.normal, 3)) return v + ".normal: values differ";
    if ((f & VertexHasExtra2) && x.extra2 != y.extra2) return Differs(v + ".extra2", x.extra2, y.extra2);
    if ((f & VertexHasExtra3) && x.extra3 != y.extra3) return Differs(v + ".extra3", x.extra3, y.extra3);
    if ((f & VertexHasExtra4) && x.extra4 != y.extra4) return Differs(v + ".extra4", x.extra4, y.extra4);
    if (!texCoords) continue;
    // Each vertex has its own count, which can be 0 although the surface declares sets, for
    // example after AddVertices alone.
    if (x.texSetCount != y.texSetCount) return Differs(v + ".texSetCount", x.texSetCount, y.texSetCount);
    for (std::size_t k = 0; k < x.texSetCount; ++k) {
      const std::uint8_t size = a.texSetSizes[k];
      if ((x.texSets[k] == nullptr) != (y.texSets[k] == nullptr)) return v + ".texSets: null differs";
      // A set of size 0 has a null pointer, so size is tested before memcmp sees the pointers.
      if (size && !SameFloats(x.texSets[k], y.texSets[k], size)) return v + ".texSets: values differ";
    }
  }
  LOD_SAME(indexKind);
  LOD_SAME(indexFlags);
  LOD_SAME(indexCount);
  for (std::size_t k = 0; k < a.indexCount; ++k) {
    if (a.indices[k] != b.indices[k]) return Differs(At(where, "indices", k), a.indices[k], b.indices[k]);
  }
  return {};
}

std::string CompareMeshes(const SceneMesh& a, const SceneMesh& b, const std::string& where) {
  LOD_CHECK(CompareStrings(At(where, "name"), a.name, b.name));
  LOD_SAME(flags);
  // Matrix, bounds and extraValue are compared whatever the flags say. Fields absent from both
  // files hold the same defaults and agree, but a value set in code without its flag shows up as a
  // difference.
  LOD_SAME_FLOATS(matrix, 16);
  LOD_SAME_FLOATS(boundsMin, 3);
  LOD_SAME_FLOATS(boundsMax, 3);
  LOD_SAME(extraValue);
  LOD_SAME(userDataSize);
  LOD_CHECK(CompareBytes(At(where, "userData"), a.userData, b.userData, a.userDataSize));
  LOD_SAME(surfaceCount);
  for (std::size_t i = 0; i < a.surfaceCount; ++i) {
    LOD_CHECK(CompareSurfaces(*a.surfaces[i], *b.surfaces[i], At(where, "surfaces", i)));
  }
  return {};
}

std::string CompareEntities(const SceneEntity& a, const SceneEntity& b, const std::string& where) {
  LOD_SAME(authorLength);
  LOD_CHECK(CompareBytes(At(where, "author"), a.author, b.author, a.authorLength));
  LOD_SAME(type);
  LOD_CHECK(CompareStrings(At(where, "name"), a.name, b.name));
  LOD_SAME_FLOATS(matrix, 16);
  LOD_SAME(dataSize);
  LOD_CHECK(CompareBytes(At(where, "data"), a.data, b.data, a.dataSize));
  return {};
}

// Recurses for nested groups, so a difference deep in the tree is reported with its whole path,
// such as groups[0].children[1].children[0].name.
std::string CompareGroups(const SceneGroup& a, const SceneGroup& b, const std::string& where) {
  LOD_CHECK(CompareStrings(At(where, "name"), a.name, b.name));
  LOD_SAME(childCount);
  for (std::size_t i = 0; i < a.childCount; ++i) {
    const std::string child = At(where, "children", i);
    const SceneRecord* x = a.children[i];
    const SceneRecord* y = b.children[i];
    // Slots made by AddChildren are null until filled, so null is a legal child: two nulls are
    // equal, and a single null is a difference.
    if (!x || !y) {
      if (x != y) return child + ": null differs";
      continue;
    }
    // The type of a's child picks the branch, and b's child must cast to the same type. A mesh
    // against an entity gives "kind differs" before any field is read.
    if (auto* mx = dynamic_cast<const SceneMesh*>(x)) {
      auto* my = dynamic_cast<const SceneMesh*>(y);
      if (!my) return child + ": kind differs";
      LOD_CHECK(CompareMeshes(*mx, *my, child));
    } else if (auto* ex = dynamic_cast<const SceneEntity*>(x)) {
      auto* ey = dynamic_cast<const SceneEntity*>(y);
      if (!ey) return child + ": kind differs";
      LOD_CHECK(CompareEntities(*ex, *ey, child));
    } else if (auto* gx = dynamic_cast<const SceneGroup*>(x)) {
      auto* gy = dynamic_cast<const SceneGroup*>(y);
      if (!gy) return child + ": kind differs";
      LOD_CHECK(CompareGroups(*gx, *gy, child));
    }
  }
  return {};
}

std::string CompareMaterials(const SceneMaterial& a, const SceneMaterial& b, const std::string& where) {
  LOD_CHECK(CompareStrings(At(where, "name"), a.name, b.name));
  if (!SameColor(a.diffuse, b.diffuse)) return At(where, "diffuse") + ": values differ";
  if (!SameColor(a.ambient, b.ambient)) return At(where, "ambient") + ": values differ";
  if (!SameColor(a.emissive, b.emissive)) return At(where, "emissive") + ": values differ";
  if (!SameColor(a.specular, b.specular)) return At(where, "specular") + ": values differ";
  if (!SameFloats(&a.power, &b.power, 1)) return At(where, "power") + ": values differ";
  return {};
}

std::string CompareTextures(const SceneTexture& a, const SceneTexture& b, const std::string& where) {
  LOD_SAME(kind);
  LOD_CHECK(CompareStrings(At(where, "name"), a.name, b.name));
  LOD_SAME(extraByte);
  LOD_SAME(dataSize);
  LOD_CHECK(CompareBytes(At(where, "data"), a.data, b.data, a.dataSize));
  return {};
}

namespace {
template <typename Record, typename Fn>
std::string CompareLists(const char* name, const std::vector<Record*>& a, const std::vector<Record*>& b, Fn compare) {
  // Different lengths end the comparison at once, for example with "meshes.size: 2 != 3", so the
  // loop can index both lists. Elements are paired by position: the same records in another order
  // are unequal.
  if (a.size() != b.size()) return Differs(std::string(name) + ".size", a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    LOD_CHECK(compare(*a[i], *b[i], std::string(name) + "[" + std::to_string(i) + "]"));
  }
  return {};
}
}  // namespace

std::string CompareScenes(const SceneFileReader& a, const SceneFileReader& b) {
  // The order of these calls decides which difference is reported: if a mesh and a texture both
  // differ, the mesh is named.
  LOD_CHECK(CompareLists("meshes", a.meshes, b.meshes, CompareMeshes));
  LOD_CHECK(CompareLists("textures", a.textures, b.textures, CompareTextures));
  LOD_CHECK(CompareLists("materials", a.materials, b.materials, CompareMaterials));
  LOD_CHECK(CompareLists("entities", a.entities, b.entities, CompareEntities));
  LOD_CHECK(CompareLists("groups", a.groups, b.groups, CompareGroups));
  return {};
}

}  // namespace scenefile
