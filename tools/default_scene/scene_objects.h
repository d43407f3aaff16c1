#pragma once
// The objects of the default scene as mesh drafts, each from a placement and the looks of its surfaces.
// Sizes are in world units (the viewer's far plane is 5000 units away and detail reaches its minimum at
// 3000). Face counts are chosen so that level of detail has something to remove: a few thousand to tens
// of thousands of faces per mesh.

#include <cstdint>
#include <vector>

#include "tools/default_scene/mesh_draft.h"
#include "tools/default_scene/shapes.h"

namespace default_scene {

struct StationLooks {
  Look hull, windows, solar, dish, truss;
  Look beacons[4];
};

// Station around the placement's y axis: a habitat ring on spokes, a hub with domes and a collar, a
// mast with four solar wings above and a dish below, and four beacon lamps on the ring.
std::vector<MeshDraft> Station(const Placement& at, const StationLooks& looks);

// Where the station's beacon lamps are (ring top, at 0, 90, 180 and 270 degrees), in world coordinates.
std::vector<Vec3> StationBeaconPositions(const Placement& at);

// Oblate gas giant of the given radius and its two-sided ring (inner and outer radius in planet radii).
MeshDraft Planet(const Placement& at, double radius, Look look);
MeshDraft PlanetRing(const Placement& at, double innerRadius, double outerRadius, Look look);

// Lumpy, cratered rock: base radius, stretch along the local axes, a seed for its shape.
struct RockShape {
  double radius;
  Vec3 stretch;
  std::uint32_t seed;
  int craters;
};
RadiusFn RockRadius(const RockShape& shape);
MeshDraft Rock(const char* name, const Placement& at, const RockShape& shape, int rings, Look look);

}  // namespace default_scene
