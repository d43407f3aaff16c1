#pragma once
// Equality of records by what the file can carry: fields that exist only under a flag are compared
// only when the flag is set (layer arrays, vertex fields, texture coordinates, optional mesh and surface
// fields). Each function returns an empty string when the records are equal, else a description of the
// first difference ("meshes[0].surfaces[2].indices[5]: 7 != 9"), for test messages and the fuzzer.

#include <string>

#include "scenefile/records.h"

namespace scenefile {

class SceneFileReader;

std::string CompareMeshes(const SceneMesh& a, const SceneMesh& b, const std::string& where = "mesh");
std::string CompareSurfaces(const SceneSurface& a, const SceneSurface& b, const std::string& where = "surface");
std::string CompareEntities(const SceneEntity& a, const SceneEntity& b, const std::string& where = "entity");
std::string CompareGroups(const SceneGroup& a, const SceneGroup& b, const std::string& where = "group");
std::string CompareMaterials(const SceneMaterial& a, const SceneMaterial& b, const std::string& where = "material");
std::string CompareTextures(const SceneTexture& a, const SceneTexture& b, const std::string& where = "texture");
// All five lists, in order.
std::string CompareScenes(const SceneFileReader& a, const SceneFileReader& b);

}  // namespace scenefile
