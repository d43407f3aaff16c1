/*
 * Reads a scene file into records. ReadFile opens the file, registers a handler for each chunk
 * type it knows and calls Run; a handler reads its payload in file order and, for groups, meshes
 * and surface lists, calls ReadChildren with a ChunkContext naming the parent. Place and Append
 * give a new record to its owner before its fields are read, so a throw half way leaves it where
 * ReleaseRecords can reach it. List counts and data sizes go through RequirePayload ahead of the
 * matching allocation. The MeshChunksSeen flags admit at most one surface, index and vertex chunk
 * for a mesh.
 */
#include "scenefile/scene_reader.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace scenefile {

namespace {

// Vertex and index lists are read in batches of about this many bytes and then unpacked, so the
// stream is called once per batch rather than once per field.
constexpr std::size_t BatchBytes = 1 << 16;

SceneFileReader* Self(void* user) { return static_cast<SceneFileReader*>(user); }
const ChunkContext* Context(void* context) { return static_cast<const ChunkContext*>(context); }

template <typename Record>
Record* NewRecord() {
  Record* record = new (std::nothrow) Record;
  if (!record) throw ErrOutOfMemory;
  return record;
}

// Takes ownership at once: the record ends up in the list, or is deleted if the list cannot grow.
template <typename Record>
void Append(std::vector<Record*>& list, Record* record) {
  try {
    list.push_back(record);
  } catch (const std::bad_alloc&) {
    delete record;
    throw ErrOutOfMemory;
  }
}

// Reads a 2-byte size and that many bytes into a fresh buffer.
void ReadUserData(ChunkFileReader& reader, std::uint16_t& size, std::uint8_t*& data) {
  const std::uint16_t n = reader.ReadU16();
  if (n == 0) return;
  reader.RequirePayload(n);
  std::uint8_t* buffer = static_cast<std::uint8_t*>(std::malloc(n));
  if (!buffer) throw ErrOutOfMemory;
  // The record takes the buffer before it is filled, so a throw from ReadPayload does not leak it.
  std::free(data);
  data = buffer;
  size = n;
  reader.ReadPayload(data, n);
}

// Bytes one vertex takes in the file for these flags and texture-coordinate layout.
std::uint64_t VertexStride(std::uint32_t flags, std::uint32_t texFloats) {
  // The sizes must match what ReadVertexEntry unpacks. Position, normal and one set of 2 floats
  // give 12 + 12 + 8 = 32 bytes.
  std::uint64_t stride = 0;
  if (flags & VertexHasPosition) stride += 12;
  if (flags & VertexHasExtra1) stride += 4;
  if (flags & VertexHasNormal) stride += 12;
  if (flags & VertexHasExtra2) stride += 4;
  if (flags & VertexHasExtra3) stride += 4;
  if (flags & VertexHasExtra4) stride += 4;
  return stride + std::uint64_t{texFloats} * 4;
}

// Grows the scratch buffer; an allocation failure is the library's ErrOutOfMemory, not an exception.
void Reserve(std::vector<unsigned char>& scratch, std::size_t bytes) {
  if (scratch.size() >= bytes) return;
  try {
    scratch.resize(bytes);
  } catch (const std::bad_alloc&) {
    throw ErrOutOfMemory;
  }
}

template <typename T>
const unsigned char* Take(const unsigned char* from, T& to) {
  // The number of bytes follows from the field's type, and the returned position is where the next
  // field starts. T may be an array: position takes 12 bytes.
  std::memcpy(&to, from, sizeof to);
  return from + sizeof to;
}

}  // namespace

SceneFileReader::~SceneFileReader() { ReleaseRecords(); }

bool SceneFileReader::ReadFile(const char* path, std::uint32_t readOptions) {
  std::uint32_t header[4];
  Open(path, ReaderRead, header);
  RegisterHandler(ChunkGroup, &ReadGroupChunk, this);
  RegisterHandler(ChunkMesh, &ReadMeshChunk, this);
  RegisterHandler(ChunkSurfaces, &ReadSurfacesChunk, this);
  RegisterHandler(ChunkIndices, &ReadIndicesChunk, this);
  RegisterHandler(ChunkVertices, &ReadVerticesChunk, this);
  RegisterHandler(ChunkTextures, &ReadTexturesChunk, this);
  RegisterHandler(ChunkMaterials, &ReadMaterialsChunk, this);
  RegisterHandler(ChunkEntity, &ReadEntityChunk, this);
  // The options have to be in place before Run, because Place and ReadGroupChunk consult them
  // while chunks arrive.
  options = readOptions;
  return Run(nullptr);
}

void SceneFileReader::ReleaseRecords() {
  // Place puts a record either in a list or in a group, so nothing is deleted twice; groups delete
  // their own children. Clearing the lists makes a second call do nothing.
  for (SceneMesh* m : meshes) delete m;
  for (SceneTexture* t : textures) delete t;
  for (SceneMaterial* m : materials) delete m;
  for (SceneEntity* e : entities) delete e;
  for (SceneGroup* g : groups) delete g;
  meshes.clear();
  textures.clear();
  materials.clear();
  entities.clear();
  groups.clear();
}

template <typename Record>
void SceneFileReader::Place(Record* record, std::vector<Record*>& list, const ChunkContext* context) {
  // With KeepHierarchy a record inside a group goes to that group, while a null context sends it
  // to the list. A mesh nested in a mesh has a parent that is not a group and gives ErrBadContext.
  // Without the option the context is ignored. On failure the record is deleted here, as the
  // caller has handed it over.
  if ((options & KeepHierarchy) && context) {
    if (context->parentId != ChunkGroup || !context->parent) {
      delete record;
      throw ErrBadContext;
    }
    auto* group = static_cast<SceneGroup*>(context->parent);
    const std::int64_t slot = group->AddChildren(1);
    if (slot < 0) {
      delete record;
      throw ErrOutOfMemory;
    }
    group->children[slot] = record;
    return;
  }
  Append(list, record);
}

bool SceneFileReader::ReadGroupChunk(void* user, OpenChunk*, void* context) {
  SceneFileReader* self = Self(user);
  // Without KeepHierarchy no group record is made; the children are still read, and their records
  // go to the flat lists.
  if (!(self->options & KeepHierarchy)) return self->ReadChildren(nullptr);
  SceneGroup* group = NewRecord<SceneGroup>();
  self->Place(group, self->groups, Context(context));
  self->ReadString(1, &group->name);
  ChunkContext children{ChunkGroup, group, nullptr};
  return self->ReadChildren(&children);
}

bool SceneFileReader::ReadMeshChunk(void* user, OpenChunk*, void* context) {
  SceneFileReader* self = Self(user);
  SceneMesh* mesh = NewRecord<SceneMesh>();
  self->Place(mesh, self->meshes, Context(context));
  self->ReadString(1, &mesh->name);
  self->SkipPayload(8);
  mesh->flags = self->ReadU32();
  // The optional fields follow in a fixed order. One whose flag is clear takes no bytes and keeps
  // its default.
  if (mesh->flags & MeshHasMatrix) self->ReadFloats(mesh->matrix, 16);
  if (mesh->flags & MeshHasBounds) {
    self->ReadFloats(mesh->boundsMin, 3);
    self->ReadFloats(mesh->boundsMax, 3);
  }
  if (mesh->flags & MeshHasExtraValue) mesh->extraValue = self->ReadU32();
  if (mesh->flags & MeshHasUserData) ReadUserData(*self, mesh->userDataSize, mesh->userData);
  // One set of flags serves the whole mesh, including chunks nested in its surface list. It can
  // live on the stack because ReadChildren uses it before this handler returns.
  MeshChunksSeen seen;
  ChunkContext children{ChunkMesh, mesh, &seen};
  return self->ReadChildren(&children);
}

bool SceneFileReader::ReadSurfacesChunk(void* user, OpenChunk*, void* context) {
  SceneFileReader* self = Self(user);
  const ChunkContext* parent = Context(context);
  if (!parent || parent->parentId != ChunkMesh || !parent->parent || !parent->seen || parent->seen->surfaces) {
    throw ErrBadContext;
  }
  parent->seen->surfaces = true;
  auto* mesh = static_cast<SceneMesh*>(parent->parent);
  const std::uint32_t count = self->ReadU32();
  // The count is widened first, so that the product cannot wrap in 32 bits and let a huge count
  // through to AddSurfaces.
  self->RequirePayload(std::uint64_t{count} * MinSurfaceEntrySize);
  const std::int64_t first = mesh->AddSurfaces(count);
  if (first < 0) throw ErrOutOfMemory;
  for (std::uint32_t i = 0; i < count; ++i) self->ReadSurfaceEntry(mesh->surfaces[first + i]);
  // The parent stays the mesh, because index and vertex chunks cover all its surfaces. Passing the
  // same seen on means a vertex chunk is accepted once, whether it lies under the mesh or under
  // the surface list.
  ChunkContext children{ChunkSurfaces, mesh, parent->seen};
  return self->ReadChildren(&children);
}

void SceneFileReader::ReadSurfaceEntry(SceneSurface* s) {
  s->flags = ReadU32();
  if (s->flags & SurfaceHasExtraVector) ReadFloats(s->extraVector, 3);
  if (s->flags & SurfaceHasExtraByte) s->extraByte = ReadU8();
  // The style flags come before the data block in the file although their flag bit is higher.
  if (s->flags & SurfaceHasStyleFlags) s->styleFlags = ReadU32();
  if (s->flags & SurfaceHasDataBlock) ReadDataBlock(&s->dataBlock);
  if (s->flags & SurfaceLayerFlags) {
    const std::uint8_t layers = ReadU8();
    // There is one 2-byte value per layer in each flagged array: 3 layers with 2 flags set need 3
    // * 2 * 2 = 12 bytes.
    RequirePayload(std::uint64_t{layers} * 2 * std::popcount(s->flags & SurfaceLayerFlags));
    const std::int64_t first = s->AddLayers(layers);
    if (first < 0) throw ErrOutOfMemory;
    // The table is built after AddLayers, which replaces the arrays; pointers taken earlier would
    // be dangling.
    const struct {
      std::uint32_t flag;
      std::uint16_t* array;
    } arrays[] = {{SurfaceHasLayerTextures, s->layerTextures},
                  {SurfaceHasLayerMaterials, s->layerMaterials},
                  {SurfaceHasLayerExtra1, s->layerExtra1},
                  {SurfaceHasLayerExtra2, s->layerExtra2}};
    for (const auto& a : arrays) {
      if (s->flags & a.flag) ReadPayload(a.array + first, std::uint64_t{layers} * 2);
    }
  }
  if (s->flags & SurfaceHasUserData) ReadUserData(*this, s->userDataSize, s->userData);
}

bool SceneFileReader::ReadIndicesChunk(void* user, OpenChunk*, void* context) {
  SceneFileReader* self = Self(user);
  const ChunkContext* parent = Context(context);
  if (!parent || parent->parentId != ChunkSurfaces || !parent->parent || !parent->seen || parent->seen->indices) {
    throw ErrBadContext;
  }
  parent->seen->indices = true;
  auto* mesh = static_cast<SceneMesh*>(parent->parent);
  self->SkipPayload(8);
  // The chunk holds one entry for each surface and no count of its own, so entries are matched to
  // surfaces by position.
  for (std::uint32_t i = 0; i < mesh->surfaceCount; ++i) self->ReadIndexEntry(mesh->surfaces[i]);
  return true;
}

void SceneFileReader::ReadIndexEntry(SceneSurface* s) {
  const std::uint16_t count = ReadU16();
  const std::uint8_t flags = ReadU8();
  const std::uint8_t kind = ReadU8();
  // A list of another kind is skipped, not treated as an error; the surface gets no indices from
  // it and its index fields are left as they were.
  if (kind != IndexKindRead) {
    SkipPayload(std::uint64_t{count} * ((flags & Index32Bit) ? 4 : 2));
    return;
  }
  const bool narrow = flags & Index16Bit;
  RequirePayload(std::uint64_t{count} * (narrow ? 2 : 4));
  const std::int64_t first = s->AddIndices(count);
  if (first < 0) throw ErrOutOfMemory;
  std::uint32_t* out = s->indices + first;
  if (!narrow) {
    ReadPayload(out, std::uint64_t{count} * 4);
  } else {
    const std::size_t perBatch = BatchBytes / 2;
    Reserve(scratch_, BatchBytes);
    // The largest list, 65535 narrow indices, takes two batches, of 32768 and 32767.
    for (std::size_t done = 0; done < count;) {
      const std::size_t n = std::min<std::size_t>(perBatch, count - done);
      ReadPayload(scratch_.data(), n * 2);
      const unsigned char* b = scratch_.data();
      // The low byte comes first: bytes 0x2C and 0x01 give 300.
      for (std::size_t k = 0; k < n; ++k) out[done + k] = std::uint32_t{b[2 * k]} | std::uint32_t{b[2 * k + 1]} << 8;
      done += n;
    }
  }
  s->indexFlags = flags;
  s->indexKind = kind;
}

bool SceneFileReader::ReadVerticesChunk(void* user, OpenChunk*, void* context) {
  SceneFileReader* self = Self(user);
  const ChunkContext* parent = Context(context);
  if (!parent || (parent->parentId != ChunkMesh && parent->parentId != ChunkSurfaces) || !parent->parent ||
      !parent->seen || parent->seen->vertices) {
    throw ErrBadContext;
  }
  parent->seen->vertices = true;
  auto* mesh = static_cast<SceneMesh*>(parent->parent);
  if (self->ReadU8() != VertexKindRead) return true;
  self->SkipPayload(4);
  const std::uint32_t entries = self->ReadU32();
  // Entries belong to the first surfaces in order, so there may be fewer entries than surfaces but
  // not more. A vertex chunk read ahead of the surface list finds surfaceCount 0 and fails unless
  // it has no entries.
  if (entries > mesh->surfaceCount) throw ErrBadContext;
  self->RequirePayload(std::uint64_t{entries} * MinVertexEntrySize);
  for (std::uint32_t i = 0; i < entries; ++i) self->ReadVertexEntry(mesh->surfaces[i]);
  return true;
}

void SceneFileReader::ReadVertexEntry(SceneSurface* s) {
  s->vertexPrimitive = ReadU8();
  const std::uint16_t count = ReadU16();
  const std::uint32_t flags = ReadU32();
  s->vertexFlags = flags;
  // Without a layout in the file there is one set of 2 floats. The array has 255 entries because
  // that is the largest setCount a byte can hold.
  std::uint8_t setCount = 1;
  std::uint8_t sizes[255] = {2};
  if (flags & VertexHasTexLayout) {
    setCount = ReadU8();
    ReadPayload(sizes, setCount);
  }
  s->texSetCount = setCount;
  if (setCount) {
    auto* copy = static_cast<std::uint8_t*>(std::malloc(setCount));
    if (!copy) throw ErrOutOfMemory;
    std::memcpy(copy, sizes, setCount);
    std::free(s->texSetSizes);
    s->texSetSizes = copy;
  }
  const bool texCoords = (flags & VertexHasTexCoords) && setCount;
  std::uint32_t texFloats = 0;
  if (texCoords) {
    for (std::uint8_t k = 0; k < setCount; ++k) texFloats += sizes[k];
  }
  const std::uint64_t stride = VertexStride(flags, texFloats);
  if (count == 0) return;
  // Vertices that take no bytes could not be checked against the payload, and the stride is a
  // divisor further down.
  if (stride == 0) throw ErrBadLength;
  // Every set costs each vertex a pointer in the record, whatever the set holds. A vertex may carry no
  // more sets than it takes bytes in the file, so the records stay within a fixed multiple of the file:
  // 255 empty sets over 4-byte vertices would turn a 256 KB list into 130 MB.
  if (texCoords && setCount > stride) throw ErrBadLength;
  RequirePayload(stride * count);
  const std::int64_t first = s->AddVertices(count);
  if (first < 0) throw ErrOutOfMemory;
  if (texCoords && !s->AllocateVertexTexCoordSets(static_cast<std::uint32_t>(first), count, setCount, sizes)) {
    throw ErrOutOfMemory;
  }

  // A stride of 32 gives 2048 vertices to a batch, so 5000 are read as 2048, 2048 and 904. With
  // 255 sets of 255 floats the stride exceeds BatchBytes and the quotient is 0; the lower bound of
  // 1 keeps the loop moving.
  const std::size_t perBatch = std::max<std::size_t>(1, BatchBytes / stride);
  Reserve(scratch_, perBatch * stride);
  SceneVertex* v = s->vertices + first;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min<std::size_t>(perBatch, count - done);
    ReadPayload(scratch_.data(), n * stride);
    const unsigned char* b = scratch_.data();
    // v runs on across batches, while b starts again at the front of the buffer. Each pass must
    // consume exactly stride bytes, in the file's field order, or the following vertices would be
    // read from the wrong offset.
    for (std::size_t k = 0; k < n; ++k, ++v) {
      if (flags & VertexHasPosition) b = Take(b, v->position);
      if (flags & VertexHasExtra1) b = Take(b, v->extra1);
      if (flags & VertexHasNormal) b = Take(b, v->normal);
      if (flags & VertexHasExtra2) b = Take(b, v->extra2);
      if (flags & VertexHasExtra3) b = Take(b, v->extra3);
      if (flags & VertexHasExtra4) b = Take(b, v->extra4);
      if (texCoords) {
        for (std::uint8_t set = 0; set < setCount; ++set) {
          if (!sizes[set]) continue;
          std::memcpy(v->texSets[set], b, sizes[set] * sizeof(float));
          b += sizes[set] * sizeof(float);
        }
      }
    }
    done += n;
  }
}

bool SceneFileReader::ReadEntityChunk(void* user, OpenChunk* chunk, void* context) {
  SceneFileReader* self = Self(user);
  SceneEntity* entity = NewRecord<SceneEntity>();
  self->Place(entity, self->entities, Context(context));
  entity->authorLength = chunk->header.authorLength;
  std::memcpy(entity->author, chunk->header.author, entity->authorLength);
  entity->type = self->ReadU16();
  self->ReadString(1, &entity->name);
  self->SkipPayload(4);
  self->ReadFloats(entity->matrix, 16);
  const std::uint32_t size = self->ReadU32();
  self->RequirePayload(size);
  // AllocateData gives a buffer even for size 0, so false means that memory ran out.
  if (!entity->AllocateData(size)) throw ErrOutOfMemory;
  self->ReadPayload(entity->data, size);
  return true;
}

bool SceneFileReader::ReadMaterialsChunk(void* user, OpenChunk*, void*) {
  SceneFileReader* self = Self(user);
  const std::uint32_t count = self->ReadU32();
  self->RequirePayload(std::uint64_t{count} * MinMaterialEntrySize);
  for (std::uint32_t i = 0; i < count; ++i) {
    SceneMaterial* m = NewRecord<SceneMaterial>();
    // Materials go to the reader's list even under KeepHierarchy, as this handler does not use its
    // context.
    Append(self->materials, m);
    self->ReadString(1, &m->name);
    for (SceneColor* c : {&m->diffuse, &m->ambient, &m->emissive, &m->specular}) {
      c->r = self->ReadF32();
      c->g = self->ReadF32();
      c->b = self->ReadF32();
      c->a = self->ReadF32();
    }
    m->power = self->ReadF32();
  }
  return true;
}

bool SceneFileReader::ReadTexturesChunk(void* user, OpenChunk*, void*) {
  SceneFileReader* self = Self(user);
  const std::uint32_t count = self->ReadU32();
  self->RequirePayload(std::uint64_t{count} * MinTextureEntrySize);
  for (std::uint32_t i = 0; i < count; ++i) {
    SceneTexture* t = NewRecord<SceneTexture>();
    Append(self->textures, t);
    t->kind = self->ReadU8();
    self->ReadString(2, &t->name);
    t->extraByte = self->ReadU8();
    const std::uint32_t size = self->ReadU32();
    // The size has 32 bits in the file and 16 in the record, so the limit is checked before the
    // value is narrowed. A size of 0 leaves data null.
    if (size > MaxTextureDataSize) throw ErrBadLength;
    if (size == 0) continue;
    self->RequirePayload(size);
    t->data = static_cast<std::uint8_t*>(std::malloc(size));
    if (!t->data) throw ErrOutOfMemory;
    t->dataSize = static_cast<std::uint16_t>(size);
    self->ReadPayload(t->data, size);
  }
  return true;
}

}  // namespace scenefile
