// lod-tool dump, run in-process on files made by the writer.
#include <gtest/gtest.h>

#include <string>

#include "scenefile/scene_writer.h"
#include "tests/scenefile/scene_fixture.h"
#include "tests/scenefile/scene_test_util.h"
#include "tools/lod_tool/cmd_dump.h"

namespace scenefile {
namespace {

using testing::ByteBuilder;
using testing::Bytes;
using testing::Cat;
using testing::Chunk;
using testing::WriteTemp;

// Status starts at -1, a value that no test here expects, so a run that stored no result cannot
// pass.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Takes over the stream: it reads from the start, since writing left the position at the end, and
// then closes it. A file from tmpfile is deleted on closing, so f must not be used afterwards.
std::string Drain(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
  std::fclose(f);
  return s;
}

// Runs `lod-tool dump ARGS`; args[0] is "dump".
ToolRun Tool(std::vector<std::string> args) {
  // The pointers lead into the strings of args, which is taken by value so that they are writable
  // and outlive the call. Adding to args after this loop could move the strings and leave argv
  // dangling.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ToolRun r;
  r.status = LodTool_dump(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = Drain(out);
  r.err = Drain(err);
  return r;
}

// Returns the last line without its newline. For "a\nb\n", end drops from 4 to 3, the search back
// from index 2 finds the newline at 1, and the result is the one character at 2, "b". Text without
// an inner newline comes back whole, and empty text stays empty.
std::string LastLine(const std::string& text) {
  std::size_t end = text.size();
  if (end && text[end - 1] == '\n') --end;
  const std::size_t start = text.rfind('\n', end ? end - 1 : 0);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST(LodToolDump, FailuresEndWithTheErrorLineAndStatus2) {
  struct Case {
    const char* what;
    std::string path;
    const char* last;
  };
  // The chunk is complete and its count is zero, so only its place outside a mesh is wrong.
  SceneFileWriter misplaced;
  misplaced.BeginChunk(ChunkSurfaces);
  misplaced.PutU32(0);
  misplaced.EndChunk();
  // The payload ends after the name, whereas the mesh accepted in the next test goes on with eight
  // bytes and a 32-bit value.
  SceneFileWriter cut;
  cut.BeginChunk(ChunkMesh);
  cut.PutString(1, "m");
  cut.EndChunk();
  const Case cases[] = {
      {"surface list at the top", WriteTemp(misplaced.Bytes()), "error ErrBadContext 0x89671B5D"},
      {"mesh payload cut short", WriteTemp(cut.Bytes()), "error ErrShortChunk 0x89671B5A"},
      {"not a scene file", WriteTemp(Bytes{'n', 'o'}), "error ErrNotSceneFile 0x89671B58"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool({"dump", c.path});
    EXPECT_EQ(r.status, 2) << c.what;
    // The error line is expected in out, not err, and after anything already printed about the
    // file.
    EXPECT_EQ(LastLine(r.out), c.last) << c.what << "\n" << r.out;
  }
}

TEST(LodToolDump, ListsWhatTheReaderAcceptsThoughItCannotWalkInsideChunksTheReaderSkips) {
  // The reader skips unknown and tagged chunks whole; the walk looks inside them. Where it cannot go on
  // there, it says so and carries on after the chunk, as the reader does.
  Bytes deep;
  // Each pass wraps the bytes so far as the child of a new chunk, so the innermost is made first.
  // With the wrap after the loop the depths run from 0 to 299.
  for (int i = 0; i < 299; ++i) deep = Chunk(0x7777, {}, deep);
  deep = Chunk(0x7777, {}, deep, false);  // 300 levels, far deeper than any chunk the reader opens
  // False is passed where something follows the chunk on its own level, as the text does here
  // after the child. The walk then looks for another chunk and meets "JUNK" instead, which gives
  // ErrBadMarker.
  const Bytes junkAfterAChild =
      Chunk(0x7777, {}, Cat({Chunk(0x7778, {}, {}, false), ByteBuilder().Text("JUNKJUNK").bytes}), false);
  // The child claims 0xFFFFFF bytes but only six follow, hence ErrBadLength. The outer id is that
  // of a mesh, yet its tag makes the reader skip it, so the summary counts just the untagged mesh
  // below.
  const Bytes childTooLong =
      Chunk(ChunkMesh, {}, Cat({ByteBuilder().Head(0x7779, 0xFFFFFF, 0).bytes, Bytes(6, 0)}), false, "TAG");
  // The payload is 1 + 8 + 4 = 13 bytes, the length looked for in the last check of this test.
  const Bytes mesh = Chunk(ChunkMesh, ByteBuilder().U8(0).Zeros(8).U32(0).bytes);
  const std::string path = WriteTemp(testing::File(Cat({deep, junkAfterAChild, childTooLong, mesh})));
  for (const char* option : {"", "--hierarchy"}) {
    SCOPED_TRACE(*option ? option : "flat");
    std::vector<std::string> args = {"dump", path};
    // The empty string stands for no option and must not be passed on, as it would count as a
    // further argument.
    if (*option) args.push_back(option);
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LastLine(r.out), "meshes 1 surfaces 0 vertices 0 indices 0 materials 0 textures 0 entities 0 groups 0");
    // Depth counts from 0, so 256 of the 300 levels are listed before the walk gives up.
    EXPECT_NE(r.out.find("chunk depth=255 "), std::string::npos);
    EXPECT_EQ(r.out.find("chunk depth=256 "), std::string::npos);
    // Each search begins just past the previous hit, so the three messages are taken in file
    // order: too deep, junk, too long.
    const std::size_t tooDeep = r.out.find("skipped the rest of offset=");
    const std::size_t junk = r.out.find("skipped", tooDeep + 1);
    const std::size_t tooLong = r.out.find("skipped", junk + 1);
    ASSERT_NE(tooLong, std::string::npos) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_NE(r.out.find("ErrTooDeep", tooDeep), std::string::npos);
    // The error name has to lie between its own message and the next one. A name that is not found
    // gives npos, the largest value, and fails the comparison too.
    EXPECT_LT(r.out.find("ErrTooDeep", tooDeep), junk);
    EXPECT_LT(r.out.find("ErrBadMarker", junk), tooLong);
    EXPECT_NE(r.out.find("ErrBadLength", tooLong), std::string::npos);
    EXPECT_NE(r.out.find("id=0x0020 chunkLength=13 dataLength=13", tooLong), std::string::npos)
        << "the walk goes on after the chunks it gave up in";
  }
}

// Status 1 means wrong arguments, while 2 means a file that could not be read. The names need no
// files behind them, because the arguments alone decide the result.
TEST(LodToolDump, WrongUsage) {
  EXPECT_EQ(Tool({"dump"}).status, 1);
  EXPECT_EQ(Tool({"dump", "a", "b"}).status, 1);
  EXPECT_EQ(Tool({"dump", "a", "--bogus"}).status, 1);
}

TEST(LodToolDump, SummaryCountsNestedRecords) {
  SceneFileReader scene;
  testing::BuildRichScene(scene, true);
  SceneFileWriter w;
  w.WriteScene(scene);
  const std::string path = WriteTemp(w.Bytes());
  // 4 meshes of 3 surfaces (two plain) ... the plain mesh has none: 3 rich meshes x 3 surfaces.
  const std::string totals = "meshes 4 surfaces 9 vertices 21 indices 27 materials 2 textures 2 entities 3 groups ";
  for (const char* option : {"", "--hierarchy"}) {
    std::vector<std::string> args = {"dump", path};
    if (*option) args.push_back(option);
    const ToolRun r = Tool(args);
    EXPECT_EQ(r.status, 0) << option << r.err;
    EXPECT_EQ(LastLine(r.out), totals + (*option ? "2" : "0")) << option;
  }
}

}  // namespace
}  // namespace scenefile

namespace scenefile {
namespace {

// A small scene whose dump is fixed text: the format of the dump is part of the tool's contract.
Bytes SmallScene() {
  SceneFileWriter w;
  SceneMaterial material;
  material.name = testing::Dup("hull");
  material.diffuse = {1, 0.5f, 0.25f, 1};
  // 0.1 has no exact float value, so the dump shows 0.100000001, which pins the nine significant
  // digits.
  material.power = 0.1f;
  const SceneMaterial* materials[] = {&material};
  w.WriteMaterials(materials, 1);

  SceneMesh mesh;
  mesh.name = testing::Dup("box");
  mesh.flags = MeshHasMatrix;
  // The other elements keep the identity of a new mesh, so the 2 shows up as the thirteenth number
  // of the printed matrix.
  mesh.matrix[12] = 2;
  mesh.AddSurfaces(1);
  SceneSurface& s = *mesh.surfaces[0];
  s.flags = SurfaceHasLayerTextures | SurfaceHasLayerMaterials;
  s.AddLayers(1);
  testing::FillVertices(s, 2, VertexHasPosition | VertexHasTexCoords, {2}, 1);
  testing::FillIndices(s, 3, Index16Bit | PrimitiveTriangleList, 1);

  // The group chunk stays open while the mesh and the entity are written, which makes them its
  // children at depth 1. Ending it earlier would put them at the top level.
  w.BeginChunk(ChunkGroup);
  // The quote in the name checks escaping: the dump prints it with a backslash before it.
  w.PutString(1, "g\"1");
  w.WriteMesh(mesh);
  // The two data bytes are not printable text and must appear as the hex digits 01FF. The entity
  // still belongs to this function after writing, hence the delete.
  SceneEntity* e = testing::MakeEntity("sun", "VORTA", 16, "\x01\xFF");
  w.WriteEntity(*e);
  delete e;
  w.EndChunk();
  return w.Bytes();
}

TEST(LodToolDump, PrintsTheChunkTreeAndEveryRecord) {
  const std::string path = WriteTemp(SmallScene());
  const ToolRun r = Tool({"dump", path, "--hierarchy"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The offsets follow from the lengths. A chunk without an author has 15 bytes before its data
  // and 21 in all beyond its chunkLength: 24 + 77 + 21 = 122 for the next sibling, and 122 + 15 +
  // 4 = 141 for the first child. A change to the layout or to SmallScene shifts these numbers.
  EXPECT_EQ(
      r.out,
      "chunk depth=0 offset=24 id=0x0090 chunkLength=77 dataLength=77 author=\"\"\n"
      "chunk depth=0 offset=122 id=0x0010 chunkLength=361 dataLength=4 author=\"\"\n"
      "chunk depth=1 offset=141 id=0x0020 chunkLength=230 dataLength=80 author=\"\"\n"
      "chunk depth=2 offset=236 id=0x0030 chunkLength=129 dataLength=13 author=\"\"\n"
      "chunk depth=3 offset=264 id=0x0050 chunkLength=56 dataLength=56 author=\"\"\n"
      "chunk depth=3 offset=341 id=0x0040 chunkLength=18 dataLength=18 author=\"\"\n"
      "chunk depth=1 offset=392 id=0x0080 chunkLength=80 dataLength=80 author=\"VORTA\"\n"
      "material name=\"hull\" diffuse=[1 0.5 0.25 1] ambient=[0 0 0 0] emissive=[0 0 0 0] specular=[0 0 0 0] power=0.100000001\n"
      "group name=\"g\\\"1\" childCount=2\n"
      "  mesh name=\"box\" flags=0x00000001 extraValue=0x00000000 surfaceCount=1\n"
      "    matrix=[1 0 0 0 0 1 0 0 0 0 1 0 2 0 0 1]\n"
      "    boundsMin=[9999999 9999999 9999999] boundsMax=[-9999999 -9999999 -9999999]\n"
      "    userDataSize=0 userData=null\n"
      "    surface 0 flags=0x00000030 extraVector=[0 0 0] extraByte=0 styleFlags=0x00000000\n"
      "      dataBlock kind=0 size=0 data=null\n"
      "      layerCount=1 layerTextures=[0] layerMaterials=[0] layerExtra1=[0] layerExtra2=[0]\n"
      "      userDataSize=0 userData=null\n"
      "      vertexFlags=0x00000041 vertexPrimitive=0x08 vertexCount=2 texSetCount=1 texSetSizes=[2]\n"
      "      vertex 0 position=[1 -1 0.5] extra1=0x00000000 normal=[0 0 0] extra2=0x00000000 extra3=0x00000000 extra4=0x00000000 texSets=[[0.125 1.125]]\n"
      "      vertex 1 position=[2 -2 1] extra1=0x00000000 normal=[0 0 0] extra2=0x00000000 extra3=0x00000000 extra4=0x00000000 texSets=[[0.25 1.25]]\n"
      "      indexKind=1 indexFlags=0x09 indexCount=3 indices=[0 1 2]\n"
      "  entity author=\"VORTA\" type=16 name=\"sun\" dataSize=2\n"
      "    matrix=[1 0 0 0 0 1 0 0 0 0 1 0 0 3 0 1]\n"
      "    data=01FF\n"
      "meshes 1 surfaces 1 vertices 2 indices 3 materials 1 textures 0 entities 1 groups 1\n");
}

}  // namespace
}  // namespace scenefile
