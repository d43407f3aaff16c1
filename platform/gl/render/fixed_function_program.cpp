/*
 * Builds the GLSL program that computes Direct3D's fixed-function vertex lighting and single-stage
 * texturing. The constructor puts a common header before both sources, compiles and links them,
 * and then looks up the uniform locations the renderer writes through. The vertex shader lights
 * each vertex in view space and passes the colours on twice, interpolated and flat; the fragment
 * shader picks one pair, multiplies by the texel and adds the specular colour. A GL context must
 * be current for construction and destruction alike, and the GL calls are counted through LOD_GL.
 */
#include "platform/gl/render/fixed_function_program.h"

#include <cassert>
#include <cstdio>
#include <string>

#include "platform/gl/render/gl_call_count.h"

namespace {

// A point or spot light beyond its range is skipped before it adds even ambient light. Attenuation
// (1, 0, 0.25) at distance 2 gives 1 / (1 + 0 + 1) = 0.5. A spotlight with cone cosines (0.9, 0.7)
// and falloff 1 gives factor 0.5 where rho is 0.8: full inside the inner cone, zero outside the
// outer one. The power test avoids pow(0, 0), which GLSL leaves undefined, and uses 1 instead.
// Depth remapping sends z = 0 to -w and z = w to w.
const char* const VertexSource = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inDiffuse;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in vec2 inTexCoord;

// Matrices arrive as Direct3D stores them (transposed on upload), so row vectors multiply from the left.
uniform mat4 worldView;
uniform mat4 projection;
uniform mat3 normalMatrix;
uniform bool depthRemap;

uniform bool lighting;
uniform bool specularEnable;
uniform bool localViewer;
uniform bool normalizeNormals;
uniform ivec4 colorSources;
uniform ivec2 vertexColors;
uniform vec4 globalAmbient;
// Diffuse, ambient, specular, emissive, then the power in x: D3DMATERIAL9's order, sent in one call.
uniform vec4 material[5];

// Enabled lights in view space, packed; type 1 point, 2 spot, 3 directional.
uniform int lightCount;
uniform int lightType[MAX_LIGHTS];
uniform vec4 lightDiffuse[MAX_LIGHTS];
uniform vec4 lightSpecular[MAX_LIGHTS];
uniform vec4 lightAmbient[MAX_LIGHTS];
uniform vec3 lightPosition[MAX_LIGHTS];
uniform vec3 lightDirection[MAX_LIGHTS];  // normalised, pointing away from the light
uniform float lightRange[MAX_LIGHTS];
uniform float lightFalloff[MAX_LIGHTS];
uniform vec3 lightAttenuation[MAX_LIGHTS];
uniform vec2 lightCone[MAX_LIGHTS];  // cos(theta / 2), cos(phi / 2)

out vec4 smoothDiffuse;
out vec4 smoothSpecular;
flat out vec4 flatDiffuse;
flat out vec4 flatSpecular;
out vec2 texCoord;

vec4 Source(int source, vec4 material) {
  if (source == 1 && vertexColors.x != 0) return inDiffuse;
  if (source == 2 && vertexColors.y != 0) return inSpecular;
  return material;
}

void main() {
  vec4 viewPosition = vec4(inPosition, 1.0) * worldView;
  vec4 clip = viewPosition * projection;
  // Direct3D's clip z runs over [0, w]; without clip control it is stretched over [-w, w].
  if (depthRemap) clip.z = 2.0 * clip.z - clip.w;
  // Row 0 of the target is the top of the image.
  clip.y = -clip.y;
  gl_Position = clip;
  texCoord = inTexCoord;

  vec4 diffuse;
  vec4 specular = vec4(0.0);
  if (!lighting) {
    diffuse = vertexColors.x != 0 ? inDiffuse : vec4(1.0);
    if (vertexColors.y != 0) specular = inSpecular;
  } else {
    vec4 cd = Source(colorSources.x, material[0]);
    vec4 ca = Source(colorSources.y, material[1]);
    vec4 cs = Source(colorSources.z, material[2]);
    vec4 ce = Source(colorSources.w, material[3]);
    float materialPower = material[4].x;
    vec3 p = viewPosition.xyz / viewPosition.w;
    vec3 n = inNormal * normalMatrix;
    if (normalizeNormals) n = length(n) > 0.0 ? normalize(n) : n;
    vec3 toEye = localViewer ? (length(p) > 0.0 ? normalize(-p) : vec3(0.0)) : vec3(0.0, 0.0, -1.0);
    vec3 ambientSum = vec3(0.0);
    vec3 diffuseSum = vec3(0.0);
    vec3 specularSum = vec3(0.0);
    for (int i = 0; i < lightCount; ++i) {
      vec3 toLight;
      float attenuation = 1.0;
      float spot = 1.0;
      if (lightType[i] == 3) {
        toLight = -lightDirection[i];
      } else {
        vec3 offset = lightPosition[i] - p;
        float d = length(offset);
        if (d > lightRange[i]) continue;
        toLight = d > 0.0 ? offset / d : vec3(0.0);
        vec3 a = lightAttenuation[i];
        float denominator = a.x + a.y * d + a.z * d * d;
        attenuation = denominator > 0.0 ? 1.0 / denominator : 1.0;
        if (lightType[i] == 2) {
          float rho = dot(-toLight, lightDirection[i]);
          vec2 cone = lightCone[i];
          if (rho <= cone.y) {
            spot = 0.0;
          } else if (rho <= cone.x) {
            spot = pow((rho - cone.y) / (cone.x - cone.y), lightFalloff[i]);
          }
        }
      }
      float factor = attenuation * spot;
      ambientSum += lightAmbient[i].rgb * factor;
      float nDotL = dot(n, toLight);
      if (nDotL > 0.0) {
        diffuseSum += lightDiffuse[i].rgb * (nDotL * factor);
        if (specularEnable) {
          vec3 h = normalize(toEye + toLight);
          float nDotH = max(dot(n, h), 0.0);
          float power = nDotH > 0.0 || materialPower > 0.0 ? pow(nDotH, materialPower) : 1.0;
          specularSum += lightSpecular[i].rgb * (power * factor);
        }
      }
    }
    vec3 color = ce.rgb + ca.rgb * (globalAmbient.rgb + ambientSum) + cd.rgb * diffuseSum;
    diffuse = vec4(clamp(color, 0.0, 1.0), clamp(cd.a, 0.0, 1.0));
    if (specularEnable) specular = vec4(clamp(cs.rgb * specularSum, 0.0, 1.0), 0.0);
  }
  if (!specularEnable) specular = vec4(0.0);
  smoothDiffuse = diffuse;
  smoothSpecular = specular;
  flatDiffuse = diffuse;
  flatSpecular = specular;
}
)";

// The flat inputs carry the provoking vertex's colours, so flatShade can switch modes without a
// second program. Multiplying leaves a white texel's colour equal to the diffuse colour, and the
// sum is capped at 1. Diffuse alpha does not reach the output; the texel's alpha does.
const char* const FragmentSource = R"(
in vec4 smoothDiffuse;
in vec4 smoothSpecular;
flat in vec4 flatDiffuse;
flat in vec4 flatSpecular;
in vec2 texCoord;
uniform bool flatShade;
uniform sampler2D stageTexture;
out vec4 fragColor;

void main() {
  vec4 diffuse = flatShade ? flatDiffuse : smoothDiffuse;
  vec4 specular = flatShade ? flatSpecular : smoothSpecular;
  // Stage 0: colour = texture * diffuse, alpha = texture alpha; specular added after texturing.
  vec4 texel = texture(stageTexture, texCoord);
  fragColor = vec4(min(texel.rgb * diffuse.rgb + specular.rgb, vec3(1.0)), texel.a);
}
)";

// Returns a shader name that the caller must delete. On failure GL's log goes to stderr before the
// assert stops the program, so the reason is visible.
GLuint Compile(GLenum type, const std::string& source) {
  GLuint shader = LOD_GL(glCreateShader(type));
  const char* text = source.c_str();
  LOD_GL(glShaderSource(shader, 1, &text, nullptr));
  LOD_GL(glCompileShader(shader));
  GLint ok = 0;
  LOD_GL(glGetShaderiv(shader, GL_COMPILE_STATUS, &ok));
  if (!ok) {
    char log[4096];
    LOD_GL(glGetShaderInfoLog(shader, sizeof log, nullptr, log));
    std::fprintf(stderr, "fixed-function shader: %s\n", log);
    assert(false && "the fixed-function shader does not compile");
  }
  return shader;
}

}  // namespace

FixedFunctionProgram::FixedFunctionProgram(int maxLights) {
  // GLSL wants the version directive ahead of everything but comments and white space, so the
  // header goes in front of both sources. MAX_LIGHTS fixes the uniform array sizes, and the caller
  // must not upload more lights than maxLights.
  std::string header = "#version 330 core\n#define MAX_LIGHTS " + std::to_string(maxLights) + "\n";
  GLuint vertex = Compile(GL_VERTEX_SHADER, header + VertexSource);
  GLuint fragment = Compile(GL_FRAGMENT_SHADER, header + FragmentSource);
  program_ = LOD_GL(glCreateProgram());
  LOD_GL(glAttachShader(program_, vertex));
  LOD_GL(glAttachShader(program_, fragment));
  LOD_GL(glLinkProgram(program_));
  GLint ok = 0;
  LOD_GL(glGetProgramiv(program_, GL_LINK_STATUS, &ok));
  if (!ok) {
    char log[4096];
    LOD_GL(glGetProgramInfoLog(program_, sizeof log, nullptr, log));
    std::fprintf(stderr, "fixed-function program: %s\n", log);
    assert(false && "the fixed-function program does not link");
  }
  // The program still holds both shaders, so this only marks them; GL frees them once the program
  // is deleted.
  LOD_GL(glDeleteShader(vertex));
  LOD_GL(glDeleteShader(fragment));

  // The names must match the GLSL declarations letter for letter. A uniform that is missing or
  // optimised away gives -1, which glUniform calls silently ignore, so a misspelling shows up as a
  // wrong picture and not as an error.
  auto at = [this](const char* name) { return LOD_GL(glGetUniformLocation(program_, name)); };
  FixedFunctionUniforms& u = uniforms_;
  u.worldView = at("worldView");
  u.projection = at("projection");
  u.normalMatrix = at("normalMatrix");
  u.depthRemap = at("depthRemap");
  u.lighting = at("lighting");
  u.specularEnable = at("specularEnable");
  u.localViewer = at("localViewer");
  // The GLSL name differs from the field, since normalize is a built-in function that the shader
  // calls; the same holds for texture and stageTexture below.
  u.normalize = at("normalizeNormals");
  u.flatShade = at("flatShade");
  u.colorSources = at("colorSources");
  u.vertexColors = at("vertexColors");
  u.globalAmbient = at("globalAmbient");
  u.material = at("material");
  u.lightCount = at("lightCount");
  // An array's plain name gives the location of its element 0, from which one glUniform call with
  // a count fills the following elements.
  u.lightType = at("lightType");
  u.lightDiffuse = at("lightDiffuse");
  u.lightSpecular = at("lightSpecular");
  u.lightAmbient = at("lightAmbient");
  u.lightPosition = at("lightPosition");
  u.lightDirection = at("lightDirection");
  u.lightRange = at("lightRange");
  u.lightFalloff = at("lightFalloff");
  u.lightAttenuation = at("lightAttenuation");
  u.lightCone = at("lightCone");
  u.texture = at("stageTexture");
}

FixedFunctionProgram::~FixedFunctionProgram() {
  // Needs the context that owns the program to be current, which the renderer's destructor sees
  // to.
  if (program_ != 0) LOD_GL(glDeleteProgram(program_));
}
