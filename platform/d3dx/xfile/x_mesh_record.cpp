/*
 * Converts a mesh record to a flat byte stream and back, checking everything on the way in. The
 * layout is a 24-byte header of six 32-bit values, the vertex arrays, the face arrays, then the
 * materials with their names. Writing and reading must keep the same order and sizes, as the
 * stream carries no field tags; a layout change needs a new version number. Values are copied in
 * the machine's own byte order, so both sides must share it.
 */
#include "platform/d3dx/xfile/x_mesh_record.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t RecordMagic = 0x524d584c;  // "LXMR"
constexpr uint32_t RecordVersion = 1;
constexpr uint32_t FlagColors = 1;

class Writer {
 public:
  void U32(uint32_t value) { Raw(&value, 4); }
  void F32(float value) { Raw(&value, 4); }
  void Raw(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
  }
  std::vector<uint8_t> out;
};

// Reads forward through a buffer it does not own. offset_ never passes size_, so the subtraction
// in Raw cannot wrap, and a refused read moves nothing.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U32(uint32_t* value) { return Raw(value, 4); }
  bool Raw(void* out, size_t size) {
    if (size > size_ - offset_) return false;
    // memcpy must not be given null pointers even for zero bytes, and an empty vector's data() may
    // be null.
    if (size != 0) std::memcpy(out, data_ + offset_, size);
    offset_ += size;
    return true;
  }
  size_t Left() const { return size_ - offset_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

bool AllFinite(const std::vector<float>& values) {
  for (float value : values)
    if (!std::isfinite(value)) return false;
  return true;
}

bool Fail(std::string* why, const char* reason, XMeshRecord* record) {
  if (why != nullptr) *why = reason;
  *record = XMeshRecord{};
  return false;
}

template <class T>
bool ReadArray(Reader& reader, std::vector<T>* values, size_t count) {
  // Dividing avoids an overflow that count * sizeof(T) could have. With 100 bytes left, 25 floats
  // pass and 26 fail.
  if (count > reader.Left() / sizeof(T)) return false;  // before allocating for it
  values->resize(count);
  return reader.Raw(values->data(), count * sizeof(T));
}

}  // namespace

// Checks nothing: the counts come from the record's fields but each array is written at its own
// length, so a record whose arrays disagree with its counts is refused by ParseXMeshRecord. One
// triangle without colours and with one unnamed material takes 24 + 96 + 16 + 48 = 184 bytes.
std::vector<uint8_t> SerializeXMeshRecord(const XMeshRecord& record) {
  Writer writer;
  writer.U32(RecordMagic);
  writer.U32(RecordVersion);
  writer.U32(record.hasColors ? FlagColors : 0);
  writer.U32(record.vertexCount);
  writer.U32(record.FaceCount());
  writer.U32(static_cast<uint32_t>(record.materials.size()));
  writer.Raw(record.positions.data(), record.positions.size() * 4);
  writer.Raw(record.normals.data(), record.normals.size() * 4);
  writer.Raw(record.texCoords.data(), record.texCoords.size() * 4);
  if (record.hasColors) writer.Raw(record.colors.data(), record.colors.size() * 4);
  writer.Raw(record.indices.data(), record.indices.size() * 4);
  writer.Raw(record.attributes.data(), record.attributes.size() * 4);
  for (const XMaterialRecord& material : record.materials) {
    for (float v : material.diffuse) writer.F32(v);
    for (float v : material.specular) writer.F32(v);
    for (float v : material.emissive) writer.F32(v);
    writer.F32(material.power);
    writer.U32(static_cast<uint32_t>(material.textureName.size()));
    writer.Raw(material.textureName.data(), material.textureName.size());
  }
  // A member is not moved implicitly on return, so without std::move the whole stream would be
  // copied.
  return std::move(writer.out);
}

// Header limits come first, then array sizes, then values, so that no count is used before it is
// checked. Failures go through Fail, which empties the record, so a caller never sees a
// half-filled one.
bool ParseXMeshRecord(const uint8_t* data, size_t size, XMeshRecord* record, std::string* why) {
  *record = XMeshRecord{};
  if (data == nullptr) return Fail(why, "no data", record);
  Reader reader(data, size);
  uint32_t magic = 0, version = 0, flags = 0, vertexCount = 0, faceCount = 0, materialCount = 0;
  if (!reader.U32(&magic) || !reader.U32(&version) || !reader.U32(&flags) || !reader.U32(&vertexCount) ||
      !reader.U32(&faceCount) || !reader.U32(&materialCount))
    return Fail(why, "truncated header", record);
  if (magic != RecordMagic || version != RecordVersion) return Fail(why, "not a mesh record", record);
  // Flags of 3, for example, leave 2 after masking and are refused.
  if ((flags & ~FlagColors) != 0) return Fail(why, "unknown flags", record);
  if (vertexCount == 0 || faceCount == 0) return Fail(why, "empty mesh", record);
  if (vertexCount > XRecordMaxVertices || faceCount > XRecordMaxFaces || materialCount > XRecordMaxMaterials)
    return Fail(why, "counts beyond the limits", record);
  try {
    record->vertexCount = vertexCount;
    record->hasColors = (flags & FlagColors) != 0;
    // The counts are widened to size_t before multiplying. The order is that of
    // SerializeXMeshRecord, and colours take up bytes only when their flag is set.
    if (!ReadArray(reader, &record->positions, size_t{vertexCount} * 3) ||
        !ReadArray(reader, &record->normals, size_t{vertexCount} * 3) ||
        !ReadArray(reader, &record->texCoords, size_t{vertexCount} * 2) ||
        (record->hasColors && !ReadArray(reader, &record->colors, vertexCount)) ||
        !ReadArray(reader, &record->indices, size_t{faceCount} * 3) ||
        !ReadArray(reader, &record->attributes, faceCount))
      return Fail(why, "counts do not match the bytes received", record);
    if (!AllFinite(record->positions) || !AllFinite(record->normals) || !AllFinite(record->texCoords))
      return Fail(why, "a vertex value is not finite", record);
    for (uint32_t index : record->indices)
      if (index >= vertexCount) return Fail(why, "a face index is not below the vertex count", record);
    // With no materials, attribute 0 is still allowed, because D3DXMeshFromXRecord adds one
    // material for such a record.
    uint32_t attributeLimit = materialCount == 0 ? 1 : materialCount;
    for (uint32_t attribute : record->attributes)
      if (attribute >= attributeLimit) return Fail(why, "a face names a material that does not exist", record);
    // Each material takes at least 48 bytes, so a count the data cannot hold fails before allocating.
    if (materialCount > reader.Left() / 48) return Fail(why, "counts do not match the bytes received", record);
    record->materials.resize(materialCount);
    for (XMaterialRecord& material : record->materials) {
      float values[11];
      uint32_t nameBytes = 0;
      if (!reader.Raw(values, sizeof values) || !reader.U32(&nameBytes))
        return Fail(why, "truncated material", record);
      for (float v : values)
        if (!std::isfinite(v)) return Fail(why, "a material value is not finite", record);
      // The 11 floats are diffuse at 0 to 3, specular at 4 to 6, emissive at 7 to 9 and power at
      // 10.
      std::memcpy(material.diffuse, values, 16);
      std::memcpy(material.specular, values + 4, 12);
      std::memcpy(material.emissive, values + 7, 12);
      material.power = values[10];
      if (nameBytes > XRecordMaxNameBytes || nameBytes > reader.Left()) return Fail(why, "bad texture name", record);
      material.textureName.resize(nameBytes);
      // The result needs no check, as the length was compared with the bytes left just above.
      reader.Raw(material.textureName.data(), nameBytes);
      // The name is later handed out as a C string, where an embedded zero would cut it short.
      if (material.textureName.find('\0') != std::string::npos) return Fail(why, "bad texture name", record);
    }
  } catch (const std::bad_alloc&) {
    return Fail(why, "out of memory", record);
  }
  // The record must use up the input exactly; surplus bytes mean the counts and the data disagree.
  if (reader.Left() != 0) return Fail(why, "bytes after the record", record);
  return true;
}
