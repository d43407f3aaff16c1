/*
 * Checks the in-memory scene records without any file: their defaults, how their arrays grow, who
 * owns what, and how entities are matched by type and author. The grow calls share one contract:
 * they return the index of the first new element, which is the old count, or -1 with the count
 * unchanged when the new count would not fit its field. Contents from before a grow call must
 * survive it, including the texture coordinate sets that vertices point to. Records free what they
 * hold, so a test deletes only the records it made with new and did not hand to a parent.
 */
#include "scenefile/records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace scenefile {
namespace {

// The empty box has its minimum above its maximum, so it contains no point, and the first point
// merged in by the usual min and max replaces both ends.
TEST(SceneRecords, NewMeshHasIdentityMatrixAndAnEmptyBox) {
  SceneMesh mesh;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(mesh.matrix, identity, sizeof identity), 0);
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_EQ(mesh.boundsMin[axis], 9999999.0f);
    EXPECT_EQ(mesh.boundsMax[axis], -9999999.0f);
  }
  SceneEntity entity;
  EXPECT_EQ(std::memcmp(entity.matrix, identity, sizeof identity), 0);
}

TEST(SceneRecords, AddSurfacesAppendsDefaultSurfaces) {
  SceneMesh mesh;
  EXPECT_EQ(mesh.AddSurfaces(2), 0);
  mesh.surfaces[1]->flags = 0x77;
  // The mesh holds pointers to its surfaces, so a surface keeps its address when the list grows
  // and callers may hold on to it.
  SceneSurface* kept = mesh.surfaces[1];
  EXPECT_EQ(mesh.AddSurfaces(3), 2);
  ASSERT_EQ(mesh.surfaceCount, 5u);
  for (std::uint32_t i = 0; i < 5; ++i) ASSERT_NE(mesh.surfaces[i], nullptr) << i;
  EXPECT_EQ(mesh.surfaces[1], kept);
  EXPECT_EQ(mesh.surfaces[1]->flags, 0x77u);
  EXPECT_EQ(mesh.surfaces[4]->flags, 0u);
  // Adding nothing is no failure: it returns the current count, 5.
  EXPECT_EQ(mesh.AddSurfaces(0), 5);
  // 5 + 0xFFFFFFFF would wrap to 4 in 32 bits, so the sum has to be checked before anything is
  // allocated or stored.
  EXPECT_EQ(mesh.AddSurfaces(0xFFFFFFFFu), -1) << "the count would leave 32 bits";
  EXPECT_EQ(mesh.surfaceCount, 5u);
}

TEST(SceneRecords, AddVerticesKeepsTextureSetsReachable) {
  SceneSurface s;
  ASSERT_EQ(s.AddVertices(2), 0);
  const std::uint8_t sizes[] = {2, 3};
  ASSERT_TRUE(s.vertices[1].AllocateTexCoordSets(2, sizes));
  s.vertices[1].texSets[1][2] = 42.5f;
  s.vertices[1].position[0] = 7;
  // Vertices are stored by value and may move when the array grows, but their sets are separate
  // allocations. The pointer to a set must therefore stay the same, while a pointer to a vertex
  // must be fetched again.
  float* set = s.vertices[1].texSets[1];
  ASSERT_EQ(s.AddVertices(3), 2);
  EXPECT_EQ(s.vertexCount, 5);
  EXPECT_EQ(s.vertices[1].texSets[1], set);
  EXPECT_EQ(s.vertices[1].texSets[1][2], 42.5f);
  EXPECT_EQ(s.vertices[1].position[0], 7);
  EXPECT_EQ(s.vertices[4].texSets, nullptr);
  EXPECT_EQ(s.vertices[4].texSetCount, 0);
}

// Vertex and index counts stop at 65535, layers at 255, and children at the 32-bit limit.
TEST(SceneRecords, GrowOperationsStayWithinTheirFieldWidths) {
  SceneSurface s;
  EXPECT_EQ(s.AddIndices(0xFFFF), 0);
  EXPECT_EQ(s.AddIndices(1), -1);
  EXPECT_EQ(s.indexCount, 0xFFFF);
  EXPECT_EQ(s.indices[0xFFFE], 0u) << "new indices are zero";
  EXPECT_EQ(s.AddLayers(200), 0);
  // 200 + 56 = 256 is one too many for the layer count. The next call still returns 200, which
  // shows that the refused one changed nothing, and 200 + 55 = 255 just fits.
  EXPECT_EQ(s.AddLayers(56), -1);
  EXPECT_EQ(s.AddLayers(55), 200);
  EXPECT_EQ(s.layerCount, 255);
  EXPECT_EQ(s.AddVertices(0xFFFF), 0);
  EXPECT_EQ(s.AddVertices(1), -1);
  EXPECT_EQ(s.vertexCount, 0xFFFF);
  SceneGroup g;
  EXPECT_EQ(g.AddChildren(2), 0);
  // New child slots are null until the caller fills them, unlike surfaces, which AddSurfaces
  // creates.
  EXPECT_EQ(g.children[1], nullptr);
  EXPECT_EQ(g.AddChildren(0xFFFFFFFFu), -1);
  EXPECT_EQ(g.childCount, 2u);
}

// One layerCount covers four parallel arrays, so they have to grow together. The different values
// would reveal entries copied into the wrong array.
TEST(SceneRecords, AddLayersKeepsEntriesOfAllFourArrays) {
  SceneSurface s;
  ASSERT_EQ(s.AddLayers(2), 0);
  s.layerTextures[1] = 11;
  s.layerMaterials[1] = 12;
  s.layerExtra1[1] = 13;
  s.layerExtra2[1] = 14;
  ASSERT_EQ(s.AddLayers(1), 2);
  EXPECT_EQ(s.layerTextures[1], 11);
  EXPECT_EQ(s.layerMaterials[1], 12);
  EXPECT_EQ(s.layerExtra1[1], 13);
  EXPECT_EQ(s.layerExtra2[1], 14);
}

TEST(SceneRecords, TexCoordSetsOfSizeZeroAreNull) {
  const std::uint8_t sizes[] = {2, 0, 3};
  SceneVertex v;
  ASSERT_TRUE(v.AllocateTexCoordSets(3, sizes));
  // A set of size zero still counts and keeps its index, so code that walks the sets has to test
  // for null.
  EXPECT_EQ(v.texSetCount, 3);
  EXPECT_NE(v.texSets[0], nullptr);
  EXPECT_EQ(v.texSets[1], nullptr);
  EXPECT_NE(v.texSets[2], nullptr);
  v.texSets[0][1] = 1;  // every set is writable over its whole size
  v.texSets[2][2] = 2;
  ASSERT_TRUE(v.AllocateTexCoordSets(1, sizes + 2)) << "reallocation frees the old sets";
  EXPECT_EQ(v.texSetCount, 1);

  SceneSurface s;
  ASSERT_EQ(s.AddVertices(4), 0);
  // Vertex 0 gets a set of its own first, so the call for the range also has to replace existing
  // sets.
  ASSERT_TRUE(s.vertices[0].AllocateTexCoordSets(1, sizes));
  // The arguments are the first vertex, the number of vertices, the sets per vertex and their
  // sizes. Vertices 0 to 2 are covered and vertex 3 stays without sets. The later call for 3 + 2 =
  // 5 of 4 vertices is refused.
  ASSERT_TRUE(s.AllocateVertexTexCoordSets(0, 3, 3, sizes));
  for (int j = 0; j < 3; ++j) {
    ASSERT_EQ(s.vertices[j].texSetCount, 3);
    EXPECT_NE(s.vertices[j].texSets[0], nullptr);
    EXPECT_EQ(s.vertices[j].texSets[1], nullptr);
    s.vertices[j].texSets[2][2] = static_cast<float>(j);
  }
  EXPECT_NE(s.vertices[0].texSets[2], s.vertices[1].texSets[2]) << "every vertex has its own sets";
  EXPECT_EQ(s.vertices[3].texSetCount, 0);
  EXPECT_FALSE(s.AllocateVertexTexCoordSets(3, 2, 1, sizes)) << "range past the vertices";
  ASSERT_TRUE(s.vertices[1].AllocateTexCoordSets(1, sizes)) << "shared sets can be replaced by own ones";
  ASSERT_EQ(s.AddVertices(1), 4) << "moving vertices keeps shared sets valid";
  // Vertex 2 still reads the value written in the loop, although vertex 1 has given up its share
  // and the array has grown. Shared memory must last as long as a vertex uses it.
  EXPECT_EQ(s.vertices[2].texSets[2][2], 2.0f);
}

// Data of size zero is a non-null buffer, so null can be told apart from empty data. The second
// call replaces the first buffer.
TEST(SceneRecords, AllocateDataOfSizeZeroGivesAValidBuffer) {
  SceneEntity e;
  ASSERT_TRUE(e.AllocateData(0));
  EXPECT_NE(e.data, nullptr);
  EXPECT_EQ(e.dataSize, 0u);
  ASSERT_TRUE(e.AllocateData(10));
  EXPECT_EQ(e.dataSize, 10u);
}

// The caller deletes the result. No terminator is copied, so authorLength alone says how many
// bytes count, and the author must fit the entity's array.
SceneEntity* MakeEntity(std::uint16_t type, const char* author) {
  auto* e = new SceneEntity;
  e->type = type;
  e->authorLength = static_cast<std::uint8_t>(std::strlen(author));
  std::memcpy(e->author, author, e->authorLength);
  return e;
}

TEST(SceneRecords, EntityMatching) {
  struct Case {
    std::uint16_t entityType;
    const char* entityAuthor;
    std::uint16_t type;
    // Signed, so that -1 can mean that the length is not compared; a null author then accepts any
    // entity of the type.
    std::int16_t authorLength;
    const char* author;
    bool matchesType;
  };
  const Case cases[] = {
      {16, "VORTA", 16, -1, nullptr, true},                                     // any author
      {16, "", 16, -1, nullptr, true},       {17, "", 16, -1, nullptr, false},  // type differs
      {16, "", 16, 0, nullptr, true},                                           // untagged only
      {16, "VORTA", 16, 0, nullptr, false},  {16, "VORTA", 16, 5, "VORTA", true}, {16, "VORTA", 16, 5, "VORTX", false},
      {16, "VORTA", 16, 4, "VORT", false},   // length differs
      {16, "VORTA", 16, -1, "VORTA", true},  // bytes compared over the entity's length
      {16, "VORTA", 16, -1, "OTHER", false}, {16, "", 16, -1, "VORTA", true},  // an untagged entity has no bytes to
                                                                               // differ
  };
  for (const Case& c : cases) {
    SceneEntity* e = MakeEntity(c.entityType, c.entityAuthor);
    EXPECT_EQ(e->MatchesType(c.type, c.authorLength, c.author), c.matchesType)
        << c.entityType << " '" << c.entityAuthor << "' vs " << c.type << " " << c.authorLength;
    delete e;
  }

  struct AuthorCase {
    const char* entityAuthor;
    std::uint8_t length;
    const char* author;
    bool matches;
  };
  // There is no wildcard here: the lengths must be equal before the bytes count, so "VORTAX" does
  // not match its first five letters. With length 0 the bytes are ignored, and only an entity
  // without an author matches.
  const AuthorCase authorCases[] = {
      {"VORTA", 5, "VORTA", true}, {"VORTA", 5, "VORTB", false}, {"VORTAX", 5, "VORTA", false},
      {"VORT", 5, "VORTA", false}, {"", 0, "VORTA", true},       {"VORTA", 0, "", false},
  };
  for (const AuthorCase& c : authorCases) {
    SceneEntity* e = MakeEntity(1, c.entityAuthor);
    // The plus turns the 8-bit length into an int, which prints as a number instead of a
    // character.
    EXPECT_EQ(e->MatchesAuthor(c.length, c.author), c.matches) << "'" << c.entityAuthor << "' vs " << +c.length;
    delete e;
  }
}

TEST(SceneRecords, GroupsDestroyTheirChildrenThroughTheBase) {
  // Leak checkers (ASan) see anything a destructor misses here.
  auto* outer = new SceneGroup;
  outer->name = DuplicateString("outer", 5);
  ASSERT_EQ(outer->AddChildren(3), 0);
  // The mesh brings nested ownership with it: a surface, its indices, and vertices with shared
  // sets. All of it has to go when the group is deleted.
  auto* mesh = new SceneMesh;
  ASSERT_EQ(mesh->AddSurfaces(1), 0);
  ASSERT_EQ(mesh->surfaces[0]->AddVertices(2), 0);
  const std::uint8_t sizes[] = {2};
  ASSERT_TRUE(mesh->surfaces[0]->AllocateVertexTexCoordSets(0, 2, 1, sizes));
  ASSERT_EQ(mesh->surfaces[0]->AddIndices(3), 0);
  outer->children[0] = mesh;
  outer->children[1] = new SceneGroup;
  auto* entity = new SceneEntity;
  ASSERT_TRUE(entity->AllocateData(4));
  outer->children[2] = entity;
  // Deleting through the base type works only while SceneRecord has a virtual destructor; the
  // group must likewise destroy each child by its real type.
  SceneRecord* base = outer;
  delete base;
}

}  // namespace
}  // namespace scenefile
