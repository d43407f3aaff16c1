#pragma once
// SceneFileReader: reads a whole scene file into records. It registers one handler per chunk id of the
// format, walks the file and collects the records in five lists, in file order. Made for one load:
// ReadFile once, read the lists, ReleaseRecords (or destroy the reader).
//
// Rules this reader adds so that damaged files fail cleanly rather than being half-understood:
//   - A mesh has one surface list, and at most one vertex chunk and one index chunk (whether a vertex
//     chunk stands in the mesh or in its surface list). Repeats are refused with ErrBadContext: the
//     handlers fill surfaces, vertices and indices from the first element, so a second chunk of a kind
//     could only overwrite or misplace what the first one read.
//   - A vertex chunk with more entries than the mesh has surfaces is refused with ErrBadContext.
//   - Counts are checked against the bytes left in the chunk's own data before anything is allocated
//     (ErrShortChunk): every surface entry takes at least 4 bytes, every vertex entry 7, every material
//     69, every texture 8, and an index or vertex list the bytes its count and layout need.
//   - A vertex list whose vertices take no bytes in the file (no vertex field present) but whose count
//     is not 0 is refused with ErrBadLength: it would allocate without limit from a few bytes.
//   - A vertex list with texture coordinates whose vertices carry more sets than they take bytes in the
//     file is refused with ErrBadLength: every set, even an empty one, costs each vertex a pointer.
//   - A texture whose 4-byte data size does not fit the 16-bit dataSize is refused with ErrBadLength.
// Errors leave the records built so far in the lists; ReleaseRecords or the destructor frees them.

#include <cstdint>
#include <vector>

#include "scenefile/chunk_reader.h"
#include "scenefile/records.h"

namespace scenefile {

// ReadFile option: build SceneGroup records and keep meshes, entities and groups nested in them.
// Without it the tree is flattened: meshes and entities at any depth land in the lists.
inline constexpr std::uint32_t KeepHierarchy = 0x1;

// Which of a mesh's one-per-mesh chunks have been read; lives while the mesh's children are read.
struct MeshChunksSeen {
  bool surfaces = false;
  bool vertices = false;
  bool indices = false;
};

// What the group, mesh and surface-list handlers hand to ReadChildren for their children.
struct ChunkContext {
  std::uint16_t parentId;  // ChunkGroup, ChunkMesh or ChunkSurfaces
  SceneRecord* parent;     // the SceneGroup, or the SceneMesh for ChunkMesh and ChunkSurfaces
  MeshChunksSeen* seen;    // for ChunkMesh and ChunkSurfaces: the mesh's chunks read so far
};

class SceneFileReader : public ChunkFileReader {
 public:
  std::vector<SceneMesh*> meshes;
  std::vector<SceneTexture*> textures;
  std::vector<SceneMaterial*> materials;
  std::vector<SceneEntity*> entities;
  std::vector<SceneGroup*> groups;  // top-level groups, only under KeepHierarchy
  std::uint32_t options = 0;

  SceneFileReader() = default;
  ~SceneFileReader() override;

  // Opens path, registers the handlers and reads the whole file. Failures are thrown as ErrorCode; on
  // success it returns true. The file stays open until Close, the next Open or destruction.
  bool ReadFile(const char* path, std::uint32_t options);
  // Destroys every record of the lists (meshes, textures, materials, entities, groups) and empties them.
  void ReleaseRecords();

  static bool ReadGroupChunk(void* user, OpenChunk* chunk, void* context);
  static bool ReadMeshChunk(void* user, OpenChunk* chunk, void* context);
  static bool ReadSurfacesChunk(void* user, OpenChunk* chunk, void* context);
  static bool ReadIndicesChunk(void* user, OpenChunk* chunk, void* context);
  static bool ReadVerticesChunk(void* user, OpenChunk* chunk, void* context);
  static bool ReadEntityChunk(void* user, OpenChunk* chunk, void* context);
  static bool ReadMaterialsChunk(void* user, OpenChunk* chunk, void* context);
  static bool ReadTexturesChunk(void* user, OpenChunk* chunk, void* context);

 private:
  // Puts a new group, mesh or entity into its parent group (KeepHierarchy with a context) or the list.
  // Takes ownership: on failure the record is destroyed and the error raised.
  template <typename Record>
  void Place(Record* record, std::vector<Record*>& list, const ChunkContext* context);
  void ReadSurfaceEntry(SceneSurface* surface);
  void ReadVertexEntry(SceneSurface* surface);
  void ReadIndexEntry(SceneSurface* surface);

  std::vector<unsigned char> scratch_;  // one batch of vertex or index bytes
};

}  // namespace scenefile
