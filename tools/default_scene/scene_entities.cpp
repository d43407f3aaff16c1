/*
 * Serialises lights, file references and the skybox into the byte blocks that scene entities
 * carry. Each builder fills a Packer field by field, so the order of its calls is the file layout.
 * MakeEntity then wraps the bytes with the author tag, type, name and matrix. Failed allocations
 * surface as std::bad_alloc, and the caller receives ownership of the finished entity.
 */
#include "tools/default_scene/scene_entities.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace default_scene {

using scenefile::SceneColor;
using scenefile::SceneEntity;

namespace {

// Entity data in the file's little-endian layout.
class Packer {
 public:
  // Shifting out the low byte first gives little-endian output whatever the byte order of the
  // host.
  void U16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
  void Color(SceneColor c) { F32(c.r), F32(c.g), F32(c.b), F32(c.a); }
  void Name(const char* s) {
    // The length excludes the terminator, which is not written either. It has 16 bits, so a name
    // must stay below 65536 bytes.
    U16(static_cast<std::uint16_t>(std::strlen(s)));
    bytes.insert(bytes.end(), s, s + std::strlen(s));
  }
  std::vector<std::uint8_t> bytes;
};

std::unique_ptr<SceneEntity> MakeEntity(std::uint16_t type, const char* name, const Placement& at,
                                        const std::vector<std::uint8_t>& data) {
  auto e = std::make_unique<SceneEntity>();
  e->authorLength = static_cast<std::uint8_t>(std::strlen(EditorAuthor));
  std::memcpy(e->author, EditorAuthor, e->authorLength);
  e->type = type;
  e->name = CopyString(name);
  SetMatrix(e->matrix, at);
  if (!e->AllocateData(static_cast<std::uint32_t>(data.size()))) throw std::bad_alloc();
  std::memcpy(e->data, data.data(), data.size());
  return e;
}

}  // namespace

char* CopyString(const char* text) {
  char* s = scenefile::DuplicateString(text, std::strlen(text));
  if (!s) throw std::bad_alloc();
  return s;
}

// Row-major matrix with the placement's axes (scaled) in rows 1-3 and its origin in row 4.
void SetMatrix(float* m, const Placement& p) {
  // The translation sits in the last row, which suits row vectors multiplied from the left; only
  // the three axes carry the scale.
  const Vec3 rows[4] = {p.axisX * p.scale, p.axisY * p.scale, p.axisZ * p.scale, p.origin};
  for (int r = 0; r < 4; ++r) {
    m[4 * r + 0] = static_cast<float>(rows[r].x);
    m[4 * r + 1] = static_cast<float>(rows[r].y);
    m[4 * r + 2] = static_cast<float>(rows[r].z);
    m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
}

// A light's frame: its position in row 4 and the direction it shines in row 3.
std::unique_ptr<SceneEntity> LightEntity(const LightSetting& l, Vec3 position, Vec3 direction) {
  // The fields add up to 4 bytes for the kind, 3 * 16 for the colours and 7 * 4 for the floats, 80
  // in total.
  Packer p;
  p.U32(l.kind);
  p.Color(l.diffuse);
  p.Color(l.specular);
  p.Color(l.ambient);
  for (float v : {l.range, l.falloff, l.attenuation[0], l.attenuation[1], l.attenuation[2], l.theta, l.phi}) p.F32(v);
  const Vec3 z = Normalize(direction);
  // The helper must not be parallel to z, or the cross product vanishes. A light shining straight
  // down, (0, -1, 0), therefore uses the x axis and gets axisX (0, 0, -1) and axisY (1, 0, 0). The
  // direction itself must not be zero.
  const Vec3 helper = std::fabs(z.y) > 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  Placement frame;
  frame.origin = position;
  frame.axisX = Normalize(Cross(helper, z));
  frame.axisY = Cross(z, frame.axisX);
  frame.axisZ = z;
  return MakeEntity(LightEntityType, l.name, frame, p.bytes);
}

std::unique_ptr<SceneEntity> ReferenceEntity(const char* name, const char* file, const Placement& at) {
  Packer p;
  p.U32(ReferenceXFile);
  p.U32(0);
  p.Name(file);
  for (int k = 0; k < 3; ++k) p.U32(0);
  return MakeEntity(ReferenceEntityType, name, at, p.bytes);
}

std::unique_ptr<SceneEntity> SkyboxEntity(const char* name, const char* const (&faceFiles)[6]) {
  Packer p;
  p.U32(0);
  // Names have varying lengths, so a face is found only by reading those before it; the array
  // order is the file order.
  for (const char* f : faceFiles) p.Name(f);
  return MakeEntity(SkyboxEntityType, name, Placement{}, p.bytes);
}

}  // namespace default_scene
