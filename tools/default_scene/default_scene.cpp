/*
 * Builds the start-up scene and its meshes and images in memory, then writes them to a directory.
 * BuildDefaultScene feeds one scene writer in a fixed order: material and texture tables, the
 * station, planet and rock groups, then skybox and lights. Surfaces refer to the tables by index,
 * so enums and tables must keep the same order. The start view places the planet and the rocks,
 * and a growing list of obstacles keeps the rocks apart. Random numbers come from fixed seeds, so
 * adding, removing or reordering draws changes the output.
 */
#include "tools/default_scene/default_scene.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "scenefile/format.h"
#include "scenefile/records.h"
#include "scenefile/scene_writer.h"
#include "tools/default_scene/det_math.h"
#include "tools/default_scene/noise.h"
#include "tools/default_scene/scene_entities.h"
#include "tools/default_scene/scene_objects.h"
#include "tools/default_scene/scene_records.h"
#include "tools/default_scene/skybox_images.h"
#include "tools/default_scene/textures.h"
#include "tools/default_scene/x_text.h"

namespace default_scene {

namespace {

using scenefile::SceneColor;
using scenefile::SceneEntity;
using scenefile::SceneGroup;
using scenefile::SceneMaterial;
using scenefile::SceneTexture;

// The viewer's start-up pose: the eye 15 units above the player, pitch 15 and yaw 294.3 degrees.
struct View {
  Vec3 eye, look, right, up;
  // Turns offsets along the view axes into a world position, so objects can be placed by where
  // they appear in the first view.
  Vec3 At(double ahead, double side, double lift) const { return eye + look * ahead + right * side + up * lift; }
};

View StartView() {
  const double pitch = 15.0 * Pi / 180.0, yaw = 294.3 * Pi / 180.0;
  View v;
  v.eye = {1241.25, 501.403 + 15.0, -225.027};
  // Yaw 0 looks along +z and a positive pitch looks down. Here the result is about (-0.88, -0.26,
  // 0.40), which leads from the eye back towards the origin.
  v.look = {Cos(pitch) * Sin(yaw), -Sin(pitch), Cos(pitch) * Cos(yaw)};
  v.right = {Cos(yaw), 0, -Sin(yaw)};
  // The operand order matters: at zero pitch and yaw (0, 0, 1) x (1, 0, 0) gives (0, 1, 0), while
  // the reverse would point down.
  v.up = Cross(v.look, v.right);
  return v;
}

// ---- tables: the file's materials and textures, by the index the surfaces name

enum MaterialId {
  // The values are positions in Materials and end up in the surfaces. The four beacons must stay
  // adjacent and in this order, because the code below reaches them as MatBeaconRed + k.
  MatPlanet,
  MatPlanetRing,
  MatRock,
  MatHull,
  MatWindows,
  MatSolar,
  MatDish,
  MatTruss,
  MatBeaconRed,
  MatBeaconGreen,
  MatBeaconBlue,
  MatBeaconAmber,
  MaterialIdCount
};
// Positions in TextureFiles. Surfaces without a texture use -1 instead.
enum TextureId { TexPlanet, TexPlanetRing, TexRock, TexHull, TexWindows, TexSolar, TextureIdCount };

struct MaterialLook {
  const char* name;
  SceneColor diffuse, ambient, emissive, specular;
  float power;
};

// Rows must follow MaterialId. The array has a fixed size, so a forgotten last row would compile
// and leave a null name. The emissive colours of the beacons also serve as the colours of their
// lights.
const MaterialLook Materials[MaterialIdCount] = {
    {"Planet Atmosphere", {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0},
    {"Planet Ring", {0.95f, 0.92f, 0.88f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0},
    {"Rock", {0.92f, 0.9f, 0.86f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0.08f, 0.08f, 0.08f, 1}, 6},
    {"Hull Metal", {0.9f, 0.9f, 0.95f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0.55f, 0.55f, 0.6f, 1}, 24},
    {"Habitat Windows", {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.18f, 0.15f, 0.1f, 1}, {0.4f, 0.4f, 0.4f, 1}, 16},
    {"Solar Cells", {0.85f, 0.88f, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0.9f, 0.9f, 1, 1}, 50},
    {"Dish Coating", {0.98f, 0.98f, 0.96f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0.3f, 0.3f, 0.3f, 1}, 10},
    {"Truss", {0.55f, 0.56f, 0.6f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, 20},
    {"Beacon Red", {0.5f, 0.1f, 0.08f, 1}, {0, 0, 0, 1}, {1, 0.2f, 0.15f, 1}, {0, 0, 0, 1}, 0},
    {"Beacon Green", {0.1f, 0.5f, 0.15f, 1}, {0, 0, 0, 1}, {0.2f, 1, 0.3f, 1}, {0, 0, 0, 1}, 0},
    {"Beacon Blue", {0.12f, 0.22f, 0.5f, 1}, {0, 0, 0, 1}, {0.25f, 0.45f, 1, 1}, {0, 0, 0, 1}, 0},
    {"Beacon Amber", {0.5f, 0.32f, 0.08f, 1}, {0, 0, 0, 1}, {1, 0.65f, 0.15f, 1}, {0, 0, 0, 1}, 0},
};

const char* const TextureFiles[TextureIdCount] = {"Planet_Gas.jpg",   "Planet_Ring.jpg",     "Asteroid_Rock.jpg",
                                                  "Station_Hull.jpg", "Station_Windows.jpg", "Solar_Panel.jpg"};
// Named by the .x files only.
constexpr const char* DarkRockFile = "Asteroid_Dark.jpg";

// Must be in the order in which SkyboxImages returns its faces, since names and images are paired
// by index.
const char* const SkyboxFiles[SkyboxFaces] = {"Starfield_Front.jpg", "Starfield_Back.jpg", "Starfield_Left.jpg",
                                              "Starfield_Right.jpg", "Starfield_Top.jpg",  "Starfield_Bottom.jpg"};

constexpr int JpegQuality = 90;

// The station model is built at 1 unit a metre-ish scale; the scene shows it larger so it holds the
// middle distance of the first view.
constexpr double StationScale = 1.4;

// ---- small record helpers

class GroupBuilder {
 public:
  explicit GroupBuilder(const char* name) : group_(std::make_unique<SceneGroup>()) { group_->name = CopyString(name); }
  // Takes ownership of the child. The slot is reserved before release(), so if that fails the
  // unique_ptr still owns the child and frees it during the throw.
  void Add(std::unique_ptr<scenefile::SceneRecord> child) {
    const std::int64_t at = group_->AddChildren(1);
    if (at < 0) throw std::bad_alloc();
    group_->children[at] = child.release();
  }
  const SceneGroup& Group() const { return *group_; }

 private:
  std::unique_ptr<SceneGroup> group_;
};

// ---- the field of referenced asteroids

constexpr int FieldSize = 36;
// This many of the FieldSize rocks, the first ones placed, go close to the start view.
constexpr int NearFieldSize = 6;

struct XAsteroid {
  const char* file;
  RockShape shape;
  int rings;
  const char* texture;
};

// The field picks a row with Below(3) and sizes its obstacles with a radius of 20, so a change to
// the number of rows or to that radius must be made there too.
const XAsteroid XAsteroids[] = {
    {"Asteroid_A.x", {20, {1.25, 0.85, 1.0}, 101u, 14}, 40, "Asteroid_Rock.jpg"},
    {"Asteroid_B.x", {20, {1.6, 0.75, 0.9}, 202u, 10}, 36, "Asteroid_Rock.jpg"},
    {"Asteroid_C.x", {20, {1.0, 0.95, 1.05}, 303u, 22}, 44, DarkRockFile},
};

struct Obstacle {
  Vec3 centre;
  double radius;
};

// Treats everything as spheres and asks for a gap of 25 units between them. Two rocks of radius 32
// need their centres at least 32 + 32 + 25 = 89 apart.
bool Clear(Vec3 p, double r, const std::vector<Obstacle>& obstacles) {
  for (const Obstacle& o : obstacles) {
    if (Length(p - o.centre) < r + o.radius + 25.0) return false;
  }
  return true;
}

// Equal slices of a sphere's height have equal area, so a uniform y with a uniform angle spreads
// directions evenly, without crowding at the poles.
Vec3 RandomUnit(Random& rnd) {
  const double y = rnd.Range(-1.0, 1.0), phi = rnd.Range(0.0, 2 * Pi), ring = std::sqrt(1 - y * y);
  return {ring * Cos(phi), y, ring * Sin(phi)};
}

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

std::vector<OutputFile> BuildDefaultScene() {
  const View view = StartView();
  std::vector<OutputFile> files;
  // Holds the first place for the scene file, whose bytes are known only after the last record is
  // written.
  files.push_back({SceneFileName, {}});

  scenefile::SceneFileWriter writer;

  // Materials and textures first, as the surfaces refer to them by position.
  {
    // The writer takes raw pointers, so this vector keeps the records alive until WriteMaterials
    // has returned.
    std::vector<std::unique_ptr<SceneMaterial>> owned;
    std::vector<const SceneMaterial*> list;
    for (const MaterialLook& m : Materials) {
      auto r = std::make_unique<SceneMaterial>();
      r->name = CopyString(m.name);
      r->diffuse = m.diffuse;
      r->ambient = m.ambient;
      r->emissive = m.emissive;
      r->specular = m.specular;
      r->power = m.power;
      list.push_back(r.get());
      owned.push_back(std::move(r));
    }
    writer.WriteMaterials(list.data(), list.size());
  }
  {
    std::vector<std::unique_ptr<SceneTexture>> owned;
    std::vector<const SceneTexture*> list;
    for (const char* f : TextureFiles) {
      auto t = std::make_unique<SceneTexture>();
      t->kind = scenefile::TextureKindImageFile;
      t->name = CopyString(f);
      list.push_back(t.get());
      owned.push_back(std::move(t));
    }
    writer.WriteTextures(list.data(), list.size());
  }

  // The station at the origin, its axis leaning a little so the ring is not seen square on.
  const Placement stationAt = MakePlacement({0, 0, 0}, {0.12, 1, -0.08}, {1, 0, 0}, StationScale);
  // Each look is a texture index followed by a material index.
  StationLooks looks;
  looks.hull = {TexHull, MatHull};
  looks.windows = {TexWindows, MatWindows};
  looks.solar = {TexSolar, MatSolar};
  looks.dish = {TexHull, MatDish};
  looks.truss = {TexHull, MatTruss};
  for (int k = 0; k < 4; ++k) looks.beacons[k] = {-1, MatBeaconRed + k};
  {
    GroupBuilder station("Station");
    for (const MeshDraft& d : Station(stationAt, looks)) station.Add(MakeSceneMesh(d));
    writer.WriteGroup(station.Group());
  }

  // The gas giant far beyond the station, up and to the right of the line of sight.
  const double planetRadius = 700;
  // The offsets run along perpendicular axes, so the centre lies about 3460 units from the eye:
  // the root of 3300² + 950² + 420².
  const Placement planetAt = MakePlacement(view.At(3300, 950, 420), {0.25, 1, 0.35}, {1, 0, 0}, 1);
  {
    GroupBuilder planet("Planet");
    planet.Add(MakeSceneMesh(Planet(planetAt, planetRadius, {TexPlanet, MatPlanet})));
    // The ring shares the planet's placement, so both tilt together. It reaches from 945 to 1400
    // units, clear of the radius of 700.
    planet.Add(
        MakeSceneMesh(PlanetRing(planetAt, planetRadius * 1.35, planetRadius * 2.0, {TexPlanetRing, MatPlanetRing})));
    writer.WriteGroup(planet.Group());
  }

  // Large rocks as scene meshes, and the field of referenced asteroids around them.
  std::vector<Obstacle> obstacles = {{{0, 0, 0}, 300 * StationScale}, {view.eye, 40}};
  {
    GroupBuilder rocks("Asteroid Field");
    struct BigRock {
      const char* name;
      double ahead, side, lift;
      RockShape shape;
    };
    const BigRock bigRocks[] = {
        {"Rock Near", 480, 250, -190, {45, {1.2, 0.8, 1.0}, 11u, 16}},
        {"Rock Middle", 1000, -480, 230, {65, {1.0, 0.85, 1.3}, 12u, 20}},
        {"Rock Far", 2200, 250, -520, {110, {1.3, 1.0, 0.9}, 13u, 24}},
    };
    for (const BigRock& b : bigRocks) {
      const Placement at = MakePlacement(view.At(b.ahead, b.side, b.lift), {0.3, 1, 0.2}, {1, 0, 0.4}, 1);
      rocks.Add(MakeSceneMesh(Rock(b.name, at, b.shape, 48, {TexRock, MatRock})));
      // Registered before the small rocks are placed so that they keep away. The factor 1.6 pads
      // the radius for the uneven shape: Rock Near counts as 45 * 1.6 = 72.
      obstacles.push_back({at.origin, b.shape.radius * 1.6});
    }

    // Rocks in front of the station or the planet would hide them from the first view.
    struct Sight {
      // A cone from the eye towards something that must stay visible, ending at the distance of
      // its centre.
      Vec3 direction;
      double distance, minCosine;
    };
    // A cosine of 0.97 is a half angle of about 14 degrees.
    const Sight keepClear[] = {{Normalize(Vec3{0, 0, 0} - view.eye), Length(view.eye), 0.97},
                               {Normalize(planetAt.origin - view.eye), Length(planetAt.origin - view.eye), 0.97}};
    // True if p lies inside one of the cones and nearer than its target. Rocks beyond the station
    // do not block it, though they may still block the planet. Candidates start 150 units ahead,
    // so p is never the eye itself and the direction can be normalized.
    auto hides = [&](Vec3 p) {
      for (const Sight& s : keepClear) {
        if (Length(p - view.eye) < s.distance && Dot(Normalize(p - view.eye), s.direction) > s.minCosine) return true;
      }
      return false;
    };

    Random rnd(0xA57E401Dull);
    int placed = 0;
    // Rejected candidates cost an attempt but do not count as placed. The limit ends the search
    // when the obstacles leave too little room.
    for (int attempt = 0; placed < FieldSize && attempt < 20000; ++attempt) {
      // The first few frame the start view from close by; the rest fill the way to the planet.
      const bool near = placed < NearFieldSize;
      const double ahead = near ? rnd.Range(150.0, 450.0) : rnd.Range(300.0, 2900.0);
      // The spread widens with distance, much as the view does: 1000 units ahead allows 420 to
      // either side and 270 up or down.
      const double side = rnd.Range(-1.0, 1.0) * (0.3 * ahead + 120.0);
      const double lift = rnd.Range(-1.0, 1.0) * (0.2 * ahead + 70.0);
      // Keep the middle of the first view open.
      if (ahead < 900 && std::fabs(side) < 0.12 * ahead + 60 && std::fabs(lift) < 0.1 * ahead + 40) continue;
      // Far rocks grow with distance so that they do not shrink to specks: 2200 ahead gives a
      // scale between 1.8 and 3.4.
      const double scale = near ? rnd.Range(0.4, 0.8) : 0.6 + ahead / 1100.0 * rnd.Range(0.6, 1.4);
      const int kind = static_cast<int>(rnd.Below(3));
      const Vec3 p = view.At(ahead, side, lift);
      // The shared mesh radius of 20, padded as for the large rocks and scaled: a scale of 0.5
      // gives 16.
      const double r = 20 * 1.6 * scale;
      if (hides(p) || !Clear(p, r, obstacles)) continue;
      // Only accepted rocks become obstacles, and from here on later candidates must avoid this
      // one.
      obstacles.push_back({p, r});
      const Placement at = MakePlacement(p, RandomUnit(rnd), RandomUnit(rnd), scale);
      char name[32];
      std::snprintf(name, sizeof name, "Asteroid %02d", placed + 1);
      rocks.Add(ReferenceEntity(name, XAsteroids[kind].file, at));
      ++placed;
    }
    // A thinner field is treated as an error, which WriteDefaultScene passes on as its message.
    if (placed < FieldSize) throw std::runtime_error("the asteroid field has no room for its rocks");
    writer.WriteGroup(rocks.Group());
  }

  // The sun shines from behind the start position, over its right shoulder.
  const Vec3 towardSun = Normalize(view.look * -0.35 + view.right * 0.8 + view.up * 0.5);
  {
    writer.WriteEntity(*SkyboxEntity("Starfield", SkyboxFiles));
    const LightSetting sun = {"Sun",
                              DirectionalLight,
                              {1.0f, 0.95f, 0.86f, 1},
                              {1.0f, 0.95f, 0.86f, 1},
                              {0.18f, 0.18f, 0.22f, 1},
                              0,
                              0,
                              {1, 0, 0},
                              0,
                              0};
    // The light sits 4000 units out towards the sun and points back at the origin.
    writer.WriteEntity(*LightEntity(sun, towardSun * 4000.0, towardSun * -1.0));
    const LightSetting shine = {
        "Planet Shine", DirectionalLight, {0.22f, 0.17f, 0.12f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0, 0, {1, 0, 0}, 0, 0};
    // Points from the planet to the station at the origin, as light reflected by the planet would.
    writer.WriteEntity(*LightEntity(shine, planetAt.origin, Vec3{0, 0, 0} - planetAt.origin));
    const LightSetting flood = {"Dock Floodlight",
                                SpotLight,
                                {0.9f, 0.92f, 1.0f, 1},
                                {0.9f, 0.92f, 1.0f, 1},
                                {0, 0, 0, 1},
                                700,
                                1,
                                {1, 0.002f, 0},
                                0.35f,
                                0.8f};
    // The lamp stands above the station on its own axis and shines back down along it, so it
    // follows the station's tilt.
    writer.WriteEntity(*LightEntity(flood, stationAt.Point({0, 260, 0}), stationAt.axisY * -1.0));
    const char* beaconNames[4] = {"Beacon Red", "Beacon Green", "Beacon Blue", "Beacon Amber"};
    const std::vector<Vec3> beacons = StationBeaconPositions(stationAt);
    for (int k = 0; k < 4; ++k) {
      // Taken from the lamp's material, so the glow of the mesh and the light it casts keep the
      // same colour.
      const SceneColor c = Materials[MatBeaconRed + k].emissive;
      const LightSetting beacon = {beaconNames[k], PointLight, c, c, {0, 0, 0, 1}, 350, 1, {1, 0.01f, 0.00005f}, 0, 0};
      // Raised 12 units along the station's axis from the beacon position.
      writer.WriteEntity(*LightEntity(beacon, beacons[k] + stationAt.axisY * 12.0, {0, -1, 0}));
    }
  }
  // Must come after the last write call, as records added later would be missing from the file.
  files[0].bytes = writer.Bytes();

  // The referenced meshes, in their own coordinates.
  for (const XAsteroid& x : XAsteroids) {
    // The default placement leaves positioning to the reference entities. The indices {0, 0} refer
    // to this .x file's own single material, not to the scene's tables.
    MeshDraft d = Rock(x.file, Placement{}, x.shape, x.rings, {0, 0});
    d.name = "Asteroid";
    // A .x material carries no ambient colour; a faint emission keeps the night side from pure black.
    const XMaterial rock = {{0.92, 0.9, 0.86, 1}, 6, {0.08, 0.08, 0.08}, {0.04, 0.04, 0.045}, x.texture};
    files.push_back({x.file, Bytes(XFileText(d, {rock}))});
  }

  // Images.
  files.push_back({TextureFiles[TexPlanet], EncodeJpeg(GasGiantImage(1024, 512), JpegQuality)});
  files.push_back({TextureFiles[TexPlanetRing], EncodeJpeg(PlanetRingImage(512, 16), JpegQuality)});
  files.push_back({TextureFiles[TexRock], EncodeJpeg(RockImage(512, 7u), JpegQuality)});
  {
    Image dark = RockImage(512, 8u);
    // The product is computed as int, so 255 * 3 does not wrap. A value of 200 becomes 120.
    for (std::uint8_t& b : dark.rgb) b = static_cast<std::uint8_t>(b * 3 / 5);
    files.push_back({DarkRockFile, EncodeJpeg(dark, JpegQuality)});
  }
  files.push_back({TextureFiles[TexHull], EncodeJpeg(HullImage(512), JpegQuality)});
  files.push_back({TextureFiles[TexWindows], EncodeJpeg(WindowsImage(512, 256), JpegQuality)});
  files.push_back({TextureFiles[TexSolar], EncodeJpeg(SolarPanelImage(256), JpegQuality)});
  // Uses the same direction as the Sun light, so sky and lighting agree.
  const std::array<Image, SkyboxFaces> sky = SkyboxImages(512, towardSun);
  for (int k = 0; k < SkyboxFaces; ++k) files.push_back({SkyboxFiles[k], EncodeJpeg(sky[k], JpegQuality)});
  return files;
}

// Everything is built before the first file is opened, so a failed build leaves the directory
// untouched. A failed write stops at once and leaves the files written so far. The error pointer
// may be null.
bool WriteDefaultScene(const std::string& directory, std::string* error) {
  std::error_code ignored;
  // The overload with an error code returns false instead of throwing, so an unreadable path
  // counts as a missing directory.
  if (!std::filesystem::is_directory(directory, ignored)) {
    if (error) *error = "no directory " + directory + "/ to write into";
    return false;
  }
  std::vector<OutputFile> files;
  try {
    files = BuildDefaultScene();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  for (const OutputFile& f : files) {
    const std::string path = directory + "/" + f.name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
      if (error) *error = "cannot create " + path;
      return false;
    }
    const bool written = std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) == f.bytes.size();
    // Closed even after a short write, so the handle is not leaked. Buffered data may reach the
    // disk only here, so a full disk can first show up as a failed close.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
      if (error) *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace default_scene
