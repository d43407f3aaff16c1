#pragma once
// Entity records as the viewer's editor writes them, tagged "VORTA": lights (80 bytes of kind, three
// colours, range, falloff, three attenuation terms and two cone angles, with the position in the
// matrix's fourth row and the direction in its third), the skybox (a 4-byte word, then six
// 2-byte-length names of the cube faces' textures) and references to .x files (kind 1, a word, a
// 2-byte-length file name, three words). All values little-endian.

#include <array>
#include <cstdint>
#include <memory>

#include "scenefile/records.h"
#include "tools/default_scene/mesh_draft.h"

namespace default_scene {

inline constexpr char EditorAuthor[] = "VORTA";
inline constexpr std::uint16_t LightEntityType = 16;
inline constexpr std::uint16_t SkyboxEntityType = 0x0202;
inline constexpr std::uint16_t ReferenceEntityType = 0x0203;
inline constexpr std::uint32_t ReferenceXFile = 1;
inline constexpr std::uint32_t LightDataSize = 80;

enum LightKind : std::uint32_t { PointLight = 0, SpotLight = 1, DirectionalLight = 2 };

struct LightSetting {
  const char* name;
  LightKind kind;
  scenefile::SceneColor diffuse, specular, ambient;
  float range, falloff, attenuation[3], theta, phi;  // cone angles in radians
};

// A zero-terminated copy for a record's string field (std::bad_alloc when memory runs out).
char* CopyString(const char* text);

// Row-major matrix: the placement's axes, scaled, in rows 1 to 3 and its origin in row 4.
void SetMatrix(float* matrix, const Placement& placement);

// The light's frame has `direction` (normalised) as its third row and `position` as its fourth.
std::unique_ptr<scenefile::SceneEntity> LightEntity(const LightSetting& light, Vec3 position, Vec3 direction);
std::unique_ptr<scenefile::SceneEntity> SkyboxEntity(const char* name, const char* const (&faceFiles)[6]);
std::unique_ptr<scenefile::SceneEntity> ReferenceEntity(const char* name, const char* xFile, const Placement& at);

}  // namespace default_scene
