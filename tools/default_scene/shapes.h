#pragma once
// Primitive shapes in local coordinates (y is the shape's axis), wound so that front faces are clockwise
// seen from outside in the left-handed system: for a face (a, b, c), (b - a) x (c - a) points out.
// Each returns surfaces with their look unset; the caller places them (mesh_draft.h Place) and styles them.

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/default_scene/mesh_draft.h"

namespace default_scene {

// Radius of a displaced sphere in a unit direction.
using RadiusFn = std::function<double(Vec3 direction)>;

// Latitude-longitude sphere of `rings` x `segments` quads. The poles are single points (their degenerate
// halves are left out). Smooth normals from the displaced shape. Texture u goes around `uRepeat` times,
// v from pole to pole `vRepeat` times. Split into latitude bands of at most `bandRows` rows, one surface
// each, so that no surface outgrows a 16-bit index list; ring rows [firstRing, lastRing) only.
std::vector<Surface> Sphere(int rings, int segments, const RadiusFn& radius, double uRepeat, double vRepeat,
                            int bandRows, int firstRing = 0, int lastRing = -1);

// Torus around the y axis: one triangle strip per band of the tube.
std::vector<Surface> Torus(double majorRadius, double minorRadius, int segments, int tubeSegments, double uRepeat,
                           double vRepeat);

// Open cylinder side from y0 to y1 as one triangle strip.
Surface CylinderSide(double radius, double y0, double y1, int segments, double uRepeat, double vRepeat);
// Flat cap at height y as a triangle fan; facing +y when `up`, else -y.
Surface Cap(double radius, double y, int segments, bool up);

// Box of half extents h around the origin; each side a grid of quads no larger than `cell` units.
Surface Box(Vec3 halfExtents, double cell, double uvPerUnit);

// Flat ring in the y = 0 plane between r0 and r1, facing +y; u runs radially, v around.
Surface Annulus(double r0, double r1, int segments, int radialSteps, double vRepeat);
// The same ring as a closed band `thickness` thick: top, bottom, inner and outer rim. Closed shapes
// rather than two-sided sheets, so that level of detail can thin them out like any other solid.
std::vector<Surface> ThickAnnulus(double r0, double r1, double thickness, int segments, int radialSteps,
                                  double vRepeat);

// Paraboloid dish y = r^2 / (4 focal) up to `radius`, opening towards +y.
Surface Dish(double radius, double focal, int segments, int radialSteps);
// The dish as a closed shell `thickness` thick: the bowl, its back and the rim.
std::vector<Surface> DishShell(double radius, double focal, double thickness, int segments, int radialSteps);

// The same faces wound the other way, with reversed normals, as a triangle list.
Surface Flipped(const Surface& s);

// Grid of nu x nv quads spanning origin + [0,1]u + [0,1]v, facing u x v, uv (0,0) at origin.
void AppendGrid(Surface& s, Vec3 origin, Vec3 u, Vec3 v, int nu, int nv, double uScale, double vScale);

}  // namespace default_scene
