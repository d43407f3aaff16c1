// .x files written by the tests: a small frame tree of meshes with a material list, normals and texture
// coordinates, in the text, binary or MSZIP-compressed encodings of the DirectX file format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct XTestMaterial {
  std::string name;
  std::array<float, 4> faceColor;
  float power;
  std::array<float, 3> specular;
  std::array<float, 3> emissive;
  std::string textureName;  // empty for none
};

struct XTestMesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<uint32_t, 3>> faces;
  std::vector<std::array<float, 3>> normals;  // one per position, same face indices; empty for none
  std::vector<std::array<float, 2>> texCoords;  // one per position; empty for none
  std::vector<uint32_t> faceMaterials;           // one per face; empty for no material list
  std::vector<std::array<float, 4>> colors;      // r, g, b, a per position; empty for none (text only)
};

struct XTestFrame {
  std::string name;
  std::array<float, 16> transform;  // row-major, row vectors: translation in elements 12..14
  std::vector<XTestMesh> meshes;
  std::vector<XTestFrame> children;
};

struct XTestFile {
  std::vector<XTestMaterial> materials;  // defined at the top level, referenced by name from the meshes
  XTestFrame root;
};

enum class XEncoding { Text, Binary, CompressedText, CompressedBinary };

std::vector<uint8_t> WriteXFile(const XTestFile& file, XEncoding encoding);

std::array<float, 16> Translation(float x, float y, float z);
std::array<float, 16> ScaleMatrix(float s);
