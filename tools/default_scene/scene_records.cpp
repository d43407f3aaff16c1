/*
 * Checks a draft against the limits of 16-bit counts and indices, then copies it into freshly
 * allocated scene-file records. The checks in MakeSceneMesh run before the mesh is created, and
 * FillSurface depends on them: its casts to 16 bits test nothing themselves. A draft that breaks a
 * limit ends in a std::runtime_error naming the mesh, a failed allocation in std::bad_alloc.
 */
#include "tools/default_scene/scene_records.h"

#include <cstdlib>
#include <stdexcept>

#include "scenefile/format.h"

namespace default_scene {

namespace {

using namespace scenefile;

[[noreturn]] void Refuse(const MeshDraft& draft, const char* why) {
  throw std::runtime_error("mesh \"" + draft.name + "\": " + why);
}

void FillSurface(SceneSurface& s, const Surface& from) {
  s.flags = SurfaceHasLayerTextures | SurfaceHasLayerMaterials;
  if (from.styleFlags) {
    s.flags |= SurfaceHasStyleFlags;
    s.styleFlags = from.styleFlags;
  }
  if (s.AddLayers(1) < 0) throw std::bad_alloc();
  s.layerTextures[0] = static_cast<std::uint16_t>(from.look.texture);
  s.layerMaterials[0] = static_cast<std::uint16_t>(from.look.material);

  // At the limit of 65535 vertices j stops at 65535 without wrapping. A count of 65536 would turn
  // into 0 here, which is why MakeSceneMesh refuses it first.
  const auto count = static_cast<std::uint16_t>(from.vertices.size());
  if (s.AddVertices(count) < 0) throw std::bad_alloc();
  s.vertexFlags = VertexHasPosition | VertexHasNormal | VertexHasTexCoords;
  s.vertexPrimitive = static_cast<std::uint8_t>(from.primitive);
  const std::uint8_t sizes[1] = {2};
  s.texSetSizes = static_cast<std::uint8_t*>(std::malloc(1));
  if (!s.texSetSizes) throw std::bad_alloc();
  s.texSetSizes[0] = 2;
  s.texSetCount = 1;
  if (!s.AllocateVertexTexCoordSets(0, count, 1, sizes)) throw std::bad_alloc();
  for (std::uint16_t j = 0; j < count; ++j) {
    const Vertex& v = from.vertices[j];
    SceneVertex& out = s.vertices[j];
    out.position[0] = static_cast<float>(v.position.x);
    out.position[1] = static_cast<float>(v.position.y);
    out.position[2] = static_cast<float>(v.position.z);
    out.normal[0] = static_cast<float>(v.normal.x);
    out.normal[1] = static_cast<float>(v.normal.y);
    out.normal[2] = static_cast<float>(v.normal.z);
    out.texSets[0][0] = static_cast<float>(v.u);
    out.texSets[0][1] = static_cast<float>(v.v);
  }

  // A surface without indices leaves the record's index fields as they were constructed; its
  // primitive is then carried by vertexPrimitive alone.
  if (from.indices.empty()) return;
  const auto n = static_cast<std::uint16_t>(from.indices.size());
  if (s.AddIndices(n) < 0) throw std::bad_alloc();
  for (std::uint16_t k = 0; k < n; ++k) s.indices[k] = from.indices[k];
  s.indexFlags = static_cast<std::uint8_t>(Index16Bit | static_cast<std::uint8_t>(from.primitive));
  s.indexKind = IndexKindRead;
}

}  // namespace

std::unique_ptr<SceneMesh> MakeSceneMesh(const MeshDraft& draft) {
  std::size_t meshVertices = 0;
  for (const Surface& s : draft.surfaces) {
    if (s.vertices.empty()) Refuse(draft, "a surface without vertices");
    if (s.vertices.size() > MaxSurfaceVertices) Refuse(draft, "a surface with more than 65535 vertices");
    if (s.indices.size() > MaxSurfaceIndices) Refuse(draft, "a surface with more than 65535 indices");
    for (std::uint32_t i : s.indices) {
      // With at most 65535 vertices, an index that passes is at most 65534, so FillSurface can
      // store it in 16 bits unchanged.
      if (i >= s.vertices.size()) Refuse(draft, "an index past its surface's vertices");
    }
    // -1 is let through and becomes 0xFFFF in FillSurface's cast. The upper limit of 0x7FFF keeps
    // real indices clear of that value.
    if (s.look.texture < -1 || s.look.texture > 0x7FFF || s.look.material < -1 || s.look.material > 0x7FFF) {
      Refuse(draft, "a texture or material index that does not fit 16 bits");
    }
    meshVertices += s.vertices.size();
  }
  // Two surfaces of 40000 vertices each pass the tests above, but their sum of 80000 is refused
  // here.
  if (meshVertices > MaxMeshVertices) Refuse(draft, "more vertices than 16-bit indices reach");

  auto mesh = std::make_unique<SceneMesh>();
  mesh->name = DuplicateString(draft.name.data(), draft.name.size());
  if (!mesh->name) throw std::bad_alloc();
  mesh->flags = MeshHasMatrix | MeshHasBounds;
  for (const Surface& s : draft.surfaces) {
    for (const Vertex& v : s.vertices) {
      // Bounds are taken from the positions after rounding to float, the same values FillSurface
      // stores, so rounding cannot push a stored vertex outside them.
      const float p[3] = {static_cast<float>(v.position.x), static_cast<float>(v.position.y),
                          static_cast<float>(v.position.z)};
      for (int k = 0; k < 3; ++k) {
        if (p[k] < mesh->boundsMin[k]) mesh->boundsMin[k] = p[k];
        if (p[k] > mesh->boundsMax[k]) mesh->boundsMax[k] = p[k];
      }
    }
  }
  const auto first = mesh->AddSurfaces(static_cast<std::uint32_t>(draft.surfaces.size()));
  if (first < 0) throw std::bad_alloc();
  for (std::size_t i = 0; i < draft.surfaces.size(); ++i) FillSurface(*mesh->surfaces[i], draft.surfaces[i]);
  return mesh;
}

}  // namespace default_scene
