// The plain mesh that the isolated .x reader hands back through its pipe, and its wire form.
//
// The reader runs in a child process because the .x parser it uses is not safe on damaged files. What
// comes back is therefore untrusted too: `ParseXMeshRecord` checks every count against the bytes
// received, every index against the vertex count, every attribute against the material count and every
// float for being finite, before anything is built from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct XMaterialRecord {
  float diffuse[4] = {0, 0, 0, 0};  // r, g, b, a
  float specular[3] = {0, 0, 0};
  float emissive[3] = {0, 0, 0};
  float power = 0;
  std::string textureName;  // as written in the file; empty when the material has none
};

// One indexed triangle mesh. Faces are triples of indices into the vertex arrays; attributes hold the
// material index of each face.
struct XMeshRecord {
  uint32_t vertexCount = 0;
  bool hasColors = false;
  std::vector<float> positions;   // 3 per vertex
  std::vector<float> normals;     // 3 per vertex
  std::vector<float> texCoords;   // 2 per vertex
  std::vector<uint32_t> colors;   // 1 per vertex (0xAARRGGBB) when hasColors
  std::vector<uint32_t> indices;  // 3 per face
  std::vector<uint32_t> attributes;
  std::vector<XMaterialRecord> materials;

  uint32_t FaceCount() const { return static_cast<uint32_t>(attributes.size()); }
};

// Limits of what the parent accepts.
constexpr uint32_t XRecordMaxVertices = 1u << 24;
constexpr uint32_t XRecordMaxFaces = 1u << 24;
constexpr uint32_t XRecordMaxMaterials = 1u << 16;
constexpr uint32_t XRecordMaxNameBytes = 4096;

std::vector<uint8_t> SerializeXMeshRecord(const XMeshRecord& record);

// Fills `record` from wire bytes and returns true only when every check passes; otherwise returns
// false with a short reason in `why` (when given) and `record` emptied.
bool ParseXMeshRecord(const uint8_t* data, size_t size, XMeshRecord* record, std::string* why);
