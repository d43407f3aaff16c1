#pragma once
// The six starfield faces of the skybox cube. The viewer draws face k on the cube side of the table
// below (half size 10 around the eye) with texture coordinates (0,0), (1,0), (1,1), (0,1) at its
// corners 0 to 3; every texel is coloured from the direction it is seen in, so the faces meet without
// seams. Stars are a fixed random set of directions splatted onto every face they fall on (or near), a
// faint nebula and a brighter band of the galaxy come from noise on the sphere, and the sun's glow sits
// where the sun light comes from.

#include <array>

#include "tools/default_scene/image_files.h"
#include "tools/default_scene/mesh_draft.h"

namespace default_scene {

inline constexpr int SkyboxFaces = 6;

// Corners 0..3 of cube face k, as the viewer builds the cube.
struct SkyFace {
  Vec3 corner[4];
};
const std::array<SkyFace, SkyboxFaces>& SkyFaces();

// towardSun: unit vector from the scene towards the sun.
std::array<Image, SkyboxFaces> SkyboxImages(int size, Vec3 towardSun);

}  // namespace default_scene
