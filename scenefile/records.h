#pragma once
// The in-memory form of a scene file: plain records holding the file's values as they were read.
// Every pointer field owns what it points to (strings are zero-terminated, null when absent); counts
// and their arrays change together; a field present only under a flag keeps its default otherwise.
// Records are not copyable: they are built in place by the reader or by code, and destroyed through
// SceneRecord's virtual destructor (groups, meshes, surfaces, entities) or plainly (the others).

#include <cstddef>
#include <cstdint>

namespace scenefile {

struct SceneColor {
  float r, g, b, a;
};

class SceneRecord {
 public:
  SceneRecord() = default;
  SceneRecord(const SceneRecord&) = delete;
  SceneRecord& operator=(const SceneRecord&) = delete;
  virtual ~SceneRecord() = default;
};

struct SceneDataBlock {
  std::uint8_t kind = 0;
  std::uint16_t size = 0;
  std::uint8_t* data = nullptr;  // size bytes; freed by the owning surface
};

struct SceneVertex {
  float position[3] = {0, 0, 0};
  std::uint32_t extra1 = 0;  // raw value, meaningful under its vertex flag only
  float normal[3] = {0, 0, 0};
  std::uint32_t extra2 = 0;
  std::uint32_t extra3 = 0;
  std::uint32_t extra4 = 0;
  std::uint8_t texSetCount = 0;
  // True when texSets lives in the surface's shared storage (see SceneSurface::AllocateVertexTexCoordSets)
  // rather than in an allocation of this vertex's own.
  bool texSetsShared = false;
  float** texSets = nullptr;  // texSetCount pointers; set k has the surface's texSetSizes[k] floats, null when 0

  SceneVertex() = default;
  SceneVertex(const SceneVertex&) = delete;
  SceneVertex& operator=(const SceneVertex&) = delete;
  // Moving hands the texture-coordinate sets over; the source is left without sets.
  SceneVertex(SceneVertex&& other) noexcept;
  SceneVertex& operator=(SceneVertex&& other) noexcept;
  ~SceneVertex();

  // Frees the existing sets, then makes count sets of sizes[k] floats each (null for a size of 0), in one
  // allocation owned by this vertex. False when the allocation fails (the vertex then has no sets).
  bool AllocateTexCoordSets(std::uint8_t count, const std::uint8_t* sizes);
  void FreeTexCoordSets();
};

class SceneSurface : public SceneRecord {
 public:
  std::uint32_t flags = 0;
  float extraVector[3] = {0, 0, 0};
  std::uint8_t extraByte = 0;
  std::uint32_t styleFlags = 0;
  SceneDataBlock dataBlock;
  std::uint8_t layerCount = 0;
  std::uint16_t* layerTextures = nullptr;   // layerCount entries each; only the arrays whose
  std::uint16_t* layerMaterials = nullptr;  // flag is set hold file values, the others hold 0
  std::uint16_t* layerExtra1 = nullptr;
  std::uint16_t* layerExtra2 = nullptr;
  std::uint16_t userDataSize = 0;
  std::uint8_t* userData = nullptr;
  std::uint32_t vertexFlags = 0;
  std::uint8_t vertexPrimitive = 0;
  std::uint16_t vertexCount = 0;
  std::uint8_t texSetCount = 0;
  std::uint8_t* texSetSizes = nullptr;
  std::uint8_t indexKind = 0;
  std::uint8_t indexFlags = 0;
  std::uint16_t indexCount = 0;
  SceneVertex* vertices = nullptr;
  std::uint32_t* indices = nullptr;  // 16-bit indices of the file are widened

  SceneSurface() = default;
  ~SceneSurface() override;

  // Grow operations return the index of the first new entry, or -1 when an allocation fails or the
  // count would leave its field's width; on -1 the count is unchanged.
  // New vertices are default vertices; existing ones move with their texture-coordinate sets.
  std::int64_t AddVertices(std::uint16_t n);
  // New indices are 0.
  std::int64_t AddIndices(std::uint16_t n);
  // Grows all four layer arrays, in the order textures, materials, extra1, extra2; new entries are 0.
  std::int64_t AddLayers(std::uint8_t n);

  // Gives vertices [first, first + count) setCount texture-coordinate sets of sizes[k] floats each, all
  // taken from one block that the surface owns (so a large list costs one allocation, not one per
  // vertex). Their previous sets are freed. False when the allocation fails (the vertices are unchanged).
  bool AllocateVertexTexCoordSets(std::uint32_t first, std::uint32_t count, std::uint8_t setCount,
                                  const std::uint8_t* sizes);

 private:
  struct TexCoordBlock {
    TexCoordBlock* next;
  };
  TexCoordBlock* texCoordBlocks_ = nullptr;
};

class SceneMesh : public SceneRecord {
 public:
  char* name = nullptr;
  std::uint32_t flags = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float boundsMin[3] = {9999999.0f, 9999999.0f, 9999999.0f};  // an empty box until the file sets it
  float boundsMax[3] = {-9999999.0f, -9999999.0f, -9999999.0f};
  std::uint32_t extraValue = 0;
  std::uint16_t userDataSize = 0;
  std::uint8_t* userData = nullptr;
  std::uint32_t surfaceCount = 0;
  SceneSurface** surfaces = nullptr;

  SceneMesh() = default;
  ~SceneMesh() override;

  // Grows the pointer array, then creates n default surfaces one by one. If the array cannot grow,
  // nothing changes and -1 is returned; if a surface cannot be created, those made so far stay and -1 is
  // returned. Otherwise returns the index of the first new surface.
  std::int64_t AddSurfaces(std::uint32_t n);
};

class SceneEntity : public SceneRecord {
 public:
  std::uint8_t authorLength = 0;
  char author[255] = {};  // authorLength bytes used, not zero-terminated
  std::uint16_t type = 0;
  char* name = nullptr;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::uint32_t dataSize = 0;
  std::uint8_t* data = nullptr;

  SceneEntity() = default;
  ~SceneEntity() override;

  // Frees the old data and allocates size bytes (0 gives an empty, valid buffer). On failure the entity
  // has no data and dataSize 0.
  bool AllocateData(std::uint32_t size);
  // False when the type differs; a non-negative authorLength must equal the entity's; a non-null author
  // must match the entity's author bytes (when the entity has any). -1 and null match every author.
  bool MatchesType(std::uint16_t type, std::int16_t authorLength, const char* author) const;
  // The entity's tag is exactly these authorLength bytes.
  bool MatchesAuthor(std::uint8_t authorLength, const char* author) const;
};

class SceneGroup : public SceneRecord {
 public:
  char* name = nullptr;
  std::uint32_t childCount = 0;
  SceneRecord** children = nullptr;  // meshes, entities and groups, owned

  SceneGroup() = default;
  ~SceneGroup() override;

  // New slots are null.
  std::int64_t AddChildren(std::uint32_t n);

 private:
  // Children arrive one at a time while a group is read, so the array grows geometrically: a group of
  // many children costs linear time, not quadratic.
  std::uint32_t childCapacity_ = 0;
};

struct SceneMaterial {
  char* name = nullptr;
  SceneColor diffuse = {0, 0, 0, 0};
  SceneColor ambient = {0, 0, 0, 0};
  SceneColor emissive = {0, 0, 0, 0};
  SceneColor specular = {0, 0, 0, 0};
  float power = 0;

  SceneMaterial() = default;
  SceneMaterial(const SceneMaterial&) = delete;
  SceneMaterial& operator=(const SceneMaterial&) = delete;
  ~SceneMaterial();
};

struct SceneTexture {
  std::uint8_t kind = 0;  // TextureKindImageFile: name is an image file beside the scene file
  char* name = nullptr;
  std::uint8_t extraByte = 0;
  std::uint16_t dataSize = 0;
  std::uint8_t* data = nullptr;

  SceneTexture() = default;
  SceneTexture(const SceneTexture&) = delete;
  SceneTexture& operator=(const SceneTexture&) = delete;
  ~SceneTexture();
};

// A zero-terminated copy of length bytes (malloc'd, freed with std::free as every record string is),
// or null when the allocation fails.
char* DuplicateString(const char* bytes, std::size_t length);

}  // namespace scenefile
