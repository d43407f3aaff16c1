/*
 * Checks that mesh records survive serializing and parsing, and that the parser refuses damaged
 * bytes. Triangle() supplies the valid record for both tests, and the offset constants locate
 * fields in its serialized bytes, so a change to its arrays or to the wire layout must be carried
 * into them. The refusal test damages a fresh copy of the good bytes for each case and expects
 * false, a reason and an empty output record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "platform/d3dx/xfile/x_mesh_record.h"

namespace {

XMeshRecord Triangle() {
  XMeshRecord r;
  r.vertexCount = 3;
  r.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  r.normals = {0, 0, -1, 0, 0, -1, 0, 0, -1};
  r.texCoords = {0, 0, 1, 0, 0, 1};
  r.indices = {0, 1, 2};
  r.attributes = {1};
  r.materials.resize(2);
  // Only the last material has a name, so these characters are the final bytes of the serialized
  // record; the cases that edit the end of the buffer rely on that.
  r.materials[1].textureName = "Textures\\Rock.bmp";
  r.materials[1].diffuse[0] = 1;
  return r;
}

// Offsets into the wire form of Triangle(): a 24-byte header, then the arrays in order.
constexpr size_t VertexCountAt = 12, FaceCountAt = 16, MaterialCountAt = 20, PositionsAt = 24;
// The three arrays hold 9, 9 and 6 floats, so the indices start at 24 + 96 = 120 and the
// attributes, after three 4-byte indices, at 132. Colors would shift both, and Triangle() has
// none.
constexpr size_t IndicesAt = PositionsAt + 4 * (9 + 9 + 6), AttributesAt = IndicesAt + 12;

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void PutF32(std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

TEST(XMeshRecord, RoundTripsThroughItsWireForm) {
  XMeshRecord in = Triangle();
  // Triangle() has no colors, so they are added here to cover the optional array as well.
  in.hasColors = true;
  in.colors = {0xff102030u, 0xff000000u, 0x80ffffffu};
  std::vector<uint8_t> bytes = SerializeXMeshRecord(in);
  XMeshRecord out;
  std::string why;
  ASSERT_TRUE(ParseXMeshRecord(bytes.data(), bytes.size(), &out, &why)) << why;
  EXPECT_EQ(out.vertexCount, 3u);
  EXPECT_EQ(out.positions, in.positions);
  EXPECT_EQ(out.colors, in.colors);
  EXPECT_EQ(out.indices, in.indices);
  EXPECT_EQ(out.attributes, in.attributes);
  ASSERT_EQ(out.materials.size(), 2u);
  EXPECT_EQ(out.materials[1].textureName, "Textures\\Rock.bmp");
  EXPECT_EQ(out.materials[1].diffuse[0], 1.0f);
}

TEST(XMeshRecord, RefusesWhatTheParentMustNotBuild) {
  const std::vector<uint8_t> good = SerializeXMeshRecord(Triangle());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Positions take 36 bytes and normals another 36, so texture coordinates start at PositionsAt +
  // 72. The first material follows the single attribute at AttributesAt + 4, with its power 40
  // bytes in and its name length 44 bytes in. Limits are tested at the edge: index 3 with 3
  // vertices, attribute 2 with 2 materials.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut in the header", [](auto& b) { b.resize(10); }},
      {"wrong magic", [](auto& b) { b[0] ^= 1; }},
      {"unknown flags", [](auto& b) { PutU32(b, 8, 6); }},
      {"no vertices", [](auto& b) { PutU32(b, VertexCountAt, 0); }},
      {"no faces", [](auto& b) { PutU32(b, FaceCountAt, 0); }},
      {"more vertices than bytes", [](auto& b) { PutU32(b, VertexCountAt, 1000); }},
      {"vertex count beyond the limit", [](auto& b) { PutU32(b, VertexCountAt, 0xffffffffu); }},
      {"more faces than bytes", [](auto& b) { PutU32(b, FaceCountAt, 2); }},
      {"more materials than bytes", [](auto& b) { PutU32(b, MaterialCountAt, 60000); }},
      {"index equal to the vertex count", [](auto& b) { PutU32(b, IndicesAt + 8, 3); }},
      {"huge index", [](auto& b) { PutU32(b, IndicesAt, 0x80000000u); }},
      {"attribute naming a missing material", [](auto& b) { PutU32(b, AttributesAt, 2); }},
      {"NaN position", [nan](auto& b) { PutF32(b, PositionsAt + 16, nan); }},
      {"infinite normal", [](auto& b) { PutF32(b, PositionsAt + 36, std::numeric_limits<float>::infinity()); }},
      {"NaN texture coordinate", [nan](auto& b) { PutF32(b, PositionsAt + 72 + 4, nan); }},
      {"NaN material power", [nan](auto& b) { PutF32(b, AttributesAt + 4 + 40, nan); }},
      {"name longer than the data", [](auto& b) { PutU32(b, AttributesAt + 4 + 44, 1000); }},
      {"name longer than the limit", [](auto& b) { PutU32(b, AttributesAt + 4 + 44, XRecordMaxNameBytes + 1); }},
      {"NUL inside a name", [](auto& b) { b[b.size() - 3] = 0; }},
      {"cut in the last name", [](auto& b) { b.pop_back(); }},
      {"bytes after the record", [](auto& b) { b.push_back(0); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    XMeshRecord out;
    std::string why;
    EXPECT_FALSE(ParseXMeshRecord(bytes.data(), bytes.size(), &out, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    // A refused record must not leave half-read data in the output.
    EXPECT_EQ(out.vertexCount, 0u) << c.name;
    EXPECT_TRUE(out.positions.empty() && out.materials.empty()) << c.name;
  }
  XMeshRecord out;
  // The undamaged bytes still parse, so the refusals above come from the damage; this also shows
  // that the reason pointer may be null.
  EXPECT_TRUE(ParseXMeshRecord(good.data(), good.size(), &out, nullptr));
}
