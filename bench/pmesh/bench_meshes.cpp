/*
 * Flattens an assimp scene by appending, so whatever the caller's mesh already holds stays and
 * counts towards the result.
 */
#include "bench/pmesh/bench_meshes.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>

namespace bench {

bool Load(const std::string& path, Mesh* mesh) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
  if (!scene) return false;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh* am = scene->mMeshes[m];
    // Read before this mesh's vertices go in: after 100 earlier vertices, its local index 0
    // becomes 100.
    const uint32_t base = mesh->VertexCount();
    for (unsigned v = 0; v < am->mNumVertices; ++v) {
      mesh->positions.insert(mesh->positions.end(), {am->mVertices[v].x, am->mVertices[v].y, am->mVertices[v].z});
    }
    for (unsigned f = 0; f < am->mNumFaces; ++f) {
      // Triangulation leaves points and lines alone; their one or two indices would shift every
      // later triple.
      if (am->mFaces[f].mNumIndices != 3) continue;
      for (int k = 0; k < 3; ++k) mesh->indices.push_back(base + am->mFaces[f].mIndices[k]);
    }
  }
  return mesh->FaceCount() > 0;
}

}  // namespace bench
