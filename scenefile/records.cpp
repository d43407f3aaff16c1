/*
 * Manages the memory behind the scene records. Strings and plain arrays come from malloc and are
 * released with free, while vertices, surfaces and child records are released with delete. A grow
 * method allocates the larger array first, then swaps it in and raises the count, so after a
 * failed allocation the record can still be used and destroyed. Texture coordinates have two
 * possible owners: a vertex may hold its own allocation or point into a block on the surface's
 * list, and texSetsShared tells FreeTexCoordSets which case applies.
 */
#include "scenefile/records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace scenefile {

namespace {

// Grows a malloc'd array of T from count to count + n entries, zeroing the new ones. False (and the
// array untouched) when the allocation fails.
template <typename T>
bool GrowZeroed(T*& array, std::size_t count, std::size_t n) {
  // Entries are carried over by memcpy, so T must be trivially copyable, such as an integer or a
  // pointer. With count 3 and n 2, entries 0 to 2 are copied and entries 3 and 4 become zero. A
  // count of 0 skips the copy because array may then be null.
  T* grown = static_cast<T*>(std::malloc((count + n) * sizeof(T)));
  if (!grown) return false;
  if (count) std::memcpy(grown, array, count * sizeof(T));
  std::memset(grown + count, 0, n * sizeof(T));
  std::free(array);
  array = grown;
  return true;
}

std::size_t SumOfSizes(std::uint8_t count, const std::uint8_t* sizes) {
  std::size_t sum = 0;
  for (std::uint8_t k = 0; k < count; ++k) sum += sizes[k];
  return sum;
}

// Lays out count set pointers followed by their floats in storage (already big enough).
float** PlaceSets(void* storage, std::uint8_t count, const std::uint8_t* sizes) {
  // Pointers come first because their alignment is the stricter one. With sizes {2, 0, 3}, set 0
  // starts at float 0, set 1 is null and set 2 starts at float 2.
  float** sets = static_cast<float**>(storage);
  float* floats = reinterpret_cast<float*>(sets + count);
  for (std::uint8_t k = 0; k < count; ++k) {
    sets[k] = sizes[k] ? floats : nullptr;
    floats += sizes[k];
  }
  return sets;
}

}  // namespace

char* DuplicateString(const char* bytes, std::size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  if (length) std::memcpy(copy, bytes, length);
  copy[length] = '\0';
  return copy;
}

// ---- SceneVertex

SceneVertex::SceneVertex(SceneVertex&& other) noexcept { *this = std::move(other); }

SceneVertex& SceneVertex::operator=(SceneVertex&& other) noexcept {
  if (this == &other) return *this;
  FreeTexCoordSets();
  std::memcpy(position, other.position, sizeof position);
  extra1 = other.extra1;
  std::memcpy(normal, other.normal, sizeof normal);
  extra2 = other.extra2;
  extra3 = other.extra3;
  extra4 = other.extra4;
  texSetCount = other.texSetCount;
  texSetsShared = other.texSetsShared;
  texSets = other.texSets;
  // The source gives up its pointer, so that its destructor does not free sets that now belong to
  // this vertex.
  other.texSetCount = 0;
  other.texSetsShared = false;
  other.texSets = nullptr;
  return *this;
}

SceneVertex::~SceneVertex() { FreeTexCoordSets(); }

void SceneVertex::FreeTexCoordSets() {
  // Shared sets belong to the surface's storage and go with the surface.
  if (!texSetsShared) std::free(texSets);
  texSets = nullptr;
  texSetCount = 0;
  texSetsShared = false;
}

bool SceneVertex::AllocateTexCoordSets(std::uint8_t count, const std::uint8_t* sizes) {
  FreeTexCoordSets();
  if (count == 0) return true;
  void* storage = std::malloc(count * sizeof(float*) + SumOfSizes(count, sizes) * sizeof(float));
  if (!storage) return false;
  texSets = PlaceSets(storage, count, sizes);
  texSetCount = count;
  return true;
}

// ---- SceneSurface

SceneSurface::~SceneSurface() {
  delete[] vertices;
  while (texCoordBlocks_) {
    TexCoordBlock* next = texCoordBlocks_->next;
    std::free(texCoordBlocks_);
    texCoordBlocks_ = next;
  }
  std::free(indices);
  std::free(layerTextures);
  std::free(layerMaterials);
  std::free(layerExtra1);
  std::free(layerExtra2);
  std::free(texSetSizes);
  std::free(userData);
  std::free(dataBlock.data);
}

std::int64_t SceneSurface::AddVertices(std::uint16_t n) {
  const std::uint32_t old = vertexCount;
  // The sum is formed in 32 bits, so it cannot wrap before the test: 65000 + 535 is accepted,
  // 65000 + 536 gives -1.
  if (old + n > 0xFFFFu) return -1;
  if (n == 0) return old;
  SceneVertex* grown = new (std::nothrow) SceneVertex[old + n];
  if (!grown) return -1;
  // Moving carries the set pointers over. Shared ones stay valid because the surface's blocks stay
  // in place when the vertex array is replaced.
  for (std::uint32_t i = 0; i < old; ++i) grown[i] = std::move(vertices[i]);
  delete[] vertices;
  vertices = grown;
  vertexCount = static_cast<std::uint16_t>(old + n);
  return old;
}

std::int64_t SceneSurface::AddIndices(std::uint16_t n) {
  const std::uint32_t old = indexCount;
  if (old + n > 0xFFFFu) return -1;
  if (n == 0) return old;
  if (!GrowZeroed(indices, old, n)) return -1;
  indexCount = static_cast<std::uint16_t>(old + n);
  return old;
}

std::int64_t SceneSurface::AddLayers(std::uint8_t n) {
  const std::uint32_t old = layerCount;
  if (old + n > 0xFFu) return -1;
  if (n == 0) return old;
  // If a later array fails to grow, the earlier ones are merely longer than layerCount says; the
  // next call copies layerCount entries and replaces them.
  if (!GrowZeroed(layerTextures, old, n) || !GrowZeroed(layerMaterials, old, n) || !GrowZeroed(layerExtra1, old, n) ||
      !GrowZeroed(layerExtra2, old, n)) {
    return -1;
  }
  layerCount = static_cast<std::uint8_t>(old + n);
  return old;
}

bool SceneSurface::AllocateVertexTexCoordSets(std::uint32_t first, std::uint32_t count, std::uint8_t setCount,
                                              const std::uint8_t* sizes) {
  // Written as a subtraction so that first + count cannot overflow; the first test keeps the
  // subtraction from going below zero.
  if (first > vertexCount || count > vertexCount - first) return false;
  if (count == 0) return true;
  if (setCount == 0) {
    for (std::uint32_t i = first; i < first + count; ++i) vertices[i].FreeTexCoordSets();
    return true;
  }
  // All vertices' pointer arrays come first, then all floats, so every pointer stays aligned.
  const std::size_t pointerBytes = std::size_t{count} * setCount * sizeof(float*);
  // For 3 vertices with sizes {2, 1} this is 3 * 3 * 4 = 36 bytes of floats, placed after 3 * 2 =
  // 6 pointers.
  const std::size_t floatBytes = std::size_t{count} * SumOfSizes(setCount, sizes) * sizeof(float);
  auto* block = static_cast<TexCoordBlock*>(std::malloc(sizeof(TexCoordBlock) + pointerBytes + floatBytes));
  if (!block) return false;
  // The surface's list takes the block before any vertex points into it. Blocks are freed in the
  // destructor, so giving a vertex new sets keeps its older block alive until then.
  block->next = texCoordBlocks_;
  texCoordBlocks_ = block;
  float** pointers = reinterpret_cast<float**>(block + 1);
  float* floats = reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(pointers) + pointerBytes);
  for (std::uint32_t i = first; i < first + count; ++i) {
    SceneVertex& v = vertices[i];
    v.FreeTexCoordSets();
    for (std::uint8_t k = 0; k < setCount; ++k) {
      pointers[k] = sizes[k] ? floats : nullptr;
      floats += sizes[k];
    }
    v.texSets = pointers;
    v.texSetCount = setCount;
    v.texSetsShared = true;
    pointers += setCount;
  }
  return true;
}

// ---- SceneMesh

SceneMesh::~SceneMesh() {
  for (std::uint32_t i = 0; i < surfaceCount; ++i) delete surfaces[i];
  std::free(surfaces);
  std::free(name);
  std::free(userData);
}

std::int64_t SceneMesh::AddSurfaces(std::uint32_t n) {
  const std::uint32_t old = surfaceCount;
  if (n > 0xFFFFFFFFu - old) return -1;
  if (n == 0) return old;
  if (!GrowZeroed(surfaces, old, n)) return -1;
  for (std::uint32_t i = 0; i < n; ++i) {
    SceneSurface* surface = new (std::nothrow) SceneSurface;
    if (!surface) return -1;
    // The count rises with each stored surface, so if a later one cannot be created the destructor
    // deletes exactly those that exist.
    surfaces[surfaceCount++] = surface;
  }
  return old;
}

// ---- SceneEntity

SceneEntity::~SceneEntity() {
  std::free(name);
  std::free(data);
}

bool SceneEntity::AllocateData(std::uint32_t size) {
  std::free(data);
  // A size of 0 asks for 1 byte, since malloc(0) may return null, which would look like a failure.
  data = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
  dataSize = data ? size : 0;
  return data != nullptr;
}

bool SceneEntity::MatchesType(std::uint16_t wantedType, std::int16_t wantedAuthorLength,
                              const char* wantedAuthor) const {
  if (type != wantedType) return false;
  if (wantedAuthorLength >= 0 && wantedAuthorLength != authorLength) return false;
  // wantedAuthor must have at least authorLength readable bytes, as the entity's length is used
  // even when wantedAuthorLength is -1.
  if (wantedAuthor && authorLength != 0 && std::memcmp(author, wantedAuthor, authorLength) != 0) return false;
  return true;
}

bool SceneEntity::MatchesAuthor(std::uint8_t wantedAuthorLength, const char* wantedAuthor) const {
  if (authorLength != wantedAuthorLength) return false;
  return authorLength == 0 || std::memcmp(author, wantedAuthor, authorLength) == 0;
}

// ---- SceneGroup

SceneGroup::~SceneGroup() {
  std::free(name);
  for (std::uint32_t i = 0; i < childCount; ++i) delete children[i];
  std::free(children);
}

std::int64_t SceneGroup::AddChildren(std::uint32_t n) {
  const std::uint32_t old = childCount;
  if (n > 0xFFFFFFFFu - old) return -1;
  if (n == 0) return old;
  const std::uint32_t needed = old + n;
  if (needed > childCapacity_) {
    // Adding one child at a time allocates room for 4, then 8, then 16. The 64-bit arithmetic lets
    // the doubling pass the 32-bit range before it is cut back to the largest possible count.
    std::uint64_t capacity = std::max<std::uint64_t>({needed, std::uint64_t{childCapacity_} * 2, 4});
    capacity = std::min<std::uint64_t>(capacity, 0xFFFFFFFFu);
    auto* grown = static_cast<SceneRecord**>(std::malloc(capacity * sizeof(SceneRecord*)));
    if (!grown) return -1;
    if (old) std::memcpy(grown, children, old * sizeof(SceneRecord*));
    std::free(children);
    children = grown;
    childCapacity_ = static_cast<std::uint32_t>(capacity);
  }
  for (std::uint32_t i = old; i < needed; ++i) children[i] = nullptr;
  childCount = needed;
  return old;
}

// ---- SceneMaterial, SceneTexture

SceneMaterial::~SceneMaterial() { std::free(name); }

SceneTexture::~SceneTexture() {
  std::free(name);
  std::free(data);
}

}  // namespace scenefile
