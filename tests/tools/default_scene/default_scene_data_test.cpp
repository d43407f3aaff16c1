// The committed start-up scene (Data/) against its generator, the scene file reader and the limits and
// layouts the viewer relies on.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/d3dx/xfile/d3dx_xfile.h"
#include "platform/testing/device/recording_device.h"
#include "scenefile/errors.h"
#include "scenefile/format.h"
#include "scenefile/scene_reader.h"
#include "tools/default_scene/default_scene.h"
#include "tools/lod_tool/commands.h"

namespace {

namespace fs = std::filesystem;
using scenefile::SceneEntity;
using scenefile::SceneFileReader;

// Without LOD_SOURCE_DIR the path is Data under the current directory, so a run by hand has to
// start from the source root or set the variable.
fs::path DataDir() {
  const char* source = std::getenv("LOD_SOURCE_DIR");
  return fs::path(source ? source : ".") / "Data";
}

// Exact names as the directory holds them (no case folding, unlike a lookup through stat on some
// file systems).
std::set<std::string> Listing(const fs::path& dir) {
  // A directory that cannot be opened gives the same empty set as an empty one, so callers see it
  // as missing names and not as an error.
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d)) {
    // strcmp is nonzero for names that differ, so only "." and ".." are dropped. Other dot files
    // stay in the set, and a stray one in Data/ fails the listing comparisons.
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
  }
  closedir(d);
  return names;
}

// A file that cannot be opened reads as an empty vector, just like an empty file; the callers'
// comparisons turn that into a failure.
std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// The top byte is made unsigned before its shift, because as a promoted int a value of 0x80 or
// more would be shifted into the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsVorta(const SceneEntity& e) { return e.MatchesAuthor(5, "VORTA"); }

// Length-prefixed names of a skybox entity's data, read within its bounds; empty on a short entity.
std::vector<std::string> SkyboxNames(const SceneEntity& e) {
  std::vector<std::string> names;
  // The first name record starts after four leading bytes. Each record is a 16-bit length and then
  // that many characters, with no terminator.
  std::size_t at = 4;
  for (int k = 0; k < 6; ++k) {
    // The two length bytes must lie inside the data before U16 reads them; the second check then
    // covers the characters. Failing either drops the names already gathered, so the result holds
    // six names or none.
    if (at + 2 > e.dataSize) return {};
    const std::size_t length = U16(e.data + at);
    if (at + 2 + length > e.dataSize) return {};
    names.emplace_back(reinterpret_cast<const char*>(e.data + at + 2), length);
    at += 2 + length;
  }
  return names;
}

// The file name of a reference entity of kind 1; empty when it is not one or is cut short.
std::string ReferencedFile(const SceneEntity& e) {
  // Ten bytes hold the kind, four bytes that are not looked at here, and the 16-bit name length.
  // The size test comes first so that U32 never reads past a short entity.
  if (e.dataSize < 10 || U32(e.data) != 1) return {};
  const std::size_t length = U16(e.data + 8);
  // Twelve more bytes must follow the name. For the 12-character "Asteroid_A.x" the entity needs
  // at least 10 + 12 + 12 = 34 bytes.
  if (10 + length + 12 > e.dataSize) return {};
  return std::string(reinterpret_cast<const char*>(e.data + 10), length);
}

// Every TextureFilename string of a text .x file.
std::vector<std::string> XTextureNames(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t at = text.find("TextureFilename"); at != std::string::npos;
       at = text.find("TextureFilename", at + 1)) {
    // The name is taken from between the next two quotes after the keyword. When no opening quote
    // is left, open + 1 wraps to 0 and the second search starts over from the beginning, so both
    // results are checked before either is used.
    const std::size_t open = text.find('"', at), close = text.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) break;
    names.push_back(text.substr(open + 1, close - open - 1));
  }
  return names;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array; path_
    // takes its own copy before the array goes out of scope. An empty path_ means that no
    // directory was made.
    char pattern[] = "/tmp/lod_default_scene_XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor. The
    // empty check skips the removal when no directory was created.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The scene as the viewer's loader reads it: options 0, so groups are flattened into the lists.
class DefaultSceneTest : public ::testing::Test {
 protected:
  // The file is read once for the whole suite. A thrown code is stored instead of ending the
  // setup, so tests that use the scene's contents start by asserting that error_ is 0; after a
  // failed read the lists cannot be relied on.
  static void SetUpTestSuite() {
    reader_ = new SceneFileReader;
    try {
      reader_->ReadFile((DataDir() / default_scene::SceneFileName).c_str(), 0);
    } catch (scenefile::ErrorCode code) {
      error_ = code;
    }
  }
  static void TearDownTestSuite() {
    delete reader_;
    reader_ = nullptr;
  }
  // Shared by the tests of the suite, which only read from it; a test that needs other read
  // options makes a reader of its own.
  static SceneFileReader* reader_;
  static scenefile::ErrorCode error_;
};

SceneFileReader* DefaultSceneTest::reader_ = nullptr;
scenefile::ErrorCode DefaultSceneTest::error_ = 0;

TEST(DefaultSceneData, RegeneratedFilesAreTheCommittedOnesByteForByte) {
  TempDir out;
  ASSERT_FALSE(out.Path().empty());
  std::string error;
  ASSERT_TRUE(default_scene::WriteDefaultScene(out.Path(), &error)) << error;

  const std::set<std::string> made = Listing(out.Path()), committed = Listing(DataDir());
  // This expectation does not stop the test, so the loop still reports each file that differs. A
  // file found only in Data/ shows up here alone, since the loop goes through the generated names.
  EXPECT_EQ(made, committed) << "Data/ must hold exactly what make-default-scene writes";
  for (const std::string& name : made) {
    const std::vector<std::uint8_t> a = ReadAll(fs::path(out.Path()) / name), b = ReadAll(DataDir() / name);
    if (a == b) continue;
    // Finds the first differing byte for the message. When one file is a prefix of the other, the
    // position ends at the shorter size; a file missing from Data/ reads as empty and so differs
    // at byte 0.
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    ADD_FAILURE() << name << " differs from the committed file at byte " << at << " (sizes " << a.size() << " and "
                  << b.size() << "); regenerate Data/ with make-default-scene";
  }
}

TEST(DefaultSceneData, WritingIntoAMissingDirectoryFailsWithTheFileNamed) {
  std::string error;
  EXPECT_FALSE(default_scene::WriteDefaultScene("/nonexistent/lod_default_scene", &error));
  // The slash at the end of the searched text matters: the message must go on to name something
  // inside the directory, not just the directory.
  EXPECT_NE(error.find("/nonexistent/lod_default_scene/"), std::string::npos) << error;
}

TEST_F(DefaultSceneTest, ReadsBackWithoutErrorIntoMeshesMaterialsTexturesAndEntities) {
  ASSERT_EQ(error_, 0) << scenefile::ErrorName(error_);
  EXPECT_GE(reader_->meshes.size(), 8u);
  EXPECT_GE(reader_->materials.size(), 8u);
  EXPECT_GE(reader_->textures.size(), 5u);
  EXPECT_TRUE(reader_->groups.empty());
}

TEST_F(DefaultSceneTest, KeepsItsGroupsUnderTheHierarchyOption) {
  SceneFileReader nested;
  ASSERT_NO_THROW(nested.ReadFile((DataDir() / default_scene::SceneFileName).c_str(), scenefile::KeepHierarchy));
  std::set<std::string> names;
  // A null name is entered as an empty string, which the expected set lacks, so an unnamed group
  // fails the comparison. Two groups with the same name would count once.
  for (const scenefile::SceneGroup* g : nested.groups) names.insert(g->name ? g->name : "");
  EXPECT_EQ(names, (std::set<std::string>{"Station", "Planet", "Asteroid Field"}));
  // Materials and textures never belong to a group; everything else is inside one but the top-level
  // lights and skybox.
  EXPECT_EQ(nested.materials.size(), reader_->materials.size());
  EXPECT_TRUE(nested.meshes.empty());
}

TEST_F(DefaultSceneTest, DumpsThroughLodToolWithTotalsMatchingTheReader) {
  ASSERT_EQ(error_, 0);
  const std::string path = (DataDir() / default_scene::SceneFileName).string();
  // The arguments are passed as char*, hence the casts; the count of 3 given below includes the
  // program name.
  char* argv[] = {const_cast<char*>("lod-tool"), const_cast<char*>("dump"), const_cast<char*>(path.c_str())};
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  EXPECT_EQ(lodtool::RunCommandLine(3, argv, out, err), 0);
  // A stream that was written to has to be repositioned before it can be read, and the text starts
  // at the beginning.
  std::rewind(out);
  std::string text;
  // fgetc's result is kept in an int so that a 0xFF byte is not mistaken for EOF.
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  std::fclose(err);
  // The last line that starts with "meshes " is taken as the totals, so earlier lines that begin
  // the same way do not matter.
  const std::size_t totals = text.rfind("\nmeshes ");
  ASSERT_NE(totals, std::string::npos);
  // The space after the number ends it: with 8 meshes, "meshes 8 " does not match a line that says
  // "meshes 80 ".
  const std::string expected = "meshes " + std::to_string(reader_->meshes.size()) + " ";
  EXPECT_EQ(text.compare(totals + 1, expected.size(), expected), 0) << text.substr(totals + 1);
  EXPECT_NE(text.find("entities " + std::to_string(reader_->entities.size()), totals), std::string::npos);
}

// What the viewer's mesh builder needs: 16-bit indices over all of a mesh's surfaces, indices inside
// their surface, a texture-coordinate set of two floats, layer indices inside the file's tables, and
// faces to draw.
TEST_F(DefaultSceneTest, EveryMeshFitsTheViewersMeshBuilder) {
  ASSERT_EQ(error_, 0);
  for (const scenefile::SceneMesh* m : reader_->meshes) {
    SCOPED_TRACE(m->name ? m->name : "(unnamed)");
    std::size_t vertices = 0, drawnFaces = 0;
    for (std::uint32_t s = 0; s < m->surfaceCount; ++s) {
      const scenefile::SceneSurface& su = *m->surfaces[s];
      vertices += su.vertexCount;
      // These are assertions because the lines after them depend on them: a set must exist before
      // its size is read, and a layer must exist, with its textures and materials present, before
      // entry 0 is used.
      ASSERT_EQ(su.texSetCount, 1);
      ASSERT_EQ(su.texSetSizes[0], 2);
      ASSERT_GE(su.layerCount, 1);
      ASSERT_TRUE(su.flags & scenefile::SurfaceHasLayerTextures);
      ASSERT_TRUE(su.flags & scenefile::SurfaceHasLayerMaterials);
      // The indices are compared as signed 16-bit values, so a stored 0xFFFF becomes -1, which
      // stands for no texture. A material gets no such exception: each surface needs a real one.
      const auto texture = static_cast<std::int16_t>(su.layerTextures[0]);
      const auto material = static_cast<std::int16_t>(su.layerMaterials[0]);
      EXPECT_TRUE(texture == -1 || (texture >= 0 && static_cast<std::size_t>(texture) < reader_->textures.size()));
      EXPECT_TRUE(material >= 0 && static_cast<std::size_t>(material) < reader_->materials.size());
      for (std::uint16_t i = 0; i < su.indexCount; ++i) ASSERT_LT(su.indices[i], su.vertexCount);
      if (su.styleFlags & 0x01) continue;  // kept in the file, not drawn
      // Masking the low bits leaves the primitive type. Index flags of 0x05, a strip with 16-bit
      // indices, become 0x04. Surfaces without indices take the type from vertexPrimitive and draw
      // their vertices in order.
      const int primitive = su.indexCount ? (su.indexFlags & ~3) : (su.vertexPrimitive & ~1);
      const std::size_t n = su.indexCount ? su.indexCount : su.vertexCount;
      // A list has a face for every three entries; strips and fans have one for each entry after
      // the second, so 10 entries give 8. The n >= 3 test keeps the unsigned subtraction from
      // wrapping to a huge count.
      drawnFaces += primitive == scenefile::PrimitiveTriangleList ? n / 3 : (n >= 3 ? n - 2 : 0);
    }
    // 16-bit indices run from 0 to 65535, so 65536 vertices is the most that one mesh can address.
    // Surfaces that are not drawn were counted too, because the sum comes before the skip.
    EXPECT_LE(vertices, 65536u);
    EXPECT_GE(drawnFaces, 1000u) << "too few faces for level of detail to show";
  }
}

TEST_F(DefaultSceneTest, LightsAreWellFormedAndFewEnoughForEightActiveLights) {
  ASSERT_EQ(error_, 0);
  int lights = 0;
  std::set<std::uint32_t> kinds;
  for (const SceneEntity* e : reader_->entities) {
    if (e->type != 16) continue;
    ++lights;
    // 80 bytes are a 4-byte kind and nineteen 4-byte floats. The size is asserted before the kind
    // is read, so the read stays inside the data.
    ASSERT_EQ(e->dataSize, 80u) << e->name;
    const std::uint32_t kind = U32(e->data);
    kinds.insert(kind);
    EXPECT_LE(kind, 2u) << e->name;
    // Directional and spot lights shine along the matrix's third row, which must be a direction.
    const float* z = e->matrix + 8;
    EXPECT_NEAR(std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]), 1.0, 1e-5) << e->name;
  }
  EXPECT_GE(lights, 3);
  EXPECT_LE(lights, 8) << "the viewer takes at most MaxActiveLights lights, at least 8 on every device";
  // Comparing whole sets demands at least one light of each kind, besides ruling out kinds that
  // are not listed.
  EXPECT_EQ(kinds, (std::set<std::uint32_t>{0, 1, 2})) << "point, spot and directional lights";
}

TEST_F(DefaultSceneTest, HasOneSkyboxAndReferencesOfKindOneFromTheViewersEditor) {
  ASSERT_EQ(error_, 0);
  int skyboxes = 0, references = 0;
  for (const SceneEntity* e : reader_->entities) {
    if (e->type == 0x0202) {
      ++skyboxes;
      EXPECT_TRUE(IsVorta(*e));
      // SkyboxNames gives nothing for an entity that is cut short, so a count of six also shows
      // that every record fits in the data.
      EXPECT_EQ(SkyboxNames(*e).size(), 6u);
    }
    if (e->type == 0x0203) {
      ++references;
      EXPECT_TRUE(IsVorta(*e));
      EXPECT_FALSE(ReferencedFile(*e).empty()) << e->name;
    }
  }
  EXPECT_EQ(skyboxes, 1);
  EXPECT_GE(references, 20);
}

TEST_F(DefaultSceneTest, EveryFileItNamesIsInDataWithTheExactLetterCase) {
  ASSERT_EQ(error_, 0);
  const std::set<std::string> present = Listing(DataDir());
  std::set<std::string> named;
  for (const scenefile::SceneTexture* t : reader_->textures) {
    // Only image-file textures have to name a file in Data/. A null name goes in as an empty
    // string, which matches no directory entry and so fails below.
    if (t->kind == scenefile::TextureKindImageFile) named.insert(t->name ? t->name : "");
  }
  // A set, because many references share one .x file and each file needs to be read only once.
  std::set<std::string> xFiles;
  for (const SceneEntity* e : reader_->entities) {
    if (e->type == 0x0202) {
      for (const std::string& n : SkyboxNames(*e)) named.insert(n);
    }
    if (e->type == 0x0203) xFiles.insert(ReferencedFile(*e));
  }
  for (const std::string& x : xFiles) {
    named.insert(x);
    const std::vector<std::uint8_t> bytes = ReadAll(DataDir() / x);
    // A texture can be reached through a .x file alone, so the names inside these files count as
    // used too; otherwise the reverse check at the end would report them as unused.
    const std::vector<std::string> textures = XTextureNames(std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(textures.empty()) << x;
    named.insert(textures.begin(), textures.end());
  }
  for (const std::string& n : named) EXPECT_TRUE(present.count(n)) << n << " is named but Data/ has no such file";
  // Nothing in Data/ is left unused but the scene file itself.
  for (const std::string& p : present) {
    EXPECT_TRUE(named.count(p) || p == default_scene::SceneFileName) << p << " is in Data/ but nothing names it";
  }
}

// The viewer measures a referenced mesh's detail from the instance's position: the field must reach
// from close to the start eye (full detail) to far beyond the station.
TEST_F(DefaultSceneTest, ReferencedAsteroidsSpanNearToFarFromTheStartEye) {
  ASSERT_EQ(error_, 0);
  const double eye[3] = {1241.25, 501.403 + 15, -225.027};
  // The starting values fail both distance checks, so a scene without any references cannot pass.
  double nearest = 1e30, farthest = 0;
  int middle = 0;
  for (const SceneEntity* e : reader_->entities) {
    if (e->type != 0x0203) continue;
    // Elements 12 to 14 of the matrix hold the position of the instance.
    const double dx = e->matrix[12] - eye[0], dy = e->matrix[13] - eye[1], dz = e->matrix[14] - eye[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    nearest = std::fmin(nearest, d);
    farthest = std::fmax(farthest, d);
    // The comparison adds 1 for each reference strictly between 900 and 2400 units away, so the
    // field cannot consist of near and far rocks alone.
    middle += d > 900 && d < 2400;
  }
  EXPECT_LT(nearest, 500);
  EXPECT_GT(farthest, 2500);
  EXPECT_GE(middle, 8);
}

// Each .x file loads the way the viewer loads it, with its one material and texture, and faces wound
// to face outwards (clockwise seen from outside, what D3DCULL_CCW keeps): on a rock that is
// star-shaped around its centre, every face's (b - a) x (c - a) points away from the centre.
TEST_F(DefaultSceneTest, ReferencedXFilesLoadWithTheirTextureAndOutwardFaces) {
  ASSERT_EQ(error_, 0);
  std::set<std::string> xFiles;
  for (const SceneEntity* e : reader_->entities) {
    if (e->type == 0x0203) xFiles.insert(ReferencedFile(*e));
  }
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 16;
  pp.BackBufferHeight = 16;
  pp.Windowed = TRUE;
  // The device is shared by all the loads and released after the loop, when each mesh made with it
  // is already gone.
  auto* device = new RecordingDevice(nullptr, D3DCAPS9{}, pp, nullptr, 0);
  for (const std::string& x : xFiles) {
    SCOPED_TRACE(x);
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXLoadMeshFromXA((DataDir() / x).c_str(), D3DXMESH_MANAGED, device, nullptr, &materials, nullptr,
                                 &count, &mesh),
              S_OK);
    ASSERT_EQ(count, 1u);
    // The material array lives inside the buffer, so m and its file name are used only until
    // materials is released at the end of the pass.
    const auto* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    ASSERT_NE(m[0].pTextureFilename, nullptr);
    EXPECT_TRUE(Listing(DataDir()).count(m[0].pTextureFilename));
    EXPECT_GE(mesh->GetNumFaces(), 4000u);
    // This format is 3 position, 3 normal and 2 texture floats, 8 in all. The face loop steps
    // through the vertices by that number, so the two have to change together.
    EXPECT_EQ(mesh->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));

    const float* v = nullptr;
    const WORD* ix = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<float**>(&v))), S_OK);
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<WORD**>(&ix))), S_OK);
    DWORD inward = 0;
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
      // Each face takes three consecutive indices. Vertex 5, for example, starts at float 40, and
      // its first three floats are the position.
      const float* a = v + 8 * ix[3 * f];
      const float* b = v + 8 * ix[3 * f + 1];
      const float* c = v + 8 * ix[3 * f + 2];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const double centre[3] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
      // The dot product of the face normal and the face centre is positive for an outward face. A
      // face with no area gives 0 and is counted as inward, so degenerate faces fail as well.
      inward += n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2] <= 0;
    }
    EXPECT_EQ(inward, 0u);
    mesh->UnlockVertexBuffer();
    mesh->UnlockIndexBuffer();
    mesh->Release();
    materials->Release();
  }
  device->Release();
}

}  // namespace
