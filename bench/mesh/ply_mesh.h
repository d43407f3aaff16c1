// A reader for the binary little-endian PLY meshes of the shared real data: vertex positions (x, y, z
// as float or double; other vertex properties are skipped) and polygon faces (fans of triangles).
#pragma once

#include <string>
#include <vector>

struct PlyMesh {
  std::vector<float> positions;   // 3 per vertex
  std::vector<unsigned> indices;  // 3 per triangle
};

// False with a message in *error when the file cannot be read or is not such a PLY file.
bool ReadPly(const std::string& path, PlyMesh* mesh, std::string* error);
