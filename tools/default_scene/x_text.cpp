/*
 * Turns a draft into text in two stages. First it flattens the visible surfaces into one shared
 * vertex array and one face array, then it prints those arrays section by section into a single
 * string. Positions, normals and texture coordinates all run over the same vertex array in the
 * same order, so one index means the same corner in each section. Each face also carries its
 * surface's material index, which is printed last, in face order.
 */
#include "tools/default_scene/x_text.h"

#include <cassert>
#include <cstdio>

namespace default_scene {

namespace {

// The format must consume exactly one double. Output is cut at 63 characters, because snprintf
// reserves the last byte for the terminator.
void Put(std::string& out, const char* format, double a) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a);
  out += buffer;
}

void PutNumber(std::string& out, double v) {
  // -0.000000 and 0.000000 are the same number; print one form.
  if (v > -0.0000005 && v < 0.0000005) v = 0.0;
  Put(out, "%.6f", v);
}

void PutCount(std::string& out, std::size_t n, const char* end) {
  out += std::to_string(n);
  out += end;
}

}  // namespace

std::string XFileText(const MeshDraft& draft, const std::vector<XMaterial>& materials) {
  struct Face {
    std::uint32_t a, b, c, material;
  };
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  for (std::size_t k = 0; k < draft.surfaces.size(); ++k) {
    const Surface& s = draft.surfaces[k];
    if (s.styleFlags & StyleHidden) continue;
    // Taken before this surface's vertices are appended, so it is the offset that turns local
    // indices into shared ones. If the first surface has 4 vertices, index 2 of the second becomes
    // 6. Hidden surfaces are skipped earlier and leave no gap.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    assert(s.look.material >= 0 && static_cast<std::size_t>(s.look.material) < materials.size() &&
           "a surface's material is one of the list");
    const auto material = static_cast<std::uint32_t>(s.look.material);
    vertices.insert(vertices.end(), s.vertices.begin(), s.vertices.end());
    const std::vector<std::uint32_t> tris = TriangleList(s);
    // Written as f + 2 < size so that an empty list gives no faces and the unsigned size is never
    // subtracted from.
    for (std::size_t f = 0; f + 2 < tris.size(); f += 3) {
      faces.push_back({base + tris[f], base + tris[f + 1], base + tris[f + 2], material});
    }
  }

  std::string out = "xof 0303txt 0032\n\n";
  out += "Frame " + draft.name + " {\n";
  out +=
      " FrameTransformMatrix {\n  1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,"
      "0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000;;\n }\n\n";
  out += " Mesh " + draft.name + "Mesh {\n  ";
  PutCount(out, vertices.size(), ";\n");
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vec3 p = vertices[i].position;
    out += "  ";
    PutNumber(out, p.x);
    out += ';';
    PutNumber(out, p.y);
    out += ';';
    PutNumber(out, p.z);
    out += i + 1 < vertices.size() ? ";,\n" : ";;\n";
  }
  // Shared by the mesh and its normals, so both sections list identical faces in identical order.
  auto putFaces = [&]() {
    out += "  ";
    PutCount(out, faces.size(), ";\n");
    for (std::size_t f = 0; f < faces.size(); ++f) {
      out += "  3;" + std::to_string(faces[f].a) + ',' + std::to_string(faces[f].b) + ',' + std::to_string(faces[f].c);
      out += f + 1 < faces.size() ? ";,\n" : ";;\n";
    }
  };
  putFaces();

  out += "\n  MeshNormals {\n  ";
  PutCount(out, vertices.size(), ";\n");
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vec3 n = vertices[i].normal;
    out += "  ";
    PutNumber(out, n.x);
    out += ';';
    PutNumber(out, n.y);
    out += ';';
    PutNumber(out, n.z);
    out += i + 1 < vertices.size() ? ";,\n" : ";;\n";
  }
  putFaces();  // the normal of a corner is the normal of its vertex
  out += "  }\n\n  MeshTextureCoords {\n  ";
  PutCount(out, vertices.size(), ";\n");
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    out += "  ";
    PutNumber(out, vertices[i].u);
    out += ';';
    PutNumber(out, vertices[i].v);
    out += i + 1 < vertices.size() ? ";,\n" : ";;\n";
  }
  out += "  }\n\n  MeshMaterialList {\n  ";
  // The material count comes first, then the face count, then one material index per face.
  PutCount(out, materials.size(), ";\n  ");
  PutCount(out, faces.size(), ";\n");
  for (std::size_t f = 0; f < faces.size(); ++f) {
    out += "  " + std::to_string(faces[f].material);
    out += f + 1 < faces.size() ? ",\n" : ";\n";
  }
  for (const XMaterial& x : materials) {
    out += "\n  Material {\n   ";
    // Each component ends with its own semicolon and the colour adds one more, so opaque white
    // reads 1.000000;1.000000;1.000000;1.000000;; in the file.
    for (int k = 0; k < 4; ++k) {
      PutNumber(out, x.diffuse[k]);
      out += ';';
    }
    out += ";\n   ";
    PutNumber(out, x.power);
    out += ";\n   ";
    for (int k = 0; k < 3; ++k) {
      PutNumber(out, x.specular[k]);
      out += ';';
    }
    out += ";\n   ";
    for (int k = 0; k < 3; ++k) {
      PutNumber(out, x.emissive[k]);
      out += ';';
    }
    out += ";\n";
    if (!x.textureFile.empty()) out += "   TextureFilename {\n    \"" + x.textureFile + "\";\n   }\n";
    out += "  }\n";
  }
  // Closes the material list, the mesh and the frame, in that order.
  out += "  }\n }\n}\n";
  return out;
}

}  // namespace default_scene
