#pragma once
// Turns generator drafts into scene-file records, the way an exporter fills them: every surface carries
// its texture and material as layer 0, a vertex list of position, normal and one 2-float texture set,
// and a 16-bit index list of its primitive (or none, when the vertices are taken in order); meshes carry
// an identity matrix and their bounds.
//
// The viewer builds each mesh with 16-bit indices from the surfaces' vertices in file order, and the
// file gives a surface at most 65535 vertices and 65535 indices, so a draft that does not fit is refused
// (std::runtime_error naming the mesh) rather than written as a file that draws wrongly.

#include <memory>

#include "scenefile/records.h"
#include "tools/default_scene/mesh_draft.h"

namespace default_scene {

inline constexpr std::size_t MaxSurfaceVertices = 0xFFFF;
inline constexpr std::size_t MaxSurfaceIndices = 0xFFFF;
inline constexpr std::size_t MaxMeshVertices = 0x10000;

std::unique_ptr<scenefile::SceneMesh> MakeSceneMesh(const MeshDraft& draft);

}  // namespace default_scene
