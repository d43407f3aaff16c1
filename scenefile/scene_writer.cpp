/*
 * Lays scene records out as chunk bytes in one growing buffer. The record functions emit payload
 * fields through the Put calls, while BeginChunk and EndChunk wrap them in a header and a footer.
 * Lengths and last-chunk marks are not known when their place is reached, so placeholders go out
 * first and are patched by offset once the chunk or its level closes. The open_ stack holds the
 * chunks still being written, which means begins and ends must nest and a chunk's own data must
 * precede its children. Bytes settles the top level, and Save passes the result to a
 * ChunkFileReader opened for writing.
 */
#include "scenefile/scene_writer.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "scenefile/chunk_reader.h"
#include "scenefile/scene_reader.h"

namespace scenefile {

namespace {

// The tests run left to right, so texSetSizes is read only when there is exactly one set and an
// array. A surface with no sets is not default either: its layout is written out with a count of
// 0.
bool IsDefaultLayout(const SceneSurface& s) { return s.texSetCount == 1 && s.texSetSizes && s.texSetSizes[0] == 2; }

// Every vertex entry that was read leaves a mark: a layout (texSetCount), vertices, or the layout flag.
bool HasVertexList(const SceneSurface& s) {
  return s.texSetCount != 0 || s.vertexCount != 0 || s.vertexFlags != 0 || s.vertexPrimitive != 0;
}

}  // namespace

SceneFileWriter::SceneFileWriter() {
  // 4 + 4 + 16 = 24 bytes. Because they are there from the start, no chunk offset can be 0, which
  // lets 0 stand for "not set" in dataEnd and the mark offsets.
  PutBytes(FileMagic, 4);
  PutU32(FileVersion);
  PutZeros(16);
}

// ---- chunk level

void SceneFileWriter::BeginChunk(std::uint16_t id, const char* author, std::uint8_t authorLength) {
  // Only the first child ends the parent's data; for later children dataEnd is already set and
  // must not move past the earlier ones.
  if (!open_.empty() && open_.back().dataEnd == 0) EndData();
  Open chunk;
  chunk.headerOffset = bytes_.size();
  PutBytes(HeadMarker, 4);
  PutU16(id);
  PutU32(0);  // chunkLength, patched by EndChunk
  PutU32(0);  // dataLength, patched by EndChunk
  // A null author forces the length to 0, so the length byte agrees with the bytes that follow it.
  PutU8(author ? authorLength : 0);
  if (author && authorLength) PutBytes(author, authorLength);
  // Taken after the author tag, so neither length counts the header or the tag.
  chunk.dataStart = bytes_.size();
  chunk.dataEnd = 0;
  chunk.lastMarkAt = 0;
  open_.push_back(chunk);
}

void SceneFileWriter::EndData() {
  assert(!open_.empty() && "EndData needs an open chunk");
  // The first call wins. EndChunk calls this again after the children are written, and moving the
  // boundary then would count them as the chunk's own data.
  if (open_.back().dataEnd == 0) open_.back().dataEnd = bytes_.size();
}

void SceneFileWriter::EndChunk() {
  assert(!open_.empty() && "EndChunk without BeginChunk");
  EndData();
  // Copied because pop_back destroys the element. The pop comes before the mark is stored below,
  // so that open_.back() is then the parent.
  const Open chunk = open_.back();
  open_.pop_back();
  // Offset 6 skips the marker (4) and id (2), and 10 skips chunkLength too. With 10 data bytes and
  // one empty, untagged child (15 header + 6 footer bytes), chunkLength is 31 and dataLength 10.
  // The chunk's own footer is not counted, as it is written afterwards.
  PatchU32(chunk.headerOffset + 6, static_cast<std::uint32_t>(bytes_.size() - chunk.dataStart));
  PatchU32(chunk.headerOffset + 10, static_cast<std::uint32_t>(chunk.dataEnd - chunk.dataStart));
  // No more children can follow, so the last one closed gets the final mark; 0 means there were
  // none.
  if (chunk.lastMarkAt) PatchU16(chunk.lastMarkAt, LastChunkMark);
  PutBytes(FootMarker, 4);
  const std::size_t markAt = bytes_.size();
  // Not last until a level closes over it; then its mark is patched to LastChunkMark.
  PutU16(NotLastChunkMark);
  (open_.empty() ? topLastMarkAt_ : open_.back().lastMarkAt) = markAt;
}

void SceneFileWriter::PatchU32(std::size_t at, std::uint32_t v) {
  // Low byte first, matching PutU32, and overwriting in place so later offsets stay valid.
  for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void SceneFileWriter::PatchU16(std::size_t at, std::uint16_t v) {
  bytes_[at] = static_cast<std::uint8_t>(v);
  bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void SceneFileWriter::PutU8(std::uint8_t v) { bytes_.push_back(v); }

void SceneFileWriter::PutU16(std::uint16_t v) {
  PutU8(static_cast<std::uint8_t>(v));
  PutU8(static_cast<std::uint8_t>(v >> 8));
}

void SceneFileWriter::PutU32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) PutU8(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Copies the bit pattern, so negative zero and NaN bits are kept.
void SceneFileWriter::PutF32(float v) { PutU32(std::bit_cast<std::uint32_t>(v)); }

void SceneFileWriter::PutFloats(const float* v, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) PutF32(v[i]);
}

void SceneFileWriter::PutBytes(const void* bytes, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  // A size of 0 inserts nothing, even with a null pointer. The source must not lie inside bytes_,
  // which may reallocate here.
  bytes_.insert(bytes_.end(), b, b + size);
}

void SceneFileWriter::PutZeros(std::size_t size) { bytes_.resize(bytes_.size() + size, 0); }

void SceneFileWriter::PutString(int width, const char* text) {
  assert((width == 1 || width == 2) && "string length fields are 1 or 2 bytes wide");
  const std::size_t limit = width == 1 ? 0xFF : 0xFFFF;
  std::size_t length = text ? std::strlen(text) : 0;
  assert(length <= limit && "string too long for its length field");
  // With asserts compiled out the text is cut instead of the length wrapping: 300 characters at
  // width 1 give 255, not 44.
  if (length > limit) length = limit;
  if (width == 1) {
    PutU8(static_cast<std::uint8_t>(length));
  } else {
    PutU16(static_cast<std::uint16_t>(length));
  }
  PutBytes(text, length);
}

// ---- records

void SceneFileWriter::WriteMesh(const SceneMesh& m) {
  BeginChunk(ChunkMesh);
  PutString(1, m.name);
  PutZeros(8);
  PutU32(m.flags);
  // The flags written just above announce which optional fields follow, so each test must use the
  // same bit and keep this order.
  if (m.flags & MeshHasMatrix) PutFloats(m.matrix, 16);
  if (m.flags & MeshHasBounds) {
    PutFloats(m.boundsMin, 3);
    PutFloats(m.boundsMax, 3);
  }
  if (m.flags & MeshHasExtraValue) PutU32(m.extraValue);
  if (m.flags & MeshHasUserData) {
    PutU16(m.userDataSize);
    PutBytes(m.userData, m.userDataSize);
  }
  // Vertex and index chunks are written as children of the surface chunk, so a mesh without
  // surfaces gets none of the three.
  if (m.surfaceCount) {
    BeginChunk(ChunkSurfaces);
    PutU32(m.surfaceCount);
    for (std::uint32_t i = 0; i < m.surfaceCount; ++i) WriteSurfaceEntry(*m.surfaces[i]);

    std::uint32_t vertexEntries = 0;
    for (std::uint32_t i = 0; i < m.surfaceCount; ++i) {
      // Entries are matched to surfaces by position. If only surfaces 0 and 2 of 4 have lists,
      // this ends at 3, and surface 1 is written as an empty entry to hold its place.
      if (HasVertexList(*m.surfaces[i])) vertexEntries = i + 1;
    }
    if (vertexEntries) {
      BeginChunk(ChunkVertices);
      PutU8(VertexKindRead);
      PutZeros(4);
      PutU32(vertexEntries);
      for (std::uint32_t i = 0; i < vertexEntries; ++i) WriteVertexEntry(*m.surfaces[i]);
      EndChunk();
    }

    bool anyIndices = false;
    for (std::uint32_t i = 0; i < m.surfaceCount; ++i) anyIndices |= m.surfaces[i]->indexKind == IndexKindRead;
    if (anyIndices) {
      BeginChunk(ChunkIndices);
      PutZeros(8);
      for (std::uint32_t i = 0; i < m.surfaceCount; ++i) {
        const SceneSurface& s = *m.surfaces[i];
        // Four zero bytes keep the place of a surface without a readable index list, so the
        // following entries still meet their own surfaces.
        if (s.indexKind != IndexKindRead) {
          PutU16(0);
          PutU8(0);
          PutU8(0);
          continue;
        }
        PutU16(s.indexCount);
        PutU8(s.indexFlags);
        PutU8(s.indexKind);
        const bool narrow = s.indexFlags & Index16Bit;
        for (std::uint16_t k = 0; k < s.indexCount; ++k) {
          if (narrow) {
            PutU16(static_cast<std::uint16_t>(s.indices[k]));
          } else {
            PutU32(s.indices[k]);
          }
        }
      }
      EndChunk();
    }
    EndChunk();
  }
  EndChunk();
}

void SceneFileWriter::WriteSurfaceEntry(const SceneSurface& s) {
  PutU32(s.flags);
  if (s.flags & SurfaceHasExtraVector) PutFloats(s.extraVector, 3);
  if (s.flags & SurfaceHasExtraByte) PutU8(s.extraByte);
  if (s.flags & SurfaceHasStyleFlags) PutU32(s.styleFlags);
  if (s.flags & SurfaceHasDataBlock) {
    PutU8(s.dataBlock.kind);
    PutU16(s.dataBlock.size);
    PutBytes(s.dataBlock.data, s.dataBlock.size);
  }
  if (s.flags & SurfaceLayerFlags) {
    PutU8(s.layerCount);
    const struct {
      std::uint32_t flag;
      const std::uint16_t* array;
    } arrays[] = {{SurfaceHasLayerTextures, s.layerTextures},
                  {SurfaceHasLayerMaterials, s.layerMaterials},
                  {SurfaceHasLayerExtra1, s.layerExtra1},
                  {SurfaceHasLayerExtra2, s.layerExtra2}};
    for (const auto& a : arrays) {
      if (!(s.flags & a.flag)) continue;
      // A missing array is written as zeros, so the entry still has layerCount values for each
      // flag set.
      for (std::uint8_t k = 0; k < s.layerCount; ++k) PutU16(a.array ? a.array[k] : 0);
    }
  }
  if (s.flags & SurfaceHasUserData) {
    PutU16(s.userDataSize);
    PutBytes(s.userData, s.userDataSize);
  }
}

void SceneFileWriter::WriteVertexEntry(const SceneSurface& s) {
  std::uint32_t flags = s.vertexFlags;
  // Added to a local copy; the record is const, and everything below must test this copy to agree
  // with the flags written.
  if (!IsDefaultLayout(s)) flags |= VertexHasTexLayout;
  PutU8(s.vertexPrimitive);
  PutU16(s.vertexCount);
  PutU32(flags);
  if (flags & VertexHasTexLayout) {
    PutU8(s.texSetCount);
    PutBytes(s.texSetSizes, s.texSetCount);
  }
  const bool texCoords = (flags & VertexHasTexCoords) && s.texSetCount;
  for (std::uint16_t j = 0; j < s.vertexCount; ++j) {
    const SceneVertex& v = s.vertices[j];
    if (flags & VertexHasPosition) PutFloats(v.position, 3);
    if (flags & VertexHasExtra1) PutU32(v.extra1);
    if (flags & VertexHasNormal) PutFloats(v.normal, 3);
    if (flags & VertexHasExtra2) PutU32(v.extra2);
    if (flags & VertexHasExtra3) PutU32(v.extra3);
    if (flags & VertexHasExtra4) PutU32(v.extra4);
    if (!texCoords) continue;
    for (std::uint8_t k = 0; k < s.texSetCount; ++k) {
      const std::uint8_t size = s.texSetSizes[k];
      if (!size) continue;
      // A set the vertex lacks becomes zeros, 8 bytes for a set of 2 floats, so that all vertices
      // of the surface take the same number of bytes.
      if (k < v.texSetCount && v.texSets && v.texSets[k]) {
        PutFloats(v.texSets[k], size);
      } else {
        PutZeros(std::size_t{size} * 4);
      }
    }
  }
}

void SceneFileWriter::WriteEntity(const SceneEntity& e) {
  BeginChunk(ChunkEntity, e.author, e.authorLength);
  PutU16(e.type);
  PutString(1, e.name);
  PutZeros(4);
  PutFloats(e.matrix, 16);
  PutU32(e.dataSize);
  PutBytes(e.data, e.dataSize);
  EndChunk();
}

void SceneFileWriter::WriteGroup(const SceneGroup& g) {
  BeginChunk(ChunkGroup);
  PutString(1, g.name);
  for (std::uint32_t i = 0; i < g.childCount; ++i) {
    // Null children are skipped. The first child written ends the group's own data, which is just
    // its name.
    if (g.children[i]) WriteRecord(*g.children[i]);
  }
  EndChunk();
}

void SceneFileWriter::WriteRecord(const SceneRecord& record) {
  // Picks the writer by the record's run-time type; nested groups recurse through WriteGroup.
  // Without asserts an unknown type writes nothing.
  if (auto* mesh = dynamic_cast<const SceneMesh*>(&record)) {
    WriteMesh(*mesh);
  } else if (auto* entity = dynamic_cast<const SceneEntity*>(&record)) {
    WriteEntity(*entity);
  } else if (auto* group = dynamic_cast<const SceneGroup*>(&record)) {
    WriteGroup(*group);
  } else {
    assert(false && "a group holds meshes, entities and groups only");
  }
}

void SceneFileWriter::WriteMaterials(const SceneMaterial* const* materials, std::size_t count) {
  BeginChunk(ChunkMaterials);
  PutU32(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const SceneMaterial& m = *materials[i];
    PutString(1, m.name);
    // This order is part of the layout. With an empty name an entry takes 1 + 4 * 16 + 4 = 69
    // bytes, the minimum the reader checks counts against.
    for (const SceneColor* c : {&m.diffuse, &m.ambient, &m.emissive, &m.specular}) {
      PutF32(c->r);
      PutF32(c->g);
      PutF32(c->b);
      PutF32(c->a);
    }
    PutF32(m.power);
  }
  EndChunk();
}

void SceneFileWriter::WriteTextures(const SceneTexture* const* textures, std::size_t count) {
  BeginChunk(ChunkTextures);
  PutU32(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const SceneTexture& t = *textures[i];
    PutU8(t.kind);
    PutString(2, t.name);
    PutU8(t.extraByte);
    PutU32(t.dataSize);
    PutBytes(t.data, t.dataSize);
  }
  EndChunk();
}

void SceneFileWriter::WriteScene(const SceneFileReader& scene) {
  // An empty list writes no chunk at all, rather than one with a count of 0.
  if (!scene.materials.empty()) WriteMaterials(scene.materials.data(), scene.materials.size());
  if (!scene.textures.empty()) WriteTextures(scene.textures.data(), scene.textures.size());
  for (const SceneMesh* m : scene.meshes) WriteMesh(*m);
  for (const SceneEntity* e : scene.entities) WriteEntity(*e);
  for (const SceneGroup* g : scene.groups) WriteGroup(*g);
}

const std::vector<std::uint8_t>& SceneFileWriter::Bytes() {
  assert(open_.empty() && "every chunk must be closed before the file is taken");
  // The top level has no enclosing EndChunk to patch its last mark, so it is done here. Repeating
  // it writes the same value, and a file without chunks has no mark to patch.
  if (topLastMarkAt_) PatchU16(topLastMarkAt_, LastChunkMark);
  return bytes_;
}

bool SceneFileWriter::Save(const char* path) {
  const std::vector<std::uint8_t>& bytes = Bytes();
  ChunkFileReader file;
  try {
    file.Open(path, ReaderWrite, nullptr);
  } catch (ErrorCode) {
    return false;
  }
  const std::size_t rest = bytes.size() - FileHeaderSize;
  // Flush runs only after a complete write, and the file is closed whichever of the two fails.
  const bool ok = file.Write(bytes.data() + FileHeaderSize, rest) == rest && file.Flush();
  file.Close();
  return ok;
}

}  // namespace scenefile
