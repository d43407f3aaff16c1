// The scene reader on files built byte by byte, so the layout is checked independently of the writer.
#include "scenefile/scene_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scenefile/scene_writer.h"
#include "tests/scenefile/scene_test_util.h"

namespace scenefile {
namespace {

using testing::ByteBuilder;
using testing::Bytes;
using testing::Cat;
using testing::Chunk;
using testing::CodeName;
using testing::File;
using testing::ReadInto;
using testing::WriteTemp;


// Mesh payload: name, 8 skipped bytes, flags 0 (no optional fields).
Bytes MeshPayload(const std::string& name = "m") {
  return ByteBuilder().U8(static_cast<std::uint32_t>(name.size())).Text(name).Zeros(8).U32(0).bytes;
}
// A surface list of n surfaces with flags 0.
Bytes SurfacesPayload(std::uint32_t n) {
  ByteBuilder b;
  b.U32(n);
  // A surface entry without optional fields is just its 4-byte flags word, so three surfaces make
  // a payload of 4 + 3 * 4 = 16 bytes.
  for (std::uint32_t i = 0; i < n; ++i) b.U32(0);
  return b.bytes;
}
// Wraps vertex or index chunks in the surface list they belong to. In the calls of this file the
// fourth argument of Chunk is false where a sibling follows at the same level and keeps its
// default on the last one; a new test has to keep to this.
Bytes MeshWith(const Bytes& surfacesChildren, std::uint32_t surfaces = 1) {
  return Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkSurfaces, SurfacesPayload(surfaces), surfacesChildren));
}

// Reads the bytes through a temporary file in the constructor and keeps the error code instead of
// failing, since many tests expect an error. The reader is a member, so references from Surface()
// are good no longer than the Loaded object. The mesh index is checked by at(), the surface index
// is not.
struct Loaded {
  SceneFileReader reader;
  ErrorCode error = 0;
  explicit Loaded(const Bytes& file, std::uint32_t options = 0) { error = ReadInto(reader, WriteTemp(file), options); }
  SceneSurface& Surface(std::size_t mesh, std::size_t i) { return *reader.meshes.at(mesh)->surfaces[i]; }
};

TEST(SceneFileReader, MeshAndSurfaceFieldsInFileOrder) {
  ByteBuilder mesh;
  // Flags 0x0F announce the four optional mesh fields that follow: matrix, bounds, extra value and
  // user data. The values vary, so a field read at the wrong offset fails an expectation below.
  mesh.U8(4).Text("ship").Zeros(8).U32(0x0F);
  for (int i = 0; i < 16; ++i) mesh.F32(static_cast<float>(i + 1));
  mesh.F32(-1).F32(-2).F32(-3).F32(4).F32(5).F32(6);
  mesh.U32(0xDEADBEEF);
  mesh.U16(3).Text("udm");

  ByteBuilder surfaces;
  surfaces.U32(1);
  surfaces.U32(0x1FF);                     // every surface field
  surfaces.F32(0.5f).F32(1.5f).F32(2.5f);  // extraVector
  surfaces.U8(0x42);                       // extraByte
  surfaces.U32(0x00010203);                // styleFlags comes before ...
  surfaces.U8(7).U16(2).Text("db");        // ... the data block
  surfaces.U8(2);                          // layer count
  surfaces.U16(10).U16(11);                // layerTextures
  surfaces.U16(20).U16(21);                // layerMaterials
  surfaces.U16(30).U16(31);                // layerExtra1
  surfaces.U16(40).U16(41);                // layerExtra2
  surfaces.U16(2).Text("us");              // user data

  ByteBuilder vertices;
  // One byte of vertex kind, four skipped bytes, then the number of entries; the entry below
  // belongs to the first surface by position.
  vertices.U8(1).Zeros(4).U32(1);
  vertices.U8(0x08).U16(2).U32(0xFF).U8(2).U8(2).U8(0);  // layout: sets of 2 and 0 floats
  for (int j = 0; j < 2; ++j) {
    const float base = 100.0f * static_cast<float>(j + 1);
    // extra1 lies between position and normal, while extra2 to extra4 follow the normal. A vertex
    // here takes 12 + 4 + 12 + 12 + 8 = 48 bytes; the set of size 0 adds none.
    vertices.F32(base + 1).F32(base + 2).F32(base + 3).U32(0xE1 + j);
    vertices.F32(base + 4).F32(base + 5).F32(base + 6).U32(0xE2).U32(0xE3).U32(0xE4);
    vertices.F32(base + 7).F32(base + 8);
  }

  ByteBuilder indices;
  // Eight skipped bytes, then count, flags and kind for the one surface. Flag bit 0x01 gives
  // 16-bit indices. There is no entry count, because the surface list supplies it.
  indices.Zeros(8).U16(3).U8(0x09).U8(1).U16(0).U16(1).U16(0xFFFF);

  Loaded l(
      File(Chunk(ChunkMesh, mesh.bytes,
                 Chunk(ChunkSurfaces, surfaces.bytes,
                       Cat({Chunk(ChunkVertices, vertices.bytes, {}, false), Chunk(ChunkIndices, indices.bytes)})))));
  ASSERT_EQ(l.error, 0) << CodeName(l.error);
  ASSERT_EQ(l.reader.meshes.size(), 1u);
  const SceneMesh& m = *l.reader.meshes[0];
  EXPECT_STREQ(m.name, "ship");
  EXPECT_EQ(m.flags, 0x0Fu);
  EXPECT_EQ(m.matrix[0], 1);
  EXPECT_EQ(m.matrix[15], 16);
  EXPECT_EQ(m.boundsMin[2], -3);
  EXPECT_EQ(m.boundsMax[0], 4);
  EXPECT_EQ(m.extraValue, 0xDEADBEEFu);
  ASSERT_EQ(m.userDataSize, 3);
  EXPECT_EQ(std::memcmp(m.userData, "udm", 3), 0);
  ASSERT_EQ(m.surfaceCount, 1u);

  const SceneSurface& s = *m.surfaces[0];
  EXPECT_EQ(s.flags, 0x1FFu);
  EXPECT_EQ(s.extraVector[2], 2.5f);
  EXPECT_EQ(s.extraByte, 0x42);
  EXPECT_EQ(s.styleFlags, 0x00010203u);
  EXPECT_EQ(s.dataBlock.kind, 7);
  ASSERT_EQ(s.dataBlock.size, 2);
  EXPECT_EQ(std::memcmp(s.dataBlock.data, "db", 2), 0);
  ASSERT_EQ(s.layerCount, 2);
  EXPECT_EQ(s.layerTextures[1], 11);
  EXPECT_EQ(s.layerMaterials[0], 20);
  EXPECT_EQ(s.layerExtra1[1], 31);
  EXPECT_EQ(s.layerExtra2[0], 40);
  ASSERT_EQ(s.userDataSize, 2);
  EXPECT_EQ(std::memcmp(s.userData, "us", 2), 0);

  EXPECT_EQ(s.vertexPrimitive, 0x08);
  EXPECT_EQ(s.vertexFlags, 0xFFu);
  ASSERT_EQ(s.vertexCount, 2);
  ASSERT_EQ(s.texSetCount, 2);
  EXPECT_EQ(s.texSetSizes[0], 2);
  EXPECT_EQ(s.texSetSizes[1], 0);
  // The second vertex is checked because its values are right only if the first one was read at
  // its full 48 bytes: position[0] is 200 + 1.
  const SceneVertex& v = s.vertices[1];
  EXPECT_EQ(v.position[0], 201);
  EXPECT_EQ(v.extra1, 0xE2u);
  EXPECT_EQ(v.normal[2], 206);
  EXPECT_EQ(v.extra2, 0xE2u);
  EXPECT_EQ(v.extra3, 0xE3u);
  EXPECT_EQ(v.extra4, 0xE4u);
  ASSERT_EQ(v.texSetCount, 2);
  EXPECT_EQ(v.texSets[0][0], 207);
  EXPECT_EQ(v.texSets[0][1], 208);
  EXPECT_EQ(v.texSets[1], nullptr);

  EXPECT_EQ(s.indexKind, 1);
  EXPECT_EQ(s.indexFlags, 0x09);
  ASSERT_EQ(s.indexCount, 3);
  EXPECT_EQ(s.indices[2], 0xFFFFu) << "16-bit indices are widened";
}

TEST(SceneFileReader, OptionalSurfaceFields) {
  struct Case {
    const char* what;
    Bytes entry;
    std::function<void(const SceneSurface&)> check;
  };
  // An entry starts with its flags word, and the fields follow in file order, not in the order of
  // their bits: styleFlags (0x008) comes before the data block (0x004).
  const Case cases[] = {
      {"styleFlags before the data block (0x00C)", ByteBuilder().U32(0x00C).U32(0xABCD).U8(3).U16(1).Text("z").bytes,
       [](const SceneSurface& s) {
         EXPECT_EQ(s.styleFlags, 0xABCDu);
         EXPECT_EQ(s.dataBlock.kind, 3);
         ASSERT_EQ(s.dataBlock.size, 1);
         EXPECT_EQ(s.dataBlock.data[0], 'z');
       }},
      {"only layerExtra1 (0x040) still carries the count", ByteBuilder().U32(0x040).U8(3).U16(5).U16(6).U16(7).bytes,
       [](const SceneSurface& s) {
         ASSERT_EQ(s.layerCount, 3);
         EXPECT_EQ(s.layerExtra1[2], 7);
         EXPECT_EQ(s.layerTextures[2], 0) << "arrays without their flag exist with layerCount entries";
         EXPECT_EQ(s.layerMaterials[0], 0);
       }},
      {"a data block of size 0", ByteBuilder().U32(0x004).U8(5).U16(0).bytes,
       [](const SceneSurface& s) {
         EXPECT_EQ(s.dataBlock.kind, 5);
         EXPECT_EQ(s.dataBlock.size, 0);
         EXPECT_EQ(s.dataBlock.data, nullptr);
       }},
      {"no fields", ByteBuilder().U32(0).bytes,
       [](const SceneSurface& s) {
         EXPECT_EQ(s.layerCount, 0);
         EXPECT_EQ(s.layerTextures, nullptr);
         EXPECT_EQ(s.userData, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes payload = Cat({ByteBuilder().U32(1).bytes, c.entry});
    Loaded l(File(Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkSurfaces, payload))));
    ASSERT_EQ(l.error, 0) << CodeName(l.error);
    // An ASSERT inside check returns from the lambda alone, so later cases still run, unlike the
    // ASSERT on the error above, which ends the test.
    c.check(l.Surface(0, 0));
  }
}

TEST(SceneFileReader, VertexLayouts) {
  struct Case {
    const char* what;
    Bytes vertexPayload;
    std::function<void(const SceneSurface&)> check;
  };
  // The bits in play are 0x01 for a position, 0x40 for texture coordinates and 0x80 for a stored
  // layout. With 0x41 no layout is stored, so a vertex is 12 bytes of position and 8 bytes for the
  // assumed set of two floats. With 0xC1 and a layout of zero sets it is the 12 bytes alone.
  const Case cases[] = {
      {"texture coordinates without a layout are one set of 2 floats",
       ByteBuilder().U8(1).Zeros(4).U32(1).U8(0x04).U16(1).U32(0x41).F32(1).F32(2).F32(3).F32(0.25f).F32(0.75f).bytes,
       [](const SceneSurface& s) {
         ASSERT_EQ(s.vertexCount, 1);
         ASSERT_EQ(s.texSetCount, 1);
         EXPECT_EQ(s.texSetSizes[0], 2);
         EXPECT_EQ(s.vertices[0].position[2], 3);
         EXPECT_EQ(s.vertices[0].texSets[0][1], 0.75f);
       }},
      {"a layout of no sets reads no texture coordinates",
       ByteBuilder().U8(1).Zeros(4).U32(1).U8(0x04).U16(1).U32(0xC1).U8(0).F32(1).F32(2).F32(3).bytes,
       [](const SceneSurface& s) {
         ASSERT_EQ(s.vertexCount, 1);
         EXPECT_EQ(s.texSetCount, 0);
         EXPECT_EQ(s.vertices[0].texSets, nullptr);
       }},
      {"a layout without the coordinates flag reads no coordinates",
       ByteBuilder().U8(1).Zeros(4).U32(1).U8(0x04).U16(1).U32(0x81).U8(1).U8(3).F32(1).F32(2).F32(3).bytes,
       [](const SceneSurface& s) {
         EXPECT_EQ(s.texSetCount, 1);
         EXPECT_EQ(s.texSetSizes[0], 3);
         EXPECT_EQ(s.vertices[0].texSetCount, 0);
       }},
      {"vertexKind 0 ignores the rest", ByteBuilder().U8(0).Zeros(4).U32(1).U8(0x04).U16(5).U32(0x01).bytes,
       [](const SceneSurface& s) {
         // The entry promises five positions, 60 bytes that are not in the payload, so the read
         // would fail if the entry were not ignored.
         EXPECT_EQ(s.vertexCount, 0);
         EXPECT_EQ(s.texSetCount, 0);
       }},
      {"an entry with no vertices", ByteBuilder().U8(1).Zeros(4).U32(1).U8(0x10).U16(0).U32(0).bytes,
       [](const SceneSurface& s) {
         // A count of 0 is accepted without field flags; a count above 0 with flags 0 is
         // ErrBadLength, as the count test further down checks.
         EXPECT_EQ(s.vertexPrimitive, 0x10);
         EXPECT_EQ(s.vertexCount, 0);
         EXPECT_EQ(s.vertices, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l(File(MeshWith(Chunk(ChunkVertices, c.vertexPayload))));
    ASSERT_EQ(l.error, 0) << CodeName(l.error);
    c.check(l.Surface(0, 0));
  }
}

TEST(SceneFileReader, IndexListsOfEveryWidthAndSkippedKinds) {
  ByteBuilder b;
  b.Zeros(8);
  // To skip an entry the reader has to work out its size from count and width: 10 * 4 = 40 bytes
  // here, 10 * 2 = 20 on the next line. A wrong width would start the following entry in the
  // middle of data.
  b.U16(10).U8(0x0A).U8(2).Zeros(40);            // skipped: 32-bit, 4 + 40 bytes
  b.U16(10).U8(0x09).U8(2).Zeros(20);            // skipped: 16-bit, 4 + 20 bytes
  b.U16(2).U8(0x0A).U8(1).U32(70000).U32(5);     // 32-bit list
  b.U16(3).U8(0x05).U8(1).U16(9).U16(8).U16(7);  // 16-bit strip
  Loaded l(File(MeshWith(Chunk(ChunkIndices, b.bytes), 4)));
  ASSERT_EQ(l.error, 0) << CodeName(l.error);
  // Skipped entries still use up their surface: the list with 70000 lands on surface 2, not 0, and
  // surfaces 0 and 1 keep zero in these fields.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(l.Surface(0, i).indexCount, 0) << i;
    EXPECT_EQ(l.Surface(0, i).indexKind, 0) << i;
    EXPECT_EQ(l.Surface(0, i).indexFlags, 0) << i;
  }
  const SceneSurface& wide = l.Surface(0, 2);
  ASSERT_EQ(wide.indexCount, 2);
  EXPECT_EQ(wide.indices[0], 70000u);
  EXPECT_EQ(wide.indexFlags, 0x0A);
  const SceneSurface& narrow = l.Surface(0, 3);
  ASSERT_EQ(narrow.indexCount, 3);
  EXPECT_EQ(narrow.indices[2], 7u);
  EXPECT_EQ(narrow.indexKind, 1);
}

TEST(SceneFileReader, MaterialsTexturesAndEntities) {
  ByteBuilder materials;
  // The 17 floats are four colors of four components and then power, in the order diffuse,
  // ambient, emissive, specular. Float i has the value i, so ambient starts at 4, emissive at 8,
  // and power is 16.
  materials.U32(1).U8(3).Text("red");
  for (int i = 0; i < 17; ++i) materials.F32(static_cast<float>(i));
  ByteBuilder textures;
  textures.U32(2);
  textures.U8(1).U16(7).Text("a\\b.png").U8(9).U32(0);
  textures.U8(0).U16(0).U8(0).U32(3).Text("raw");  // kind 0 is stored like any other
  ByteBuilder entity;
  // Type, name, four skipped bytes, the matrix, then a 32-bit data size with the data. The author
  // is not in this payload: it comes from the chunk's tag, the last argument of Chunk below.
  entity.U16(16).U8(4).Text("lamp").Zeros(4);
  for (int i = 0; i < 16; ++i) entity.F32(i == 12 ? 5.0f : 0.0f);
  entity.U32(2).Text("xy");
  // The entity's child is not read: the mesh inside it must not appear.
  const Bytes entityChunk = Chunk(ChunkEntity, entity.bytes, Chunk(ChunkMesh, MeshPayload()), false, "VORTA");

  Loaded l(File(Cat({Chunk(ChunkMaterials, materials.bytes, {}, false), Chunk(ChunkTextures, textures.bytes, {}, false),
                     entityChunk, Chunk(0x0999, {})})));
  ASSERT_EQ(l.error, 0) << CodeName(l.error);
  ASSERT_EQ(l.reader.materials.size(), 1u);
  const SceneMaterial& m = *l.reader.materials[0];
  EXPECT_STREQ(m.name, "red");
  EXPECT_EQ(m.diffuse.r, 0);
  EXPECT_EQ(m.diffuse.a, 3);
  EXPECT_EQ(m.ambient.r, 4);
  EXPECT_EQ(m.emissive.r, 8);
  EXPECT_EQ(m.specular.a, 15);
  EXPECT_EQ(m.power, 16);
  ASSERT_EQ(l.reader.textures.size(), 2u);
  EXPECT_EQ(l.reader.textures[0]->kind, 1);
  EXPECT_STREQ(l.reader.textures[0]->name, "a\\b.png");
  EXPECT_EQ(l.reader.textures[0]->extraByte, 9);
  // Zero lengths leave null pointers, here for the data and below for the name, rather than empty
  // allocations.
  EXPECT_EQ(l.reader.textures[0]->data, nullptr);
  EXPECT_EQ(l.reader.textures[1]->kind, 0);
  EXPECT_EQ(l.reader.textures[1]->name, nullptr);
  ASSERT_EQ(l.reader.textures[1]->dataSize, 3);
  EXPECT_EQ(std::memcmp(l.reader.textures[1]->data, "raw", 3), 0);
  ASSERT_EQ(l.reader.entities.size(), 1u);
  const SceneEntity& e = *l.reader.entities[0];
  EXPECT_TRUE(e.MatchesAuthor(5, "VORTA"));
  EXPECT_EQ(e.type, 16);
  EXPECT_STREQ(e.name, "lamp");
  EXPECT_EQ(e.matrix[12], 5);
  ASSERT_EQ(e.dataSize, 2u);
  EXPECT_EQ(std::memcmp(e.data, "xy", 2), 0);
  EXPECT_TRUE(l.reader.meshes.empty());
}

// The tagged mesh has to be passed over by exactly its size, or the plain mesh behind it would not
// be found.
TEST(SceneFileReader, TaggedChunksOtherThanEntitiesAreSkipped) {
  Loaded l(
      File(Cat({Chunk(ChunkMesh, MeshPayload("tagged"), {}, false, "ED"), Chunk(ChunkMesh, MeshPayload("plain"))})));
  ASSERT_EQ(l.error, 0);
  ASSERT_EQ(l.reader.meshes.size(), 1u);
  EXPECT_STREQ(l.reader.meshes[0]->name, "plain");
}

Bytes GroupPayload(const std::string& name) {
  return ByteBuilder().U8(static_cast<std::uint32_t>(name.size())).Text(name).bytes;
}

// The same file is read twice. Flattened, the mesh lands in reader.meshes and no group remains;
// kept, the mesh is reached through the two groups and reader.meshes stays empty.
TEST(SceneFileReader, GroupsAreFlattenedOrKept) {
  const Bytes file = File(Chunk(ChunkGroup, GroupPayload("outer"),
                                Chunk(ChunkGroup, GroupPayload("inner"), Chunk(ChunkMesh, MeshPayload("deep")))));
  Loaded flat(file);
  ASSERT_EQ(flat.error, 0);
  ASSERT_EQ(flat.reader.meshes.size(), 1u);
  EXPECT_STREQ(flat.reader.meshes[0]->name, "deep");
  EXPECT_TRUE(flat.reader.groups.empty());

  Loaded kept(file, KeepHierarchy);
  ASSERT_EQ(kept.error, 0);
  EXPECT_TRUE(kept.reader.meshes.empty());
  ASSERT_EQ(kept.reader.groups.size(), 1u);
  const SceneGroup& outer = *kept.reader.groups[0];
  EXPECT_STREQ(outer.name, "outer");
  ASSERT_EQ(outer.childCount, 1u);
  // dynamic_cast yields null if the child is some other record, so a wrong type stops the test at
  // the ASSERT instead of being read as a group.
  auto* inner = dynamic_cast<SceneGroup*>(outer.children[0]);
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(inner->name, "inner");
  ASSERT_EQ(inner->childCount, 1u);
  auto* mesh = dynamic_cast<SceneMesh*>(inner->children[0]);
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->name, "deep");
}

// An entity with nothing optional in it: type, an empty name, four skipped bytes, 64 zero bytes
// for the 16 matrix floats and a data size of 0, 75 bytes in total.
Bytes EntityPayload() {
  ByteBuilder b;
  b.U16(1).U8(0).Zeros(4).Zeros(64).U32(0);
  return b.bytes;
}

TEST(SceneFileReader, ChunksOutOfPlace) {
  // This payload and the next are valid in themselves, so an error they cause comes from where the
  // chunk stands. This one has no entries, which is why it can also stand in a mesh without
  // surfaces.
  const Bytes vertices = ByteBuilder().U8(1).Zeros(4).U32(0).bytes;
  const Bytes indices = ByteBuilder().Zeros(8).U16(0).U8(0).U8(0).bytes;
  struct Case {
    const char* what;
    Bytes chunks;
    std::uint32_t options;
    ErrorCode error;
  };
  // A surface list needs a mesh as its direct parent and an index chunk needs a surface list,
  // while a vertex chunk may also stand directly in the mesh. A mesh takes one surface list, one
  // vertex chunk wherever it stands, and one index chunk. Vertex entries are matched against
  // surfaces already read, so a single entry before the list is one too many. An entity inside a
  // mesh reads when flattened, but with KeepHierarchy a mesh refuses entities, meshes and groups.
  const Case cases[] = {
      {"surface list at the top level", Chunk(ChunkSurfaces, SurfacesPayload(0)), 0, ErrBadContext},
      {"index chunk directly in a mesh", Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkIndices, indices)), 0,
       ErrBadContext},
      {"vertex chunk at the top level", Chunk(ChunkVertices, vertices), 0, ErrBadContext},
      {"index chunk at the top level", Chunk(ChunkIndices, indices), 0, ErrBadContext},
      {"vertex chunk directly in a mesh", Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkVertices, vertices)), 0, 0},
      {"surface list in a group in a mesh",
       Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkGroup, GroupPayload("g"), Chunk(ChunkSurfaces, SurfacesPayload(0)))),
       0, ErrBadContext},
      {"entity in a mesh, flattened", Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkEntity, EntityPayload())), 0, 0},
      {"entity in a mesh, kept", Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkEntity, EntityPayload())), KeepHierarchy,
       ErrBadContext},
      {"mesh in a mesh, kept", Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkMesh, MeshPayload())), KeepHierarchy,
       ErrBadContext},
      {"group in a mesh, kept", Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkGroup, GroupPayload("g"))), KeepHierarchy,
       ErrBadContext},
      {"second surface list",
       Chunk(ChunkMesh, MeshPayload(),
             Cat({Chunk(ChunkSurfaces, SurfacesPayload(1), {}, false), Chunk(ChunkSurfaces, SurfacesPayload(1))})),
       0, ErrBadContext},
      {"second vertex chunk, one in the mesh and one in its list",
       Chunk(ChunkMesh, MeshPayload(),
             Cat({Chunk(ChunkSurfaces, SurfacesPayload(1), Chunk(ChunkVertices, vertices), false),
                  Chunk(ChunkVertices, vertices)})),
       0, ErrBadContext},
      {"second vertex chunk in the list",
       MeshWith(Cat({Chunk(ChunkVertices, vertices, {}, false), Chunk(ChunkVertices, vertices)})), 0, ErrBadContext},
      {"second index chunk", MeshWith(Cat({Chunk(ChunkIndices, indices, {}, false), Chunk(ChunkIndices, indices)})), 0,
       ErrBadContext},
      {"more vertex entries than surfaces",
       MeshWith(
           Chunk(ChunkVertices, ByteBuilder().U8(1).Zeros(4).U32(2).U8(8).U16(0).U32(0).U8(8).U16(0).U32(0).bytes)),
       0, ErrBadContext},
      {"vertex entries before the surface list",
       Chunk(ChunkMesh, MeshPayload(),
             Cat({Chunk(ChunkVertices, ByteBuilder().U8(1).Zeros(4).U32(1).U8(8).U16(0).U32(0).bytes, {}, false),
                  Chunk(ChunkSurfaces, SurfacesPayload(1))})),
       0, ErrBadContext},
  };
  for (const Case& c : cases) {
    Loaded l(File(c.chunks), c.options);
    EXPECT_EQ(l.error, c.error) << c.what << ": " << CodeName(l.error);
  }
}

TEST(SceneFileReader, CountsAreCheckedAgainstTheBytesLeftBeforeAllocating) {
  // Each of these files is a few dozen bytes whose counts would ask for up to gigabytes.
  struct Case {
    const char* what;
    Bytes chunks;
    ErrorCode error;
  };
  // For textures, 0x10000 is one more than 16 bits hold and fails by value, while 0xFFFF passes
  // that limit and fails for the missing bytes. The matrix has 60 of its 64 bytes. Layer flags
  // 0xF0 with a count of 255 ask for 4 * 255 * 2 = 2040 bytes. Vertices that take no bytes in the
  // file, having no field or empty sets alone, would pass a comparison with the bytes left at
  // whatever count, so they are refused as ErrBadLength.
  const Case cases[] = {
      {"surface count", Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkSurfaces, ByteBuilder().U32(0xFFFFFFFF).bytes)),
       ErrShortChunk},
      {"material count", Chunk(ChunkMaterials, ByteBuilder().U32(0x7FFFFFFF).bytes), ErrShortChunk},
      {"texture count", Chunk(ChunkTextures, ByteBuilder().U32(0xFFFFFFF0).bytes), ErrShortChunk},
      {"texture data size above 16 bits",
       Chunk(ChunkTextures, ByteBuilder().U32(1).U8(1).U16(0).U8(0).U32(0x10000).bytes), ErrBadLength},
      {"texture data size beyond the chunk",
       Chunk(ChunkTextures, ByteBuilder().U32(1).U8(1).U16(0).U8(0).U32(0xFFFF).bytes), ErrShortChunk},
      {"texture name beyond the chunk", Chunk(ChunkTextures, ByteBuilder().U32(1).U8(1).U16(0xFFFF).bytes),
       ErrShortChunk},
      {"entity data size", Chunk(ChunkEntity, Cat({ByteBuilder().U16(1).U8(0).Zeros(68).U32(0xFFFFFFFF).bytes})),
       ErrShortChunk},
      {"mesh user data", Chunk(ChunkMesh, ByteBuilder().U8(0).Zeros(8).U32(0x08).U16(0xFFFF).bytes), ErrShortChunk},
      {"mesh name", Chunk(ChunkMesh, ByteBuilder().U8(200).bytes), ErrShortChunk},
      {"mesh matrix cut short", Chunk(ChunkMesh, ByteBuilder().U8(0).Zeros(8).U32(0x01).Zeros(60).bytes),
       ErrShortChunk},
      {"layer arrays",
       Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkSurfaces, ByteBuilder().U32(1).U32(0xF0).U8(255).bytes)),
       ErrShortChunk},
      {"surface data block",
       Chunk(ChunkMesh, MeshPayload(), Chunk(ChunkSurfaces, ByteBuilder().U32(1).U32(0x004).U8(0).U16(0xFFFF).bytes)),
       ErrShortChunk},
      {"index count", MeshWith(Chunk(ChunkIndices, ByteBuilder().Zeros(8).U16(0xFFFF).U8(0x02).U8(1).bytes)),
       ErrShortChunk},
      {"skipped index count", MeshWith(Chunk(ChunkIndices, ByteBuilder().Zeros(8).U16(0xFFFF).U8(0x02).U8(2).bytes)),
       ErrShortChunk},
      {"index entries for every surface", MeshWith(Chunk(ChunkIndices, ByteBuilder().Zeros(8).bytes)), ErrShortChunk},
      {"vertex entry count", MeshWith(Chunk(ChunkVertices, ByteBuilder().U8(1).Zeros(4).U32(1).bytes)), ErrShortChunk},
      {"vertex count",
       MeshWith(Chunk(ChunkVertices, ByteBuilder().U8(1).Zeros(4).U32(1).U8(8).U16(0xFFFF).U32(0xFF).bytes)),
       ErrShortChunk},
      {"vertices with only texture coordinates",
       MeshWith(Chunk(ChunkVertices, ByteBuilder().U8(1).Zeros(4).U32(1).U8(8).U16(0xFFFF).U32(0x40).bytes)),
       ErrShortChunk},
      {"vertices without any field",
       MeshWith(Chunk(ChunkVertices, ByteBuilder().U8(1).Zeros(4).U32(1).U8(8).U16(0xFFFF).U32(0).bytes)),
       ErrBadLength},
      {"texture sets of size 0 only",
       MeshWith(Chunk(ChunkVertices,
                      ByteBuilder().U8(1).Zeros(4).U32(1).U8(8).U16(0xFFFF).U32(0xC0).U8(2).U8(0).U8(0).bytes)),
       ErrBadLength},
      {"texture layout cut short",
       MeshWith(Chunk(ChunkVertices, ByteBuilder().U8(1).Zeros(4).U32(1).U8(8).U16(1).U32(0xC0).U8(200).bytes)),
       ErrShortChunk},
  };
  for (const Case& c : cases) {
    Loaded l(File(c.chunks));
    EXPECT_EQ(l.error, c.error) << c.what << ": " << CodeName(l.error);
    EXPECT_LT(WriteTemp(File(c.chunks)).size(), 4096u);
  }
}

// An empty set takes no bytes in the file yet is still counted in each vertex's record, so a long
// layout multiplies memory at no cost in file size. The accepted and refused cases place the limit
// at one set per byte of vertex data: 12 sets fit a 12-byte vertex, 13 do not.
TEST(SceneFileReader, TextureSetsAreBoundedByTheBytesTheirVerticesTake) {
  // Complete files, every byte present: only the layout makes the records far larger than the file.
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::vector<std::uint8_t> layout;
    ErrorCode error;
  };
  // The single float makes a vertex 4 bytes long, so the vertex is not empty and it is the number
  // of sets that gets it refused.
  const std::vector<std::uint8_t> oneFloatThenEmpty = [] {
    std::vector<std::uint8_t> sizes(255, 0);
    sizes[0] = 1;
    return sizes;
  }();
  const Case cases[] = {
      {"12 empty sets over 12-byte positions", 0xC1, std::vector<std::uint8_t>(12, 0), 0},
      {"13 empty sets over 12-byte positions", 0xC1, std::vector<std::uint8_t>(13, 0), ErrBadLength},
      {"255 sets, the first of one float, over coordinates alone", 0xC0, oneFloatThenEmpty, ErrBadLength},
      {"255 empty sets over extra1", 0xC2, std::vector<std::uint8_t>(255, 0), ErrBadLength},
      {"2 sets of 2 and 0 floats", 0xC0, {2, 0}, 0},
      {"255 sets without the coordinates flag cost no vertex anything", 0x81, std::vector<std::uint8_t>(255, 0), 0},
  };
  constexpr std::uint16_t vertices = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sum knows the position, extra1 and the texture coordinates, the fields this table uses.
    // A case with another field flag needs its bytes added here, or its payload comes out short.
    // For flags 0xC0 and sets of 2 and 0 floats the stride is 8.
    std::uint32_t stride = (c.flags & 0x01 ? 12 : 0) + (c.flags & 0x02 ? 4 : 0);
    if (c.flags & 0x40) {
      for (std::uint8_t size : c.layout) stride += 4u * size;
    }
    ByteBuilder payload;
    // The layout is written for every case, so a case's flags have to include 0x80; otherwise the
    // layout bytes would be taken for vertex data.
    payload.U8(1).Zeros(4).U32(1).U8(8).U16(vertices).U32(c.flags).U8(static_cast<std::uint32_t>(c.layout.size()));
    for (std::uint8_t size : c.layout) payload.U8(size);
    // The full stride is present for the three vertices, so a refusal cannot be put down to
    // missing bytes.
    payload.Zeros(std::size_t{vertices} * stride);
    Loaded l(File(MeshWith(Chunk(ChunkVertices, payload.bytes))));
    EXPECT_EQ(l.error, c.error) << CodeName(l.error);
    if (c.error != 0) continue;
    const SceneSurface& s = l.Surface(0, 0);
    ASSERT_EQ(s.vertexCount, vertices);
    EXPECT_EQ(s.texSetCount, c.layout.size());
    EXPECT_EQ(s.vertices[2].texSetCount, c.flags & 0x40 ? c.layout.size() : 0u);
  }
}

TEST(SceneFileReader, ErrorsKeepWhatWasBuiltAndTheReaderStaysUsable) {
  // The second mesh's second surface entry is cut short; the first mesh and the partly read second one stay.
  const Bytes damaged = File(Cat({Chunk(ChunkMesh, MeshPayload("one"), {}, false),
                                  Chunk(ChunkMesh, MeshPayload("two"),
                                        Chunk(ChunkSurfaces, ByteBuilder().U32(3).U32(0).U32(0x001).Zeros(4).bytes))}));
  SceneFileReader reader;
  // Three surfaces need at least 3 * 4 = 12 bytes and exactly 12 follow the count, so the count
  // passes. The second entry then wants a 12-byte extraVector and finds 4 bytes. The three
  // surfaces were already made by then, which is why surfaceCount is 3.
  EXPECT_EQ(ReadInto(reader, WriteTemp(damaged)), ErrShortChunk);
  ASSERT_EQ(reader.meshes.size(), 2u);
  EXPECT_STREQ(reader.meshes[1]->name, "two");
  EXPECT_EQ(reader.meshes[1]->surfaceCount, 3u);
  reader.ReleaseRecords();
  EXPECT_TRUE(reader.meshes.empty());
  // Releasing twice in a row has to be harmless, with no record left to free the second time.
  reader.ReleaseRecords();
  EXPECT_EQ(ReadInto(reader, WriteTemp(File(Chunk(ChunkMesh, MeshPayload("again"))))), 0);
  ASSERT_EQ(reader.meshes.size(), 1u);
  EXPECT_STREQ(reader.meshes[0]->name, "again");
  EXPECT_TRUE(reader.IsOpen()) << "the file stays open until the reader goes";
}

TEST(SceneFileReader, DeeplyNestedGroupsAreRefusedWithoutExhaustingTheStack) {
  SceneFileWriter w;
  const int depth = 30000;
  // The writer opens the chunks one after another, which builds the file in a loop instead of
  // 30000 nested Chunk() calls.
  for (int i = 0; i < depth; ++i) {
    w.BeginChunk(ChunkGroup);
    w.PutString(1, "g");
  }
  w.BeginChunk(ChunkMesh);
  // The two calls make two temporaries; the pointer is still good because both live until the end
  // of the statement.
  w.PutBytes(MeshPayload().data(), MeshPayload().size());
  w.EndChunk();
  for (int i = 0; i < depth; ++i) w.EndChunk();
  const Bytes file = w.Bytes();
  // Groups are descended into in both modes, so the depth limit has to hold in both.
  for (std::uint32_t options : {0u, KeepHierarchy}) {
    Loaded l(file, options);
    EXPECT_EQ(l.error, ErrTooDeep) << options;
  }
}

}  // namespace
}  // namespace scenefile

namespace scenefile {
namespace {

TEST(SceneFileReader, GroupOfManyChildrenKeepsThemInOrder) {
  // Children are placed one by one; their array must not be copied whole for each of them.
  constexpr int children = 100000;
  SceneFileWriter w;
  w.BeginChunk(ChunkGroup);
  w.PutString(1, "crowd");
  // Copying the array for each new child would move 0 + 1 + ... + 99999 pointers, about five
  // billion, which would show as a very slow test rather than a failed expectation.
  for (int i = 0; i < children; ++i) {
    w.BeginChunk(ChunkMesh);
    // The children between the ends are written without a name; the two named ones show that the
    // order holds at both ends.
    w.PutString(1, i == 0 ? "first" : i == children - 1 ? "last" : nullptr);
    w.PutZeros(8);
    w.PutU32(0);
    w.EndChunk();
  }
  w.EndChunk();
  SceneFileReader reader;
  ASSERT_EQ(testing::ReadInto(reader, testing::WriteTemp(w.Bytes()), KeepHierarchy), 0);
  ASSERT_EQ(reader.groups.size(), 1u);
  const SceneGroup& g = *reader.groups[0];
  ASSERT_EQ(g.childCount, static_cast<std::uint32_t>(children));
  // static_cast checks nothing at run time; it is correct here because the loop above wrote
  // nothing but meshes into the group.
  EXPECT_STREQ(static_cast<SceneMesh*>(g.children[0])->name, "first");
  EXPECT_STREQ(static_cast<SceneMesh*>(g.children[children - 1])->name, "last");
}

}  // namespace
}  // namespace scenefile
