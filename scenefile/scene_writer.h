#pragma once
// SceneFileWriter: builds a scene file in memory, from records or chunk by chunk, and saves it. It
// computes every chunk's chunkLength and dataLength, writes the footers with LastChunkMark on the last
// chunk of each level and carries author tags. A file written from records reads back into equal records
// (scenefile/record_compare.h), provided the records are ones the format can express:
//   - a vertex list is written with its layout when vertexFlags has VertexHasTexLayout or the layout is
//     not the default one set of 2 floats (the flag is then added);
//   - the vertex chunk covers surfaces up to the last one that has a vertex list (any of texSetCount,
//     vertexCount, vertexFlags, vertexPrimitive not 0); the index chunk covers every surface, with a
//     skipped entry where indexKind is not 1;
//   - 16-bit indices (Index16Bit) keep their low 16 bits; strings keep at most 255 (65535 for texture
//     names) bytes.
// The chunk-level operations also let tests write payloads the records cannot express.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scenefile/format.h"
#include "scenefile/records.h"

namespace scenefile {

class SceneFileReader;

class SceneFileWriter {
 public:
  SceneFileWriter();  // starts with the 24-byte file header

  // ---- chunk level
  void BeginChunk(std::uint16_t id, const char* author = nullptr, std::uint8_t authorLength = 0);
  // Ends the current chunk's own data: what follows are its children. Implied by the first child's
  // BeginChunk and by EndChunk.
  void EndData();
  void EndChunk();
  std::uint32_t OpenChunks() const { return static_cast<std::uint32_t>(open_.size()); }

  void PutU8(std::uint8_t v);
  void PutU16(std::uint16_t v);
  void PutU32(std::uint32_t v);
  void PutF32(float v);
  void PutFloats(const float* v, std::size_t count);
  void PutBytes(const void* bytes, std::size_t size);
  void PutZeros(std::size_t size);
  // Length field of width bytes (1 or 2), then the bytes; null writes length 0.
  void PutString(int width, const char* text);

  // ---- records
  void WriteMesh(const SceneMesh& mesh);
  void WriteEntity(const SceneEntity& entity);
  void WriteGroup(const SceneGroup& group);  // with its children, nested groups included
  void WriteMaterials(const SceneMaterial* const* materials, std::size_t count);
  void WriteTextures(const SceneTexture* const* textures, std::size_t count);
  // The reader's lists: materials, textures, meshes, entities, then groups.
  void WriteScene(const SceneFileReader& scene);

  // The finished file (every chunk must be closed). Can be called more than once.
  const std::vector<std::uint8_t>& Bytes();
  // Writes Bytes() to path through the chunk reader's write mode. False when the file cannot be written.
  bool Save(const char* path);

 private:
  struct Open {
    std::size_t headerOffset;
    std::size_t dataStart;
    std::size_t dataEnd;     // 0 while the chunk's own data is still being written
    std::size_t lastMarkAt;  // offset of the last child's footer mark, 0 when it has no children
  };
  void PatchU32(std::size_t at, std::uint32_t v);
  void PatchU16(std::size_t at, std::uint16_t v);
  void WriteSurfaceEntry(const SceneSurface& s);
  void WriteVertexEntry(const SceneSurface& s);
  void WriteRecord(const SceneRecord& record);

  std::vector<std::uint8_t> bytes_;
  std::vector<Open> open_;
  std::size_t topLastMarkAt_ = 0;
};

}  // namespace scenefile
