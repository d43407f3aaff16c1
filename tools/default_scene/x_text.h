#pragma once
// Writes a mesh draft as a DirectX .x file in text form ("xof 0303txt 0032"): one frame holding one
// mesh with its normals, texture coordinates and a material list. Strips and fans are written as the
// triangles they draw; every surface's look becomes one material of the list, in surface order.
// Numbers are printed with six decimals, which is exact enough for meshes of the sizes used here and
// the same text on every build.

#include <string>
#include <vector>

#include "tools/default_scene/mesh_draft.h"

namespace default_scene {

struct XMaterial {
  double diffuse[4];
  double power;
  double specular[3];
  double emissive[3];
  std::string textureFile;  // empty for none
};

// A surface's look.material indexes `materials`; the file lists the materials in that order. Hidden
// surfaces are left out; two-sided ones are written once (the .x format has no two-sided flag).
std::string XFileText(const MeshDraft& draft, const std::vector<XMaterial>& materials);

}  // namespace default_scene
