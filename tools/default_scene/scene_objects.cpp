/*
 * Assembles the station, planet, ring and rocks from basic shapes, each modelled in a local frame
 * and moved into the world by a Placement. Shape functions return surfaces, and AddAll gives them
 * their look and style and places them. Station parts nest their frames through Sub, so one
 * placement moves, turns and scales the whole station. Rocks instead get their form from
 * RockRadius, whose returned function gives the surface distance for a direction. Nothing is kept
 * between calls.
 */
#include "tools/default_scene/scene_objects.h"

#include <cmath>

#include "tools/default_scene/det_math.h"
#include "tools/default_scene/noise.h"

namespace default_scene {

namespace {

// Station dimensions.
constexpr double RingRadius = 220, RingTube = 24;
// The ends of the hub lie at 60 + 34 = 94 from its centre. Masts and spokes derive their ends from
// these constants so that they sink slightly into their neighbours, and changing one moves the
// joints with it.
constexpr double HubRadius = 34, HubHalfHeight = 60;
constexpr double SpokeRadius = 7;
constexpr double MastRadius = 5, MastTop = 230;
constexpr double DishMastBottom = -150;

// Works on its own copy, because Place overwrites the vertices: a surface must go through here
// once, while still in local coordinates.
Surface Styled(Surface s, Look look, std::uint32_t style, const Placement& at) {
  s.look = look;
  s.styleFlags = style;
  Place(s, at);
  return s;
}

void AddAll(MeshDraft& mesh, std::vector<Surface> surfaces, Look look, std::uint32_t style, const Placement& at) {
  for (Surface& s : surfaces) mesh.surfaces.push_back(Styled(std::move(s), look, style, at));
}

// Placement of a local part relative to the station frame.
Placement Sub(const Placement& at, Vec3 localOrigin, Vec3 localUp, Vec3 localX) {
  // The origin goes through Point and so is scaled, while the axes go through Direction and are
  // only rotated. The parent's scale is handed on once, so nested parts keep the station's
  // proportions.
  return MakePlacement(at.Point(localOrigin), at.Direction(localUp), at.Direction(localX), at.scale);
}

// A cylinder as `stacks` strips stacked along y, so long tubes keep near-square faces.
std::vector<Surface> Tube(double radius, double y0, double y1, int segments, int stacks, double uRepeat,
                          double vPerUnit) {
  std::vector<Surface> out;
  for (int k = 0; k < stacks; ++k) {
    // Both ends use the same formula, so the top of one strip meets the bottom of the next. The v
    // repeat follows the strip's length: the hub's 120 units in 8 stacks give 15 each, and 15 / 60
    // = 0.25.
    const double a = y0 + (y1 - y0) * k / stacks, b = y0 + (y1 - y0) * (k + 1) / stacks;
    out.push_back(CylinderSide(radius, a, b, segments, uRepeat, (b - a) * vPerUnit));
  }
  return out;
}

}  // namespace

std::vector<MeshDraft> Station(const Placement& at, const StationLooks& looks) {
  std::vector<MeshDraft> meshes;

  MeshDraft ring{"Station Ring", {}};
  AddAll(ring, Torus(RingRadius, RingTube, 160, 24, 8.0, 1.0), looks.windows, 0, at);
  meshes.push_back(std::move(ring));

  MeshDraft hub{"Station Hub", {}};
  AddAll(hub, Tube(HubRadius, -HubHalfHeight, HubHalfHeight, 64, 8, 4.0, 1.0 / 60), looks.hull, 0, at);
  const RadiusFn dome = [](Vec3) { return HubRadius; };
  // Each dome is moved to one end of the straight hub wall and has the same radius as the wall, so
  // the outlines meet. The two calls differ in their last two arguments, 0 to 16 and 16 to 32 out
  // of 32 rings.
  AddAll(hub, Sphere(32, 64, dome, 4.0, 2.0, 16, 0, 16), looks.hull, 0,
         Sub(at, {0, HubHalfHeight, 0}, {0, 1, 0}, {1, 0, 0}));
  AddAll(hub, Sphere(32, 64, dome, 4.0, 2.0, 16, 16, 32), looks.hull, 0,
         Sub(at, {0, -HubHalfHeight, 0}, {0, 1, 0}, {1, 0, 0}));
  AddAll(hub, Torus(HubRadius + 6, 9, 64, 12, 4.0, 1.0), looks.truss, 0, at);
  AddAll(hub, Torus(HubRadius + 3, 5, 64, 8, 4.0, 1.0), looks.truss, 0, Sub(at, {0, 36, 0}, {0, 1, 0}, {1, 0, 0}));
  AddAll(hub, Torus(HubRadius + 3, 5, 64, 8, 4.0, 1.0), looks.truss, 0, Sub(at, {0, -36, 0}, {0, 1, 0}, {1, 0, 0}));
  // A collision proxy an editor keeps with the model; the viewer does not draw it.
  hub.surfaces.push_back(
      Styled(Box({HubRadius, HubHalfHeight + HubRadius, HubRadius}, 1000, 0.01), looks.hull, StyleHidden, at));
  meshes.push_back(std::move(hub));

  MeshDraft spokes{"Station Spokes", {}};
  for (int k = 0; k < 4; ++k) {
    // Spokes stand at 45, 135, 225 and 315 degrees, halfway between the beacons.
    const double a = Pi / 2 * k + Pi / 4;
    const Vec3 out{Cos(a), 0, Sin(a)};
    // The spoke's direction becomes the local y axis, since tubes are built along y. Station up
    // serves as the x hint and is perpendicular to each spoke, so the frame is well defined.
    const Placement p = Sub(at, {0, 0, 0}, out, {0, 1, 0});
    // Runs from 38 to 198: the start is hidden in the collar around the hub, and the end reaches 2
    // units past the ring's inner edge at 196.
    AddAll(spokes, Tube(SpokeRadius, HubRadius + 4, RingRadius - RingTube + 2, 32, 8, 2.0, 1.0 / 40), looks.truss, 0,
           p);
    // A cable alongside, thinner and lower.
    const Placement q = Sub(at, {0, -12, 0}, out, {0, 1, 0});
    AddAll(spokes, Tube(2.5, HubRadius, RingRadius - RingTube + 4, 16, 6, 1.0, 1.0 / 40), looks.truss, 0, q);
  }
  meshes.push_back(std::move(spokes));

  MeshDraft solar{"Station Solar Array", {}};
  // Starts at 90, 4 units below the top of the dome, so no gap shows where the round surface falls
  // away from the mast.
  AddAll(solar, Tube(MastRadius, HubHalfHeight + HubRadius - 4, MastTop, 24, 10, 1.0, 1.0 / 30), looks.truss, 0, at);
  solar.surfaces.push_back(Styled(Cap(MastRadius, MastTop, 24, true), looks.truss, 0, at));
  for (int level = 0; level < 2; ++level) {
    // The levels lie at heights 150 and 210, with the lower boom along x and the upper one along
    // z, so the wings form a cross when seen from above.
    const double y = 150 + 60 * level;
    const Vec3 across = level == 0 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
    // Cross boom.
    const Vec3 boomHalf{across.x != 0 ? 180.0 : 3.0, 3.0, across.z != 0 ? 180.0 : 3.0};
    solar.surfaces.push_back(Styled(Box(boomHalf, 15, 0.05), looks.truss, 0, Sub(at, {0, y, 0}, {0, 1, 0}, {1, 0, 0})));
    for (int side = -1; side <= 1; side += 2) {
      // A wing: a thin panel of cells beside the boom.
      const Vec3 along = across * side;
      const Vec3 width = Cross(along, Vec3{0, 1, 0});  // horizontal, across the boom
      // With a half length of 75 around a centre at 95, a wing covers 20 to 170 along the boom,
      // clear of the mast and ending before the boom's tip at 180.
      const Vec3 centre = Vec3{0, y, 0} + along * 95;
      // The box is aligned with the station axes, so its half sizes are picked by absolute value:
      // along = (-1, 0, 0) gives width (0, 0, -1) and half (75, 0.6, 28). Without fabs, the wing
      // on the negative side would get negative sizes.
      const Vec3 half{std::fabs(along.x) * 75 + std::fabs(width.x) * 28, 0.6,
                      std::fabs(along.z) * 75 + std::fabs(width.z) * 28};
      solar.surfaces.push_back(
          Styled(Box(half, 6.25, 1.0 / 25), looks.solar, 0, Sub(at, centre, {0, 1, 0}, {1, 0, 0})));
    }
  }
  meshes.push_back(std::move(solar));

  MeshDraft dish{"Station Dish", {}};
  // The range runs upwards from -150 to -90, ending 4 units inside the lower dome.
  AddAll(dish, Tube(MastRadius + 1, DishMastBottom, -HubHalfHeight - HubRadius + 4, 24, 6, 1.0, 1.0 / 30), looks.truss,
         0, at);
  // The dish hangs below the mast, tilted towards the planet side.
  const Placement dishAt = Sub(at, {0, DishMastBottom, 0}, Normalize({-0.5, -1.0, 0.6}), {1, 0, 0});
  AddAll(dish, DishShell(70, 45, 1.5, 64, 16), looks.dish, 0, dishAt);
  for (int k = 0; k < 3; ++k) {
    const double a = 2 * Pi * k / 3;
    // The foot lies on the paraboloid y = r * r / (4 * f) with the rim radius 70 and focal length
    // 45 passed to DishShell, so y = 4900 / 180, about 27.2. These numbers must change together or
    // the struts leave the rim and the focus.
    const Vec3 foot{70 * Cos(a), 70 * 70 / (4 * 45.0), 70 * Sin(a)};
    const Vec3 focus{0, 45, 0};
    const Vec3 d = focus - foot;
    // A feed strut from the rim to the focus, in the dish's frame.
    const Placement strut =
        MakePlacement(dishAt.Point(foot), dishAt.Direction(d), dishAt.Direction(Cross(d, Vec3{1, 0, 0})), at.scale);
    // The strut's local y axis runs along d from the foot, so a tube from 0 to Length(d), about
    // 72.2, ends at the focus. The length stays unscaled because the strut frame applies at.scale
    // itself.
    AddAll(dish, Tube(1.2, 0, Length(d), 12, 4, 1.0, 1.0 / 30), looks.truss, 0, strut);
  }
  // The feed horn's plate, a single sheet seen from both sides.
  Surface feed = Styled(
      Cap(6, 0, 24, false), looks.truss, StyleTwoSided,
      MakePlacement(dishAt.Point({0, 45, 0}), dishAt.Direction({0, 1, 0}), dishAt.Direction({1, 0, 0}), at.scale));
  dish.surfaces.push_back(std::move(feed));
  meshes.push_back(std::move(dish));

  MeshDraft beacons{"Station Beacons", {}};
  // The lamps take their centres from the public function, so anything else placed at those
  // positions coincides with them. The results are already in world coordinates, which is why
  // MakePlacement is used here and not Sub.
  const std::vector<Vec3> at4 = StationBeaconPositions(at);
  for (int k = 0; k < 4; ++k) {
    const RadiusFn lamp = [](Vec3) { return 6.0; };
    const Placement p = MakePlacement(at4[k], at.axisY, at.axisX, at.scale);
    AddAll(beacons, Sphere(12, 24, lamp, 1.0, 1.0, 12), looks.beacons[k], 0, p);
  }
  meshes.push_back(std::move(beacons));
  return meshes;
}

std::vector<Vec3> StationBeaconPositions(const Placement& at) {
  std::vector<Vec3> out;
  for (int k = 0; k < 4; ++k) {
    const double a = Pi / 2 * k;
    // The lamp centre is 29 above the ring's mid-plane. With a radius of 6 its underside reaches
    // 23, one unit into the tube, whose top is at 24.
    out.push_back(at.Point({RingRadius * Cos(a), RingTube + 5, RingRadius * Sin(a)}));
  }
  return out;
}

MeshDraft Planet(const Placement& at, double radius, Look look) {
  MeshDraft planet{"Planet", {}};
  // For a unit direction d, the radius is full at the equator, where d.y is 0, and 5 percent
  // smaller at the poles, where d.y is 1 or -1.
  const RadiusFn oblate = [radius](Vec3 d) { return radius * (1.0 - 0.05 * d.y * d.y); };
  AddAll(planet, Sphere(96, 192, oblate, 1.0, 1.0, 24), look, 0, at);
  return planet;
}

MeshDraft PlanetRing(const Placement& at, double innerRadius, double outerRadius, Look look) {
  MeshDraft ring{"Planet Ring", {}};
  // The thickness of 3.0 is in the same local units as the two radii, so at.scale enlarges all
  // three alike.
  AddAll(ring, ThickAnnulus(innerRadius, outerRadius, 3.0, 256, 6, 8.0), look, 0, at);
  return ring;
}

RadiusFn RockRadius(const RockShape& shape) {
  struct Crater {
    Vec3 centre;
    double size, depth;
  };
  std::vector<Crater> craters;
  // The craters are drawn once here and copied into the returned function, so each direction sees
  // the same set and the function outlives this call. The 64-bit factor keeps large seeds from
  // wrapping at 32 bits.
  Random rnd(shape.seed * 7919ull + 17ull);
  for (int i = 0; i < shape.craters; ++i) {
    // A uniform height y with a uniform angle spreads centres evenly over the unit sphere; a
    // uniform latitude would crowd them at the poles. The draws depend on their order, so
    // reordering them changes the rock.
    const double y = rnd.Range(-1.0, 1.0), phi = rnd.Range(0.0, 2 * Pi), ring = std::sqrt(1 - y * y);
    // Multiplying two random numbers favours small craters: two draws of 0.5 give 0.12 + 0.075 =
    // 0.195, and sizes stay between 0.12 and 0.42.
    const double size = 0.12 + 0.3 * rnd.Uniform() * rnd.Uniform();
    craters.push_back({{ring * Cos(phi), y, ring * Sin(phi)}, size, 0.12 * size});
  }
  return [shape, craters](Vec3 d) {
    const Vec3 s = shape.stretch;
    // Distance from the centre to the ellipsoid along d: with stretch.x = 2, the direction (1, 0,
    // 0) gives 2. No stretch component may be zero.
    const double ellipsoid =
        1.0 / std::sqrt((d.x / s.x) * (d.x / s.x) + (d.y / s.y) * (d.y / s.y) + (d.z / s.z) * (d.z / s.z));
    double r = 1.0 + 0.26 * Fbm3(d.x * 1.3 + 10, d.y * 1.3, d.z * 1.3, 4, shape.seed) +
               0.06 * Ridged3(d.x * 3.1, d.y * 3.1, d.z * 3.1 + 5, 3, shape.seed + 1);
    for (const Crater& c : craters) {
      // Distance is the straight chord between points on the unit sphere, in units of the crater's
      // size. Overlapping craters simply add up.
      const double t = Length(d - c.centre) / c.size;
      if (t < 1.0) {
        // A parabolic bowl, lowest at -depth in the centre and back to 0 at t = 1, where the rim
        // begins.
        r += c.depth * (t * t - 1.0);
      } else if (t < 1.3) {
        // Maps t from 1.0 to 1.3 onto q from -1 to 1, so the raised rim is zero at both edges and
        // peaks at t = 1.15 with 0.35 of the depth. The surface therefore has no step at either
        // border.
        const double q = (t - 1.15) / 0.15;
        r += 0.35 * c.depth * (1.0 - q * q);
      }
    }
    return shape.radius * ellipsoid * r;
  };
}

MeshDraft Rock(const char* name, const Placement& at, const RockShape& shape, int rings, Look look) {
  MeshDraft rock{name, {}};
  // Twice as many segments as rings keeps the angular steps equal, since longitude spans 360
  // degrees and latitude 180.
  AddAll(rock, Sphere(rings, rings * 2, RockRadius(shape), 2.0, 1.0, 20), look, 0, at);
  return rock;
}

}  // namespace default_scene
