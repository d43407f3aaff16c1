// Reading a .x file with assimp into one indexed mesh record. This runs inside lod-xfile-reader (the
// isolated process) and, for measuring what isolation costs, in the benchmarks; never in the viewer.
//
// Every mesh of every frame is flattened into one mesh with the frame transforms applied (normals by the
// inverse transpose), materials keep the file's order, and identical vertices are joined, since the
// parser hands out three vertices per face.
#include "platform/d3dx/xfile/assimp_x_reader.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// A vertex as joined: every byte takes part in the comparison.
struct VertexKey {
  float position[3];
  float normal[3];
  float texCoord[2];
  uint32_t color;
  bool operator==(const VertexKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};
struct VertexKeyHash {
  size_t operator()(const VertexKey& key) const {
    // FNV-1a over the bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
    size_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof key; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
  }
};


uint32_t PackColor(const aiColor4D& c) {
  auto channel = [](float v) {
    v = std::isfinite(v) ? v : 0;
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<uint32_t>(std::lround(v * 255));
  };
  return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

class Flattener {
 public:
  explicit Flattener(const aiScene* scene) : scene_(scene) {
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
      if (scene->mMeshes[m] != nullptr && scene->mMeshes[m]->HasVertexColors(0)) record.hasColors = true;
  }

  void Walk(const aiNode* node, const aiMatrix4x4& parent, int depth) {
    if (node == nullptr || depth > 256) return;
    aiMatrix4x4 transform = parent * node->mTransformation;
    aiMatrix3x3 normalTransform = aiMatrix3x3(transform);
    normalTransform.Inverse().Transpose();
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      unsigned index = node->mMeshes[i];
      if (index < scene_->mNumMeshes) AddMesh(scene_->mMeshes[index], transform, normalTransform);
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) Walk(node->mChildren[c], transform, depth + 1);
  }

  XMeshRecord record;

 private:
  void AddMesh(const aiMesh* mesh, const aiMatrix4x4& transform, const aiMatrix3x3& normalTransform) {
    if (mesh == nullptr || mesh->mVertices == nullptr) return;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices != 3) continue;  // points and lines are not drawn
      uint32_t corners[3];
      bool usable = true;
      for (int k = 0; k < 3; ++k) {
        unsigned v = face.mIndices[k];
        if (v >= mesh->mNumVertices) {
          usable = false;
          break;
        }
        corners[k] = Join(mesh, v, transform, normalTransform);
      }
      if (!usable) continue;
      record.indices.insert(record.indices.end(), corners, corners + 3);
      record.attributes.push_back(mesh->mMaterialIndex);
    }
  }

  uint32_t Join(const aiMesh* mesh, unsigned v, const aiMatrix4x4& transform, const aiMatrix3x3& normalTransform) {
    // Values go on as they are, NaN included: a NaN is the trace of a read past an array's end (see
  // poisoned_heap.cpp), and the parent refuses the record for it.
  VertexKey key;
    std::memset(&key, 0, sizeof key);
    aiVector3D position = transform * mesh->mVertices[v];
    key.position[0] = (position.x);
    key.position[1] = (position.y);
    key.position[2] = (position.z);
    if (mesh->mNormals != nullptr) {
      aiVector3D normal = normalTransform * mesh->mNormals[v];
      float length = normal.Length();
      if (std::isfinite(length) && length > 0) normal /= length;
      key.normal[0] = (normal.x);
      key.normal[1] = (normal.y);
      key.normal[2] = (normal.z);
    }
    if (mesh->HasTextureCoords(0)) {
      key.texCoord[0] = (mesh->mTextureCoords[0][v].x);
      key.texCoord[1] = (mesh->mTextureCoords[0][v].y);
    }
    key.color = 0xffffffffu;
    if (mesh->HasVertexColors(0)) key.color = PackColor(mesh->mColors[0][v]);
    auto [it, inserted] = joined_.emplace(key, record.vertexCount);
    if (inserted) {
      record.positions.insert(record.positions.end(), key.position, key.position + 3);
      record.normals.insert(record.normals.end(), key.normal, key.normal + 3);
      record.texCoords.insert(record.texCoords.end(), key.texCoord, key.texCoord + 2);
      if (record.hasColors) record.colors.push_back(key.color);
      ++record.vertexCount;
    }
    return it->second;
  }

  const aiScene* scene_;
  std::unordered_map<VertexKey, uint32_t, VertexKeyHash> joined_;
};

float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

XMaterialRecord ConvertMaterial(const aiMaterial* material) {
  XMaterialRecord out;
  if (material == nullptr) return out;
  aiColor4D diffuse(0, 0, 0, 1);
  if (material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) {
    out.diffuse[0] = FiniteOr(diffuse.r, 0);
    out.diffuse[1] = FiniteOr(diffuse.g, 0);
    out.diffuse[2] = FiniteOr(diffuse.b, 0);
    out.diffuse[3] = FiniteOr(diffuse.a, 1);
  }
  aiColor3D specular(0, 0, 0), emissive(0, 0, 0);
  if (material->Get(AI_MATKEY_COLOR_SPECULAR, specular) == AI_SUCCESS) {
    out.specular[0] = FiniteOr(specular.r, 0);
    out.specular[1] = FiniteOr(specular.g, 0);
    out.specular[2] = FiniteOr(specular.b, 0);
  }
  if (material->Get(AI_MATKEY_COLOR_EMISSIVE, emissive) == AI_SUCCESS) {
    out.emissive[0] = FiniteOr(emissive.r, 0);
    out.emissive[1] = FiniteOr(emissive.g, 0);
    out.emissive[2] = FiniteOr(emissive.b, 0);
  }
  float power = 0;
  if (material->Get(AI_MATKEY_SHININESS, power) == AI_SUCCESS) out.power = FiniteOr(power, 0);
  // The parser files a texture under another kind when its name suggests a bump or normal map; the
  // diffuse one is the one drawn, any other stands in when there is no diffuse texture.
  static const aiTextureType kinds[] = {aiTextureType_DIFFUSE, aiTextureType_AMBIENT, aiTextureType_SPECULAR,
                                        aiTextureType_EMISSIVE, aiTextureType_HEIGHT, aiTextureType_NORMALS,
                                        aiTextureType_SHININESS, aiTextureType_OPACITY, aiTextureType_UNKNOWN};
  for (aiTextureType kind : kinds) {
    aiString name;
    if (material->GetTextureCount(kind) > 0 && material->GetTexture(kind, 0, &name) == AI_SUCCESS && name.length > 0) {
      out.textureName.assign(name.C_Str(), std::strlen(name.C_Str()));
      if (out.textureName.size() > XRecordMaxNameBytes) out.textureName.clear();
      break;
    }
  }
  return out;
}

}  // namespace

AssimpXResult ReadXFileWithAssimp(const char* path, XMeshRecord* record) {
  *record = XMeshRecord{};
  Assimp::Importer importer;
  // The .x importer turns the file's left-handed data right-handed; this turns it back, so positions,
  // winding and texture coordinates are the file's own.
  const aiScene* scene = importer.ReadFile(path, aiProcess_ConvertToLeftHanded | aiProcess_Triangulate |
                                                     aiProcess_GenSmoothNormals);
  if (scene == nullptr || scene->mRootNode == nullptr) return AssimpXResult::NotReadable;
  Flattener flattener(scene);
  flattener.Walk(scene->mRootNode, aiMatrix4x4(), 0);
  *record = std::move(flattener.record);
  if (record->vertexCount == 0 || record->attributes.empty()) {
    *record = XMeshRecord{};
    return AssimpXResult::NoMesh;
  }
  for (unsigned m = 0; m < scene->mNumMaterials && m < XRecordMaxMaterials; ++m)
    record->materials.push_back(ConvertMaterial(scene->mMaterials[m]));
  return AssimpXResult::Ok;
}
