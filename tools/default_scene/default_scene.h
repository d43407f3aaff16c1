#pragma once
// The viewer's start-up scene, Space_Scene.zem, and every file it names: a space station of several
// meshes, surfaces and materials near the world origin, a ringed gas giant far behind it, large rocks at
// mid distance, and a field of asteroids from three .x files placed by reference entities from right in
// front of the start position to beyond the station; a sun, a fill light, a floodlight and four coloured
// beacons as light entities; a starfield skybox.
//
// The viewer measures a scene-file mesh's level of detail from the world origin (its one instance sits
// at the identity matrix) and a referenced mesh's from the instance's own position, so the station and
// planet change detail together as the eye approaches or leaves the origin, while every asteroid of
// the field changes on its own as it is passed.
//
// The output is a pure function of this code: the same bytes on every build and run.

#include <cstdint>
#include <string>
#include <vector>

namespace default_scene {

struct OutputFile {
  std::string name;  // file name inside the output directory, in its exact letter case
  std::vector<std::uint8_t> bytes;
};

// Name of the scene file among the outputs.
inline constexpr const char* SceneFileName = "Space_Scene.zem";

// Every output file, the scene file first. Throws std::runtime_error if a mesh does not fit the format.
std::vector<OutputFile> BuildDefaultScene();

// Writes the outputs into `directory` (which must exist). False with a message on the first failure.
bool WriteDefaultScene(const std::string& directory, std::string* error);

}  // namespace default_scene
