#pragma once
// The procedural texture images of the default scene. Each is a pure function of its arguments. Images
// that wrap around a mesh (rock, hull, windows) tile seamlessly; the planet's is a latitude-longitude map
// made from a field on the sphere, so it has no seam at u = 0 and no pinch at the poles.

#include "tools/default_scene/image_files.h"

namespace default_scene {

Image GasGiantImage(int width, int height);     // banded atmosphere with a storm
Image PlanetRingImage(int width, int height);   // u runs from the inner to the outer edge
Image RockImage(int size, std::uint32_t seed);  // cratered grey-brown rock
Image HullImage(int size);                      // plated metal panels
Image WindowsImage(int width, int height);      // hull band with rows of lit windows
Image SolarPanelImage(int size);                // photovoltaic cells in a frame

}  // namespace default_scene
