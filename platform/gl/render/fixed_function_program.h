// The one GL program that stands in for Direct3D 9's fixed-function pipeline: per-vertex lighting in
// view space with Direct3D's equations, Gouraud or flat colour, texture stage 0 modulating the lit
// diffuse colour and the specular colour added after texturing.
//
// Lighting equations: the Direct3D 9 documentation, "Mathematics of Lighting" (global illumination
// = ambient + diffuse + specular + emissive; attenuation 1 / (a0 + a1 d + a2 d^2) inside the range;
// spotlight factor ((rho - cos(phi/2)) / (cos(theta/2) - cos(phi/2)))^falloff; halfway vector with a
// local or an infinite viewer).
#pragma once

#include <epoxy/gl.h>

#include "platform/d3d9/d3d9_types.h"

// Vertex attribute locations, one per Direct3D vertex element the renderer feeds.
enum FixedFunctionAttribute : GLuint {
  AttributePosition = 0,
  AttributeNormal = 1,
  AttributeDiffuse = 2,
  AttributeSpecular = 3,
  AttributeTexCoord = 4,
};

// Uniform locations.
struct FixedFunctionUniforms {
  GLint worldView, projection, normalMatrix, depthRemap;
  GLint lighting, specularEnable, localViewer, normalize, flatShade;
  GLint colorSources;  // ivec4: diffuse, ambient, specular, emissive source (0 material, 1 vertex diffuse, 2 vertex specular)
  GLint vertexColors;  // ivec2: the vertex carries a diffuse, a specular colour
  GLint globalAmbient;
  GLint material;  // vec4[5]: diffuse, ambient, specular, emissive, (power, 0, 0, 0)
  GLint lightCount;
  GLint lightType, lightDiffuse, lightSpecular, lightAmbient, lightPosition, lightDirection, lightRange,
      lightFalloff, lightAttenuation, lightCone;
  GLint texture;
};

class FixedFunctionProgram {
 public:
  // Compiles and links; asserts on failure (the sources are ours, a failure is a programming error).
  explicit FixedFunctionProgram(int maxLights);
  ~FixedFunctionProgram();
  FixedFunctionProgram(const FixedFunctionProgram&) = delete;
  FixedFunctionProgram& operator=(const FixedFunctionProgram&) = delete;

  GLuint Name() const { return program_; }
  const FixedFunctionUniforms& Uniforms() const { return uniforms_; }

 private:
  GLuint program_ = 0;
  FixedFunctionUniforms uniforms_{};
};
