/*
 * Carries out Direct3D 9 device calls on OpenGL by recording state and sending it late. Setters
 * check and store a value and raise a bit in dirty_; DrawIndexedPrimitive validates the draw, then
 * FlushState turns the raised bits into GL calls. The shadows in gl_ and uniforms_ remember what
 * GL was last told, so repeated values cost no call, and RestoreGlState forgets gl_ once other
 * code has used the context. SetTarget must supply a framebuffer first: at width 0, valid clears
 * and draws succeed without effect. Boxes stay top-down until GlBox converts them for the window.
 */
#include "platform/gl/render/gl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gl/render/fixed_function_program.h"
#include "platform/gl/render/gl_resources.h"

namespace {

// The render states the renderer carries out, with Direct3D 9's defaults and the largest valid value.
// ZENABLE's default follows the target's depth buffer (see ResetToDefaults).
struct RenderStateRule {
  D3DRENDERSTATETYPE state;
  DWORD defaultValue;
  DWORD minValue, maxValue;  // 0, 0xffffffff for any value
};
// A row's position is also its slot in renderStates_, so the array needs room for each row. A
// state without a row is refused by the setter and getter.
constexpr RenderStateRule RenderStateRules[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE, 0, D3DZB_USEW},
    {D3DRS_FILLMODE, D3DFILL_SOLID, D3DFILL_POINT, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD, D3DSHADE_FLAT, D3DSHADE_PHONG},
    {D3DRS_ZWRITEENABLE, TRUE, 0, 0xffffffffu},
    {D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL, D3DCMP_NEVER, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE, 0, 0xffffffffu},
    {D3DRS_SPECULARENABLE, FALSE, 0, 0xffffffffu},
    {D3DRS_LIGHTING, TRUE, 0, 0xffffffffu},
    {D3DRS_AMBIENT, 0, 0, 0xffffffffu},
    {D3DRS_COLORVERTEX, TRUE, 0, 0xffffffffu},
    {D3DRS_LOCALVIEWER, TRUE, 0, 0xffffffffu},
    {D3DRS_NORMALIZENORMALS, FALSE, 0, 0xffffffffu},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_COLOR2},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2, D3DMCS_MATERIAL, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR2},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR2},
};

// Which GL state group each render state feeds.
std::uint32_t RenderStateGroup(D3DRENDERSTATETYPE state) {
  // The literals must equal the renderer's DirtyRaster and DirtySwitches bits, because
  // SetRenderState ORs the result straight into dirty_. A new state that FlushRaster reads needs a
  // case here, or changing it would wake only FlushSwitches.
  switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_FILLMODE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_CULLMODE:
    case D3DRS_ZFUNC:
    case D3DRS_DITHERENABLE:
      return 1u << 0;  // DirtyRaster
    default:
      return 1u << 6;  // DirtySwitches
  }
}

// Works as RenderStateRule does: the limits are inclusive, and a value outside them is refused
// before it is stored.
struct SamplerStateRule {
  D3DSAMPLERSTATETYPE type;
  DWORD defaultValue;
  DWORD minValue, maxValue;
};
// The limits protect the conversions in FlushSampler. Wide-open states are tamed there instead: an
// anisotropy of 0 is accepted here and raised to 1 on upload, and the mip bias is a float carried
// in a DWORD.
constexpr SamplerStateRule SamplerStateRules[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRRORONCE},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRRORONCE},
    {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRRORONCE},
    {D3DSAMP_BORDERCOLOR, 0, 0, 0xffffffffu},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT, D3DTEXF_NONE, D3DTEXF_ANISOTROPIC},
    {D3DSAMP_MINFILTER, D3DTEXF_POINT, D3DTEXF_NONE, D3DTEXF_ANISOTROPIC},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE, D3DTEXF_NONE, D3DTEXF_LINEAR},
    {D3DSAMP_MIPMAPLODBIAS, 0, 0, 0xffffffffu},
    {D3DSAMP_MAXMIPLEVEL, 0, 0, 0xffffffffu},
    {D3DSAMP_MAXANISOTROPY, 1, 0, 0xffffffffu},
};

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// With row vectors the left matrix acts first, so Multiply(world, view) takes a point through
// world and then through view. Swapping the arguments would change the result.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// Normals are row vectors too: n' = n * inverse(M3)^T keeps them perpendicular to transformed surfaces.
// A singular matrix keeps its upper 3x3 (the surface collapsed; any normal is as good).
void NormalMatrix(const D3DMATRIX& m, float out[9]) {
  // The cofactors are built by hand from the upper 3x3. For a scale of (2, 1, 1) they are 1, 2, 2
  // on the diagonal and det is 2, so the normal's factors become 0.5, 1, 1.
  float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
  float c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
  float c10 = -(b * i - c * h), c11 = a * i - c * g, c12 = -(a * h - b * g);
  float c20 = b * f - c * e, c21 = -(a * f - c * d), c22 = a * e - b * d;
  float det = a * c00 + b * c01 + c * c02;
  // An infinite or NaN determinant takes the same way out as zero, which keeps the division below
  // from spreading such values.
  if (det == 0.0f || !std::isfinite(det)) {
    const float copy[9] = {a, b, c, d, e, f, g, h, i};
    std::memcpy(out, copy, sizeof copy);
    return;
  }
  // inverse = adjugate / det = cofactor^T / det, so inverse^T = cofactor / det.
  const float cof[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
  for (int k = 0; k < 9; ++k) out[k] = cof[k] / det;
}

// Splits 0xAARRGGBB into red, green, blue, alpha, the order GL takes: 0xFF800000 becomes about
// (0.502, 0, 0, 1).
std::array<float, 4> ColorOf(D3DCOLOR color) {
  return {static_cast<float>((color >> 16) & 0xff) / 255.0f, static_cast<float>((color >> 8) & 0xff) / 255.0f,
          static_cast<float>(color & 0xff) / 255.0f, static_cast<float>((color >> 24) & 0xff) / 255.0f};
}

// Direct3D passes float states as the bits of a DWORD. Copying the bytes reinterprets them, so
// 0x3F800000 gives 1.0, where a cast would convert the integer.
float FloatBits(DWORD value) {
  float f;
  std::memcpy(&f, &value, sizeof f);
  return f;
}

// Compares bits, not numbers: 0.0 and -0.0 count as different, which costs at most a needless
// upload, while a NaN with the same bits counts as unchanged.
bool SameBytes(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

GLenum CompareFunction(DWORD func) {
  // Listed in the order of the D3DCMP values, which start at 1: LESSEQUAL is 4 and so picks index
  // 3, GL_LEQUAL. The index is unchecked, since SetRenderState admits only NEVER to ALWAYS.
  static constexpr GLenum Table[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                                     GL_ALWAYS};
  return Table[func - D3DCMP_NEVER];
}

GLint AddressMode(DWORD mode, bool mirrorClamp) {
  switch (mode) {
    case D3DTADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
      // Without the mirror-once mode, clamping is the nearest substitute: it agrees for
      // coordinates from 0 to 1 and differs on the mirrored side.
      return mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_CLAMP_TO_EDGE;
    default:
      return GL_REPEAT;
  }
}

// Indices a primitive count needs, or 0 for an unknown primitive type.
UINT IndexCount(D3DPRIMITIVETYPE type, UINT primitives) {
  // Two triangles need 6 indices as a list but 4 as a strip or fan. The products can wrap for huge
  // counts, so the draw checks its primitive limit before it uses the result.
  switch (type) {
    case D3DPT_POINTLIST:
      return primitives;
    case D3DPT_LINELIST:
      return primitives * 2;
    case D3DPT_LINESTRIP:
      return primitives + 1;
    case D3DPT_TRIANGLELIST:
      return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return primitives + 2;
  }
  return 0;
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST:
      return GL_POINTS;
    case D3DPT_LINELIST:
      return GL_LINES;
    case D3DPT_LINESTRIP:
      return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
      return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
  }
  // Not reached from DrawIndexedPrimitive, which has already refused types outside the
  // enumeration.
  return GL_TRIANGLES;
}

}  // namespace

// ---- Life ----------------------------------------------------------------------------------------------

GlRenderer::GlRenderer(IDirect3DDevice9* owner, const D3DCAPS9& caps)
    : owner_(owner), caps_(caps), lights_(new LightSlot[MaxLightIndex]) {
  // The context current at construction is the renderer's own for life. It stays null when SDL has
  // none current, and MakeCurrent then does nothing.
  sdlContext_ = SDL_GL_GetCurrentContext();
  NoteCurrentWindow();
  // Clip control entered core GL in 4.5; older contexts may offer it as an extension. The answer
  // decides how both depth range and window orientation are handled.
  hasClipControl_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  hasAnisotropy_ = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                   epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  if (hasAnisotropy_) LOD_GL(glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_));
  // FlushSampler clamps between 1 and this value, and std::clamp needs the lower bound not to
  // exceed the upper one.
  if (maxAnisotropy_ < 1.0f) maxAnisotropy_ = 1.0f;

  program_ = std::make_unique<FixedFunctionProgram>(static_cast<int>(MaxLights));
  LOD_GL(glGenVertexArrays(1, &vertexArray_));
  LOD_GL(glGenSamplers(1, &sampler_));
  LOD_GL(glGenTextures(1, &whiteTexture_));
  LOD_GL(glActiveTexture(GL_TEXTURE0));
  LOD_GL(glBindTexture(GL_TEXTURE_2D, whiteTexture_));
  const std::uint8_t white[4] = {255, 255, 255, 255};
  // One opaque white texel takes the place of a missing texture, so the shader needs no untextured
  // variant.
  LOD_GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white));
  // With a single level declared, the texture stays complete under mipmapping filters. GL would
  // otherwise expect smaller levels and treat it as incomplete.
  LOD_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));

  // glUniform writes to the program in use, so this must come first. The two uniforms after it are
  // set once, because neither the texture unit nor the clip-control answer changes later.
  LOD_GL(glUseProgram(program_->Name()));
  LOD_GL(glUniform1i(program_->Uniforms().texture, 0));
  LOD_GL(glUniform1i(program_->Uniforms().depthRemap, hasClipControl_ ? 0 : 1));
  // Defaults are recorded before GL's bindings are set up. No target has been given yet, so the
  // depth test starts off and the viewport follows the target's initial size.
  ResetToDefaults();
  RestoreGlState();
}

GlRenderer::~GlRenderer() {
  // GL deletes names in whichever context is current, so the renderer's own must be current before
  // anything below is released.
  MakeCurrent();
  // The renderer's references go first; whatever the application still holds remains in the list
  // and is orphaned by the loop.
  SafeRelease(texture_);
  SafeRelease(stream_);
  SafeRelease(indices_);
  while (resources_ != nullptr) resources_->Orphan();  // unlinks itself
  if (whiteTexture_ != 0) LOD_GL(glDeleteTextures(1, &whiteTexture_));
  if (sampler_ != 0) LOD_GL(glDeleteSamplers(1, &sampler_));
  if (vertexArray_ != 0) LOD_GL(glDeleteVertexArrays(1, &vertexArray_));
  program_.reset();
}

// Pushes onto the front of a doubly linked list threaded through the resources themselves. The
// list takes no reference; it exists so that the destructor can reach resources that outlive the
// renderer.
void GlRenderer::Attach(GlResource* resource) {
  resource->previousResource = nullptr;
  resource->nextResource = resources_;
  if (resources_ != nullptr) resources_->previousResource = resource;
  resources_ = resource;
}

// The resource must be in the list: one without a predecessor is taken for the head, so detaching
// a stranger would replace resources_ with its null link and lose the list.
void GlRenderer::Detach(GlResource* resource) {
  if (resource->previousResource != nullptr) {
    resource->previousResource->nextResource = resource->nextResource;
  } else {
    resources_ = resource->nextResource;
  }
  if (resource->nextResource != nullptr) resource->nextResource->previousResource = resource->previousResource;
  resource->nextResource = resource->previousResource = nullptr;
}

void GlRenderer::NoteCurrentWindow() {
  // The window is noted only while the renderer's own context is current. Otherwise another
  // context's window would be stored, and MakeCurrent would later pair the wrong two.
  if (sdlContext_ != nullptr && SDL_GL_GetCurrentContext() == sdlContext_) sdlWindow_ = SDL_GL_GetCurrentWindow();
}

void GlRenderer::MakeCurrent() const {
  // Returns at once in the usual case, where the context is already current.
  if (sdlContext_ == nullptr || sdlWindow_ == nullptr || SDL_GL_GetCurrentContext() == sdlContext_) return;
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(sdlWindow_), static_cast<SDL_GLContext>(sdlContext_));
}

// Makes the renderer's context current for the life of the scope. A null renderer is allowed and
// makes the scope do nothing.
GlRenderer::CurrentScope::CurrentScope(const GlRenderer* renderer) {
  if (renderer == nullptr || renderer->sdlContext_ == nullptr || renderer->sdlWindow_ == nullptr) return;
  context_ = SDL_GL_GetCurrentContext();
  if (context_ == renderer->sdlContext_) return;
  // The old window has to be read before the switch, since SDL reports only the current pair.
  window_ = SDL_GL_GetCurrentWindow();
  switched_ = true;
  renderer->MakeCurrent();
}

GlRenderer::CurrentScope::~CurrentScope() {
  // If no context was current beforehand there is nothing to go back to, and the renderer's stays
  // current.
  if (switched_ && context_ != nullptr && window_ != nullptr) {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
  }
}

void GlRenderer::TextureGone(GLuint name) {
  // Deleting a bound texture unbinds it, and GL may hand the same name to a later one. A stale
  // shadow would then take the new texture for already bound and skip the bind. Name 0 forgets the
  // binding whatever it was.
  if (name == 0 || (gl_.texture.known && gl_.texture.value == name)) gl_.texture.known = false;
}

void GlRenderer::SetTarget(GLuint framebuffer, UINT width, UINT height) {
  NoteCurrentWindow();  // the device may have moved its context to another window
  // The new target is recorded before SetOrientation runs, because that depends on whether the
  // target is the window. The three flags start false and are filled in from the queries.
  target_ = {framebuffer, width, height, false, false, false};
  BindFramebuffer(framebuffer);
  GLint depthBits = 0, stencilBits = 0, samples = 0;
  // The window's buffers and a framebuffer object's attachments have names of their own; either may be
  // missing, and asking a missing one for its size is an error.
  const GLenum depthAttachment = framebuffer == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
  const GLenum stencilAttachment = framebuffer == 0 ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
  GLint type = GL_NONE;
  LOD_GL(glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depthAttachment,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type));
  if (type != GL_NONE) {
    LOD_GL(glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depthAttachment,
                                                 GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits));
  }
  // Reset so that the answer for depth cannot pass for the stencil's if the next query fails.
  type = GL_NONE;
  LOD_GL(glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencilAttachment,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type));
  if (type != GL_NONE) {
    LOD_GL(glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencilAttachment,
                                                 GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits));
  }
  // Describes the framebuffer bound for drawing, so it has to follow the bind above.
  LOD_GL(glGetIntegerv(GL_SAMPLES, &samples));
  target_.hasDepth = depthBits > 0;
  target_.hasStencil = stencilBits > 0;
  target_.multisampled = samples > 0;
  SetOrientation();
  // A viewport larger than the new target would draw outside it.
  if (viewport_.X + viewport_.Width > width || viewport_.Y + viewport_.Height > height) {
    // Falls back to the whole target but keeps the application's depth range.
    viewport_ = {0, 0, width, height, viewport_.MinZ, viewport_.MaxZ};
  }
  // The viewport box depends on the target's height and kind, the projection may need its y turned
  // over, and the depth test depends on hasDepth. All three are sent again even if the application
  // changes nothing.
  dirty_ |= DirtyViewport | DirtyProjection | DirtyRaster;
}

void GlRenderer::ResetToDefaults() {
  // Writes the slots directly, without SetRenderState's checks and dirty bits; DirtyAll at the end
  // covers them all.
  for (const RenderStateRule& rule : RenderStateRules) {
    renderStates_[RenderStateSlot(rule.state)] = rule.defaultValue;
  }
  // Comes after the loop because it overrides the table's default: without a depth buffer the test
  // starts off.
  renderStates_[RenderStateSlot(D3DRS_ZENABLE)] = target_.hasDepth ? D3DZB_TRUE : D3DZB_FALSE;
  for (const SamplerStateRule& rule : SamplerStateRules) {
    samplerStates_[SamplerStateSlot(rule.type)] = rule.defaultValue;
  }
  world_ = view_ = projection_ = Identity();
  viewport_ = {0, 0, target_.width, target_.height, 0.0f, 1.0f};
  for (DWORD i = 0; i < MaxLightIndex; ++i) lights_[i] = LightSlot{};
  // The slots were just cleared, so the count must drop to 0 with them; the entries of
  // enabledLights_ beyond the count are not read.
  enabledCount_ = 0;
  material_ = D3DMATERIAL9{};
  // Gives up the references held on bound resources; their owners may keep using them.
  SafeRelease(texture_);
  SafeRelease(stream_);
  SafeRelease(indices_);
  streamOffset_ = streamStride_ = 0;
  fvf_ = 0;
  layout_ = VertexLayout{};
  // Replaces the bits instead of adding to them, so the next draw sends every group.
  dirty_ = DirtyAll;
}

// Call this after other code has used the context. Clearing the shadows marks all GL state as
// unknown, so the calls below and the next draw send it afresh. The uniforms_ shadows are kept,
// since uniform values live in the program object and not in the context's bindings.
void GlRenderer::RestoreGlState() {
  NoteCurrentWindow();
  gl_ = GlShadows{};
  BindFramebuffer(target_.framebuffer);
  if (gl_.program.Update(program_->Name())) LOD_GL(glUseProgram(program_->Name()));
  // Attribute arrays and the index buffer binding belong to the vertex array object, so it must be
  // bound before FlushVertexInput or FlushIndices can run.
  if (gl_.vertexArray.Update(vertexArray_)) LOD_GL(glBindVertexArray(vertexArray_));
  LOD_GL(glActiveTexture(GL_TEXTURE0));
  // A bound sampler object overrides the texture's own filter and wrap settings, so FlushSampler
  // has to set up just this one object.
  if (gl_.sampler.Update(sampler_)) LOD_GL(glBindSampler(0, sampler_));
  SetOrientation();
  // Direct3D's flat shading takes the first vertex's colour.
  LOD_GL(glProvokingVertex(GL_FIRST_VERTEX_CONVENTION));
  // Clears obey the write masks, so Clear relies on the colour and stencil masks being fully open.
  // The draw path leaves blending and stencil testing off.
  LOD_GL(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
  LOD_GL(glDisable(GL_BLEND));
  LOD_GL(glDisable(GL_STENCIL_TEST));
  LOD_GL(glStencilMask(0xff));
  dirty_ = DirtyAll;
}

void GlRenderer::SetOrientation() {
  // The shader turns clip y over for a top-down offscreen target. For the bottom-up window an upper-left
  // clip origin turns it back, and GL then decides front faces and which pixels an edge through their
  // centres covers as it does offscreen, so both targets draw the same pixels. Without clip control the
  // projection's y is negated instead (FlushProjection) and the window is not mirrored: its front faces
  // are GL's clockwise ones.
  const bool window = TargetIsWindow();
  // The depth half is the same for both targets: clip z from 0 to w is used as it is, which is why
  // the shader's depthRemap is off when clip control exists.
  if (hasClipControl_) LOD_GL(glClipControl(window ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE));
  LOD_GL(glFrontFace(window && !hasClipControl_ ? GL_CW : GL_CCW));
}

void GlRenderer::BindFramebuffer(GLuint framebuffer) {
  // Binds for reading and drawing together, so one shadow covers both; code that binds only one of
  // them must restore the pair.
  if (gl_.framebuffer.Update(framebuffer)) LOD_GL(glBindFramebuffer(GL_FRAMEBUFFER, framebuffer));
}

// ---- Clear -----------------------------------------------------------------------------------------------

HRESULT GlRenderer::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) {
  // Rejects a rectangle count without rectangles, and flag bits Direct3D does not define.
  if ((count > 0 && rects == nullptr) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) {
    return D3DERR_INVALIDCALL;
  }
  // Asking to clear a buffer the target lacks fails as a whole; the colour is not cleared either.
  if (((flags & D3DCLEAR_ZBUFFER) && !target_.hasDepth) || ((flags & D3DCLEAR_STENCIL) && !target_.hasStencil)) {
    return D3DERR_INVALIDCALL;
  }
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
  if (flags == 0 || target_.width == 0) return D3D_OK;

  BindFramebuffer(target_.framebuffer);
  // glClear ignores the viewport but obeys the scissor, which is therefore the means of limiting
  // the clear.
  if (gl_.scissorTest.Update(true)) LOD_GL(glEnable(GL_SCISSOR_TEST));
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    mask |= GL_COLOR_BUFFER_BIT;
    // ColorOf returns red, green, blue, alpha, matching glClearColor whatever the variable is
    // called.
    std::array<float, 4> argb = ColorOf(color);
    if (gl_.clearColor.Update(argb)) LOD_GL(glClearColor(argb[0], argb[1], argb[2], argb[3]));
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    mask |= GL_DEPTH_BUFFER_BIT;
    if (gl_.clearDepth.Update(z)) LOD_GL(glClearDepth(z));
    // Clearing depth ignores ZWRITEENABLE; the next draw puts the mask back.
    SetDepthMask(GL_TRUE);
    dirty_ |= DirtyRaster;
  }
  if (flags & D3DCLEAR_STENCIL) {
    mask |= GL_STENCIL_BUFFER_BIT;
    // Only the low 8 bits are kept, the stencil depth of D24S8.
    GLint value = static_cast<GLint>(stencil & 0xff);
    if (gl_.clearStencil.Update(value)) LOD_GL(glClearStencil(value));
  }
  // Direct3D clears the viewport, or the parts of the given rectangles inside it.
  const LONG left = static_cast<LONG>(viewport_.X), top = static_cast<LONG>(viewport_.Y);
  const LONG right = left + static_cast<LONG>(viewport_.Width), bottom = top + static_cast<LONG>(viewport_.Height);
  if (count == 0) {
    // Takes a top-down box; SetScissor turns it over when the target is the window.
    SetScissor({left, top, right - left, bottom - top});
    LOD_GL(glClear(mask));
  } else {
    for (DWORD i = 0; i < count; ++i) {
      // Intersects the rectangle with the viewport. With a viewport of 100 by 100 at the origin, a
      // rectangle from (80, -5) to (120, 20) becomes (80, 0) to (100, 20), a 20 by 20 box.
      LONG x1 = std::max(rects[i].x1, left), y1 = std::max(rects[i].y1, top);
      LONG x2 = std::min(rects[i].x2, right), y2 = std::min(rects[i].y2, bottom);
      // Nothing is left of the rectangle, and a negative width would be an error for glScissor.
      if (x1 >= x2 || y1 >= y2) continue;
      SetScissor({x1, y1, x2 - x1, y2 - y1});
      LOD_GL(glClear(mask));
    }
  }
  dirty_ |= DirtyViewport;  // draws scissor to the viewport again
  return D3D_OK;
}

// Converts x, y, width, height from a top-left to a bottom-left origin for the window. In a target
// 480 high, a box at y 10 with height 100 starts at 480 - 10 - 100 = 370.
std::array<GLint, 4> GlRenderer::GlBox(const std::array<GLint, 4>& box) const {
  if (!TargetIsWindow()) return box;
  return {box[0], static_cast<GLint>(target_.height) - box[1] - box[3], box[2], box[3]};
}

void GlRenderer::SetScissor(const std::array<GLint, 4>& box) {
  // The shadow holds the converted box, so the same top-down box is sent again if it means
  // something else on a new target.
  const std::array<GLint, 4> gl = GlBox(box);
  if (gl_.scissor.Update(gl)) LOD_GL(glScissor(gl[0], gl[1], gl[2], gl[3]));
}

// Shared by Clear and FlushRaster, so both go through one shadow and neither works from a stale
// idea of the mask.
void GlRenderer::SetDepthMask(GLboolean mask) {
  if (gl_.depthMask.Update(mask)) LOD_GL(glDepthMask(mask));
}

// ---- Resources -------------------------------------------------------------------------------------------

HRESULT GlRenderer::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** vertexBuffer, void* sharedHandle) {
  if (vertexBuffer == nullptr) return D3DERR_INVALIDCALL;
  *vertexBuffer = nullptr;
  // The caller's pointer was nulled just before, so a failure from here on leaves null and not an
  // old value.
  if (length == 0 || sharedHandle != nullptr || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  auto* buffer = new (std::nothrow) GlVertexBuffer(this, usage, fvf, pool);
  if (buffer == nullptr) return E_OUTOFMEMORY;
  if (!buffer->Create(length)) {
    // Dropping the reference disposes of the half-made buffer; the caller never receives it.
    buffer->Release();
    return E_OUTOFMEMORY;
  }
  *vertexBuffer = buffer;
  return D3D_OK;
}

HRESULT GlRenderer::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** indexBuffer, void* sharedHandle) {
  if (indexBuffer == nullptr) return D3DERR_INVALIDCALL;
  *indexBuffer = nullptr;
  // Only 16- and 32-bit indices are admitted, which lets the draw choose its GL type from the
  // index size alone.
  if (length == 0 || sharedHandle != nullptr || pool > D3DPOOL_SCRATCH ||
      (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
    return D3DERR_INVALIDCALL;
  }
  auto* buffer = new (std::nothrow) GlIndexBuffer(this, usage, format, pool);
  if (buffer == nullptr) return E_OUTOFMEMORY;
  if (!buffer->Create(length)) {
    buffer->Release();
    return E_OUTOFMEMORY;
  }
  *indexBuffer = buffer;
  return D3D_OK;
}

HRESULT GlRenderer::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, void* sharedHandle) {
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (width == 0 || height == 0 || sharedHandle != nullptr || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  // A limit of 0 in the caps means none was stated and is not enforced.
  if ((caps_.MaxTextureWidth != 0 && width > caps_.MaxTextureWidth) ||
      (caps_.MaxTextureHeight != 0 && height > caps_.MaxTextureHeight)) {
    return D3DERR_INVALIDCALL;
  }
  // The format lookup in the next statement is dereferenced without a test, so unsupported formats
  // must be refused first.
  if (!GlTextureFormatSupported(format)) return D3DERR_INVALIDCALL;
  auto* made = new (std::nothrow) GlTexture(this, *FindGlTextureFormat(format), usage, pool);
  if (made == nullptr) return E_OUTOFMEMORY;
  // Unlike the buffers, a texture reports its own error code, which is passed on unchanged.
  HRESULT result = made->Create(width, height, levels);
  if (FAILED(result)) {
    made->Release();
    return result;
  }
  *texture = made;
  return D3D_OK;
}

// ---- Render and sampler states ---------------------------------------------------------------------------

int GlRenderer::RenderStateSlot(D3DRENDERSTATETYPE state) {
  // A linear search through the small table; -1 marks a state the renderer does not carry out.
  for (std::size_t i = 0; i < std::size(RenderStateRules); ++i) {
    if (RenderStateRules[i].state == state) return static_cast<int>(i);
  }
  return -1;
}

int GlRenderer::SamplerStateSlot(D3DSAMPLERSTATETYPE type) {
  for (std::size_t i = 0; i < std::size(SamplerStateRules); ++i) {
    if (SamplerStateRules[i].type == type) return static_cast<int>(i);
  }
  return -1;
}

// No check for -1 here, nor in SamplerState: both are for states named in the tables, and an
// unlisted one would index in front of the array.
DWORD GlRenderer::RenderState(D3DRENDERSTATETYPE state) const { return renderStates_[RenderStateSlot(state)]; }
DWORD GlRenderer::SamplerState(D3DSAMPLERSTATETYPE type) const { return samplerStates_[SamplerStateSlot(type)]; }

HRESULT GlRenderer::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  int slot = RenderStateSlot(state);
  if (slot < 0) return D3DERR_INVALIDCALL;
  const RenderStateRule& rule = RenderStateRules[slot];
  // The conversion tables used while flushing are indexed with these values unchecked, so this
  // test is what keeps the indices in range.
  if (value < rule.minValue || value > rule.maxValue) return D3DERR_INVALIDCALL;
  // An unchanged value raises no dirty bit, so setting a state again costs no GL call at the next
  // draw.
  if (renderStates_[slot] == value) return D3D_OK;
  renderStates_[slot] = value;
  dirty_ |= RenderStateGroup(state);
  return D3D_OK;
}

HRESULT GlRenderer::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  int slot = RenderStateSlot(state);
  if (slot < 0 || value == nullptr) return D3DERR_INVALIDCALL;
  *value = renderStates_[slot];
  return D3D_OK;
}

HRESULT GlRenderer::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  int slot = SamplerStateSlot(type);
  // There is one texture stage, so a sampler index other than 0 is refused.
  if (sampler != 0 || slot < 0) return D3DERR_INVALIDCALL;
  const SamplerStateRule& rule = SamplerStateRules[slot];
  if (value < rule.minValue || value > rule.maxValue) return D3DERR_INVALIDCALL;
  if (samplerStates_[slot] == value) return D3D_OK;
  samplerStates_[slot] = value;
  // One bit covers all sampler states; FlushSampler goes through them all and its shadows drop the
  // unchanged ones.
  dirty_ |= DirtySampler;
  return D3D_OK;
}

HRESULT GlRenderer::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  int slot = SamplerStateSlot(type);
  if (sampler != 0 || slot < 0 || value == nullptr) return D3DERR_INVALIDCALL;
  *value = samplerStates_[slot];
  return D3D_OK;
}

// ---- Transforms and viewport -----------------------------------------------------------------------------

HRESULT GlRenderer::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  // Only world, view and projection exist here; texture matrices and further world matrices give
  // null and are refused.
  D3DMATRIX* slot = state == D3DTS_WORLD ? &world_ : state == D3DTS_VIEW ? &view_
                                                : state == D3DTS_PROJECTION ? &projection_ : nullptr;
  if (slot == nullptr) return D3DERR_INVALIDCALL;
  if (SameBytes(slot, matrix, sizeof(D3DMATRIX))) return D3D_OK;
  *slot = *matrix;
  if (state == D3DTS_PROJECTION) {
    dirty_ |= DirtyProjection;
  } else {
    // World and view reach the shader as one product, so a change to either rebuilds it together
    // with the normal matrix.
    dirty_ |= DirtyWorldView;
    if (state == D3DTS_VIEW) dirty_ |= DirtyLights;  // lights are lit in view space
  }
  return D3D_OK;
}

HRESULT GlRenderer::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  // Accepts the same three states as SetTransform and returns the matrix as it was set, without
  // the adjustments made on upload.
  const D3DMATRIX* slot = state == D3DTS_WORLD ? &world_ : state == D3DTS_VIEW ? &view_
                                                      : state == D3DTS_PROJECTION ? &projection_ : nullptr;
  if (slot == nullptr) return D3DERR_INVALIDCALL;
  *matrix = *slot;
  return D3D_OK;
}

HRESULT GlRenderer::SetViewport(const D3DVIEWPORT9* viewport) {
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  const D3DVIEWPORT9& v = *viewport;
  // X is compared before it is subtracted, so the unsigned differences cannot wrap, as X + Width
  // could. On a target 640 wide, X 600 with Width 50 fails because only 40 columns remain.
  if (v.Width == 0 || v.Height == 0 || v.X > target_.width || v.Y > target_.height ||
      v.Width > target_.width - v.X || v.Height > target_.height - v.Y) {
    return D3DERR_INVALIDCALL;
  }
  // Each end must lie in 0 to 1 and NaN is refused, but MinZ may exceed MaxZ, which reverses
  // depth.
  if (!(v.MinZ >= 0.0f && v.MinZ <= 1.0f && v.MaxZ >= 0.0f && v.MaxZ <= 1.0f)) return D3DERR_INVALIDCALL;
  if (SameBytes(&viewport_, &v, sizeof v)) return D3D_OK;
  viewport_ = v;
  dirty_ |= DirtyViewport;
  return D3D_OK;
}

HRESULT GlRenderer::GetViewport(D3DVIEWPORT9* viewport) {
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

// ---- Lights and material ---------------------------------------------------------------------------------

HRESULT GlRenderer::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (light == nullptr || index >= MaxLightIndex) return D3DERR_INVALIDCALL;
  // The type goes to the shader as a number, where anything but 2 or 3 would be handled as a point
  // light.
  if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  LightSlot& slot = lights_[index];
  // The set flag is tested as well, since an all-zero unset slot could otherwise pass for a light
  // already stored.
  if (slot.set && SameBytes(&slot.light, light, sizeof *light)) return D3D_OK;
  slot.light = *light;
  slot.set = true;
  // A light that is off needs no upload now; LightEnable raises the bit when it is switched on.
  if (slot.enabled) dirty_ |= DirtyLights;
  return D3D_OK;
}

HRESULT GlRenderer::GetLight(DWORD index, D3DLIGHT9* light) {
  // Succeeds also for a light that was created by LightEnable and not by SetLight.
  if (light == nullptr || index >= MaxLightIndex || !lights_[index].set) return D3DERR_INVALIDCALL;
  *light = lights_[index].light;
  return D3D_OK;
}

HRESULT GlRenderer::LightEnable(DWORD index, BOOL enable) {
  if (index >= MaxLightIndex) return D3DERR_INVALIDCALL;
  LightSlot& slot = lights_[index];
  bool on = enable != FALSE;
  // Nothing to do when the state already agrees. Switching off a light that was never set ends
  // here as well, without creating it.
  if (slot.enabled == on && (slot.set || !on)) return D3D_OK;
  if (!slot.set) {
    // Enabling a light that was never set gives it Direct3D's default: white, directional, along +z.
    slot.light = D3DLIGHT9{};
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    slot.light.Direction = {0.0f, 0.0f, 1.0f};
    slot.set = true;
  }
  if (slot.enabled == on) return D3D_OK;
  if (on) {
    // The shader's arrays hold MaxLights entries, so a further light is refused. An unset light
    // has by then received its default values and keeps them, though it stays off.
    if (enabledCount_ == MaxLights) return D3DERR_INVALIDCALL;
    DWORD* end = enabledLights_.data() + enabledCount_;
    // The enabled indices are kept sorted, so a binary search finds the place. With 1, 4, 7
    // enabled, index 5 lands on the 7, which moves up to give 1, 4, 5, 7.
    DWORD* at = std::lower_bound(enabledLights_.data(), end, index);
    // The ranges overlap and the data moves towards the end, so it must be copied from the back,
    // or entries would be overwritten before they move.
    std::copy_backward(at, end, end + 1);
    *at = index;
    ++enabledCount_;
  } else {
    DWORD* end = enabledLights_.data() + enabledCount_;
    // The index is certain to be found, because an enabled slot is in the list. Closing the gap
    // keeps the order.
    DWORD* at = std::lower_bound(enabledLights_.data(), end, index);
    std::copy(at + 1, end, at);
    --enabledCount_;
  }
  slot.enabled = on;
  dirty_ |= DirtyLights;
  return D3D_OK;
}

HRESULT GlRenderer::GetLightEnable(DWORD index, BOOL* enable) {
  // Asking about a light that was neither set nor enabled is an error, not FALSE.
  if (enable == nullptr || index >= MaxLightIndex || !lights_[index].set) return D3DERR_INVALIDCALL;
  *enable = lights_[index].enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT GlRenderer::SetMaterial(const D3DMATERIAL9* material) {
  if (material == nullptr) return D3DERR_INVALIDCALL;
  if (SameBytes(&material_, material, sizeof *material)) return D3D_OK;
  material_ = *material;
  // The shader sees the material through one uniform array, so any changed field sends all of it.
  dirty_ |= DirtyMaterial;
  return D3D_OK;
}

HRESULT GlRenderer::GetMaterial(D3DMATERIAL9* material) {
  if (material == nullptr) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

// ---- Texture, vertex format, streams ---------------------------------------------------------------------

HRESULT GlRenderer::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage != 0) return D3DERR_INVALIDCALL;
  if (texture == static_cast<IDirect3DBaseTexture9*>(texture_)) return D3D_OK;  // the common case, no cast
  GlTexture* ours = nullptr;
  if (texture != nullptr) {
    // The cast finds out whether the texture is one of this renderer's class; a foreign
    // implementation, or one without a GL name, is refused and the old texture stays bound.
    ours = dynamic_cast<GlTexture*>(texture);
    if (ours == nullptr || ours->Name() == 0) return D3DERR_INVALIDCALL;
  }
  if (ours == texture_) return D3D_OK;
  // The renderer holds a reference while the texture is bound, so the application may release its
  // own at once.
  if (ours != nullptr) ours->AddRef();
  SafeRelease(texture_);
  texture_ = ours;
  dirty_ |= DirtyTexture;
  return D3D_OK;
}

HRESULT GlRenderer::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (stage != 0 || texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = texture_;
  // The caller receives a reference of its own and must release it; an unbound stage gives null
  // with success.
  if (texture_ != nullptr) texture_->AddRef();
  return D3D_OK;
}

HRESULT GlRenderer::SetFVF(DWORD fvf) {
  if (fvf == fvf_) return D3D_OK;
  // Untransformed positions only, with at most eight texture coordinate sets.
  if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ) return D3DERR_INVALIDCALL;
  // The count field can hold up to 15, but the format bits have room for eight sets, two bits each
  // from bit 16.
  DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8) return D3DERR_INVALIDCALL;
  VertexLayout layout;
  // Walks the elements in the fixed order Direct3D lays them out, starting after the 12-byte
  // position. Position, normal, diffuse and one 2D coordinate set give offsets 0, 12, 24, 28 and a
  // size of 36.
  UINT offset = 12;
  if (fvf & D3DFVF_NORMAL) {
    layout.normal = static_cast<int>(offset);
    offset += 12;
  }
  // The point size is not used but still takes 4 bytes, which must be counted or later offsets
  // would be wrong.
  if (fvf & D3DFVF_PSIZE) offset += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    layout.diffuse = static_cast<int>(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    layout.specular = static_cast<int>(offset);
    offset += 4;
  }
  for (DWORD i = 0; i < texCount; ++i) {
    // Translates the two-bit code into a number of floats. Code 0 means 2, so a format that leaves
    // these bits clear gets ordinary 2D coordinates.
    static constexpr int Floats[4] = {2, 3, 4, 1};
    int floats = Floats[(fvf >> (16 + 2 * i)) & 3];
    // Only the first set is drawn with, and the shader takes two components of it; the full width
    // still counts towards the offset.
    if (i == 0) {
      layout.texCoord = static_cast<int>(offset);
      layout.texCoordSize = std::min(floats, 2);
    }
    offset += static_cast<UINT>(floats) * 4;
  }
  // Serves as the stride when SetStreamSource was given 0, and as the least stride a draw accepts.
  layout.size = offset;
  fvf_ = fvf;
  layout_ = layout;
  // The switches depend on it too, since vertexColors tells the shader whether the vertex has
  // colours of its own.
  dirty_ |= DirtyVertexInput | DirtySwitches;
  return D3D_OK;
}

HRESULT GlRenderer::GetFVF(DWORD* fvf) {
  if (fvf == nullptr) return D3DERR_INVALIDCALL;
  *fvf = fvf_;
  return D3D_OK;
}

HRESULT GlRenderer::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                    UINT stride) {
  // All elements come from stream 0, so no other stream can be set.
  if (streamNumber != 0) return D3DERR_INVALIDCALL;
  // Compares pointers before any cast, which keeps the repeated call cheap.
  if (streamData == static_cast<IDirect3DVertexBuffer9*>(stream_) && offsetInBytes == streamOffset_ &&
      stride == streamStride_) {
    return D3D_OK;
  }
  GlVertexBuffer* ours = nullptr;
  if (streamData != nullptr) {
    ours = dynamic_cast<GlVertexBuffer*>(streamData);
    if (ours == nullptr || ours->Name() == 0) return D3DERR_INVALIDCALL;
  }
  if (ours == stream_ && offsetInBytes == streamOffset_ && stride == streamStride_) return D3D_OK;
  // Moving the offset or stride within the same buffer leaves the reference count alone.
  if (ours != stream_) {
    if (ours != nullptr) ours->AddRef();
    SafeRelease(stream_);
    stream_ = ours;
  }
  // Only stored here; DrawIndexedPrimitive checks both against the buffer and the vertex size.
  streamOffset_ = offsetInBytes;
  streamStride_ = stride;
  dirty_ |= DirtyVertexInput;
  return D3D_OK;
}

HRESULT GlRenderer::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                                    UINT* stride) {
  if (streamNumber != 0 || streamData == nullptr || offsetInBytes == nullptr || stride == nullptr) {
    return D3DERR_INVALIDCALL;
  }
  *streamData = stream_;
  // Adds a reference for the caller, who must release it.
  if (stream_ != nullptr) stream_->AddRef();
  *offsetInBytes = streamOffset_;
  *stride = streamStride_;
  return D3D_OK;
}

HRESULT GlRenderer::SetIndices(IDirect3DIndexBuffer9* indexData) {
  if (indexData == static_cast<IDirect3DIndexBuffer9*>(indices_)) return D3D_OK;
  GlIndexBuffer* ours = nullptr;
  if (indexData != nullptr) {
    // Follows SetTexture's rules: null unbinds, a foreign or nameless buffer is refused, and the
    // bound one is kept alive by a reference.
    ours = dynamic_cast<GlIndexBuffer*>(indexData);
    if (ours == nullptr || ours->Name() == 0) return D3DERR_INVALIDCALL;
  }
  if (ours == indices_) return D3D_OK;
  if (ours != nullptr) ours->AddRef();
  SafeRelease(indices_);
  indices_ = ours;
  dirty_ |= DirtyIndices;
  return D3D_OK;
}

HRESULT GlRenderer::GetIndices(IDirect3DIndexBuffer9** indexData) {
  if (indexData == nullptr) return D3DERR_INVALIDCALL;
  *indexData = indices_;
  // As with the other getters, the reference belongs to the caller.
  if (indices_ != nullptr) indices_->AddRef();
  return D3D_OK;
}

// ---- Drawing ---------------------------------------------------------------------------------------------

HRESULT GlRenderer::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) {
  UINT indexCount = IndexCount(type, primitiveCount);
  if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
  // An empty draw succeeds even when no buffers are bound, and sends nothing to GL.
  if (primitiveCount == 0) return D3D_OK;
  if (stream_ == nullptr || indices_ == nullptr || fvf_ == 0 || stream_->Name() == 0 || indices_->Name() == 0) {
    return D3DERR_INVALIDCALL;
  }
  // Keeps the index count from wrapping: the largest accepted count times 3 is 0xBFFFFFFD, which
  // still fits in 32 bits. The count computed above is not used before this test.
  if (primitiveCount > 0x3fffffffu) return D3DERR_INVALIDCALL;
  // The index range must lie inside the index buffer and the declared vertex range inside the stream.
  UINT indexSize = indices_->IndexSize();
  // Widened to 64 bits, so neither the sum nor the product with the index size can wrap past the
  // length test.
  std::uint64_t indexEnd = static_cast<std::uint64_t>(startIndex) + indexCount;
  if (indexEnd * indexSize > indices_->Length()) return D3DERR_INVALIDCALL;
  UINT stride = streamStride_ != 0 ? streamStride_ : layout_.size;
  if (stride < layout_.size || streamOffset_ > stream_->Length()) return D3DERR_INVALIDCALL;
  // Counts the whole vertices, where the last need not be padded to a full stride. With 88 bytes,
  // stride 32 and vertex size 24 this is (88 + 8) / 32 = 3, while 88 / 32 would give only 2.
  std::uint64_t available = (stream_->Length() - streamOffset_ + (stride - layout_.size)) / stride;
  // A negative base is allowed as long as the sum is not: base -4 with a minimum index of 4 starts
  // at vertex 0.
  std::int64_t first = static_cast<std::int64_t>(baseVertexIndex) + minVertexIndex;
  if (first < 0 || static_cast<std::uint64_t>(first) + numVertices > available) return D3DERR_INVALIDCALL;
  // GL would read vertices the indices name, declared range or not: when the buffer's index bound does
  // not prove them inside the stream, look at the indices of this draw.
  if (baseVertexIndex < 0 ||
      static_cast<std::uint64_t>(baseVertexIndex) + indices_->MaxIndexBound() >= available) {
    // Reads this draw's indices only when the cheap bound fails. With 100 vertices and a bound of
    // 120 the draw may still be fine, if its own largest index is 99 or less.
    UINT smallest = 0, largest = 0;
    indices_->IndexRange(startIndex, indexCount, &smallest, &largest);
    std::int64_t low = static_cast<std::int64_t>(baseVertexIndex) + smallest;
    std::int64_t high = static_cast<std::int64_t>(baseVertexIndex) + largest;
    if (low < 0 || high >= static_cast<std::int64_t>(available)) return D3DERR_INVALIDCALL;
  }
  // Checked after validation, so a bad call is reported even when there is no target.
  if (target_.width == 0) return D3D_OK;

  FlushState();
  // The pointer argument is a byte offset into the bound index buffer: start index 6 with 2-byte
  // indices becomes 12. GL adds the base vertex to each index itself.
  LOD_GL(glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(indexCount),
                                  indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * indexSize),
                                  baseVertexIndex));
  return D3D_OK;
}

void GlRenderer::FlushState() {
  // The framebuffer has no dirty bit, so it is checked on each draw, even when nothing else has
  // changed.
  BindFramebuffer(target_.framebuffer);
  if (dirty_ == 0) return;
  // Takes a copy and clears the member before flushing, so a bit raised during a flush would stay
  // for the next draw.
  std::uint32_t dirty = dirty_;
  dirty_ = 0;
  if (dirty & DirtyRaster) FlushRaster();
  if (dirty & DirtyViewport) FlushViewport();
  if (dirty & DirtyWorldView) FlushWorldView();
  if (dirty & DirtyProjection) FlushProjection();
  if (dirty & DirtyLights) FlushLights();
  if (dirty & DirtyMaterial) FlushMaterial();
  if (dirty & DirtySwitches) FlushSwitches();
  if (dirty & DirtySampler) FlushSampler();
  if (dirty & DirtyTexture) FlushTexture();
  if (dirty & DirtyVertexInput) FlushVertexInput();
  if (dirty & DirtyIndices) FlushIndices();
}

void GlRenderer::FlushRaster() {
  // The target has a say as well, so a depth test requested without a depth buffer stays off in
  // GL.
  bool depth = RenderState(D3DRS_ZENABLE) != D3DZB_FALSE && target_.hasDepth;
  if (gl_.depthTest.Update(depth)) LOD_GL(depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST));
  // Also undoes the open mask that a depth clear leaves behind, which is why Clear raises
  // DirtyRaster.
  SetDepthMask(RenderState(D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
  GLenum func = CompareFunction(RenderState(D3DRS_ZFUNC));
  if (gl_.depthFunc.Update(func)) LOD_GL(glDepthFunc(func));
  // An offscreen target's rows run top-down, which mirrors the screen, so Direct3D's clockwise front
  // faces are GL's counter-clockwise ones (SetOrientation sets glFrontFace for both targets). Either
  // way CCW culling removes GL's back faces.
  DWORD cullMode = RenderState(D3DRS_CULLMODE);
  bool cull = cullMode != D3DCULL_NONE;
  if (gl_.cull.Update(cull)) LOD_GL(cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE));
  // The face is left alone while culling is off, since GL does not look at it then.
  if (cull) {
    GLenum face = cullMode == D3DCULL_CCW ? GL_BACK : GL_FRONT;
    if (gl_.cullFace.Update(face)) LOD_GL(glCullFace(face));
  }
  static constexpr GLenum Modes[] = {GL_POINT, GL_LINE, GL_FILL};
  // The fill modes start at 1, so POINT picks index 0 and SOLID index 2; the setter has already
  // checked the range.
  GLenum mode = Modes[RenderState(D3DRS_FILLMODE) - D3DFILL_POINT];
  if (gl_.polygonMode.Update(mode)) LOD_GL(glPolygonMode(GL_FRONT_AND_BACK, mode));
  bool dither = RenderState(D3DRS_DITHERENABLE) != FALSE;
  if (gl_.dither.Update(dither)) LOD_GL(dither ? glEnable(GL_DITHER) : glDisable(GL_DITHER));
}

void GlRenderer::FlushViewport() {
  std::array<GLint, 4> box = {static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                              static_cast<GLint>(viewport_.Width), static_cast<GLint>(viewport_.Height)};
  // The viewport is converted like the scissor, so both describe the same part of the window.
  const std::array<GLint, 4> glBox = GlBox(box);
  if (gl_.viewport.Update(glBox)) LOD_GL(glViewport(glBox[0], glBox[1], glBox[2], glBox[3]));
  // Direct3D clips drawing to the viewport, lines and points included.
  if (gl_.scissorTest.Update(true)) LOD_GL(glEnable(GL_SCISSOR_TEST));
  // Takes the unconverted box, because SetScissor does the conversion itself; passing glBox would
  // turn it over twice.
  SetScissor(box);
  std::array<float, 2> range = {viewport_.MinZ, viewport_.MaxZ};
  if (gl_.depthRange.Update(range)) LOD_GL(glDepthRange(range[0], range[1]));
}

void GlRenderer::FlushWorldView() {
  const FixedFunctionUniforms& u = program_->Uniforms();
  // The product goes out as one matrix because the shader lights in view space and has no use for
  // world space.
  D3DMATRIX worldView = Multiply(world_, view_);
  float normal[9];
  NormalMatrix(worldView, normal);
  // Transposed on upload: the shader multiplies row vectors from the left, as Direct3D does.
  LOD_GL(glUniformMatrix4fv(u.worldView, 1, GL_TRUE, &worldView._11));
  LOD_GL(glUniformMatrix3fv(u.normalMatrix, 1, GL_TRUE, normal));
}

void GlRenderer::FlushProjection() {
  // An offscreen target, or a window with clip control, takes the matrix just as the application
  // set it.
  if (!TargetIsWindow() || hasClipControl_) {
    LOD_GL(glUniformMatrix4fv(program_->Uniforms().projection, 1, GL_TRUE, &projection_._11));
    return;
  }
  // The shader turns clip y over for top-down targets; the window's rows are bottom-up already, so the
  // y column is negated here to cancel that (see SetOrientation).
  D3DMATRIX upright = projection_;
  // The second column yields clip y for a row vector, so negating it turns y over and leaves x, z
  // and w as they were.
  upright._12 = -upright._12;
  upright._22 = -upright._22;
  upright._32 = -upright._32;
  upright._42 = -upright._42;
  LOD_GL(glUniformMatrix4fv(program_->Uniforms().projection, 1, GL_TRUE, &upright._11));
}

void GlRenderer::FlushLights() {
  const FixedFunctionUniforms& u = program_->Uniforms();
  // Lights are packed into the first count places whatever their Direct3D index: with lights 2 and
  // 9 enabled, they fill places 0 and 1.
  GLint types[MaxLights];
  float diffuse[MaxLights][4], specular[MaxLights][4], ambient[MaxLights][4];
  float position[MaxLights][3], direction[MaxLights][3];
  float range[MaxLights], falloff[MaxLights], attenuation[MaxLights][3], cone[MaxLights][2];
  const int count = static_cast<int>(enabledCount_);
  for (int i = 0; i < count; ++i) {
    const D3DLIGHT9& light = lights_[enabledLights_[i]].light;
    const D3DMATRIX& v = view_;
    // Direct3D's numbers go through unchanged: the shader tests for 2 as a spotlight and 3 as
    // directional.
    types[i] = static_cast<GLint>(light.Type);
    std::memcpy(diffuse[i], &light.Diffuse, sizeof diffuse[i]);
    std::memcpy(specular[i], &light.Specular, sizeof specular[i]);
    std::memcpy(ambient[i], &light.Ambient, sizeof ambient[i]);
    const D3DVECTOR& p = light.Position;
    // A point as a row vector times the view matrix, so the fourth row adds the translation. The
    // shader compares it with view-space vertex positions.
    position[i][0] = p.x * v._11 + p.y * v._21 + p.z * v._31 + v._41;
    position[i][1] = p.x * v._12 + p.y * v._22 + p.z * v._32 + v._42;
    position[i][2] = p.x * v._13 + p.y * v._23 + p.z * v._33 + v._43;
    const D3DVECTOR& d = light.Direction;
    // A direction takes the same product without the translation.
    float dx = d.x * v._11 + d.y * v._21 + d.z * v._31;
    float dy = d.x * v._12 + d.y * v._22 + d.z * v._32;
    float dz = d.x * v._13 + d.y * v._23 + d.z * v._33;
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The shader compares dot products with cosines, which needs unit length. A zero direction is
    // left at zero instead of being divided by 0.
    if (length > 0.0f) {
      dx /= length;
      dy /= length;
      dz /= length;
    }
    direction[i][0] = dx;
    direction[i][1] = dy;
    direction[i][2] = dz;
    range[i] = light.Range;
    falloff[i] = light.Falloff;
    attenuation[i][0] = light.Attenuation0;
    attenuation[i][1] = light.Attenuation1;
    attenuation[i][2] = light.Attenuation2;
    // Theta and Phi are full cone angles, so half of each is measured from the axis: a Phi of 90
    // degrees gives cos 45, about 0.707. Taking the cosine here spares the shader one per vertex.
    cone[i][0] = std::cos(light.Theta * 0.5f);
    cone[i][1] = std::cos(light.Phi * 0.5f);
  }
  LOD_GL(glUniform1i(u.lightCount, count));
  // With a count of 0 the shader's loop does not run, so old array contents do no harm.
  if (count == 0) return;
  LOD_GL(glUniform1iv(u.lightType, count, types));
  LOD_GL(glUniform4fv(u.lightDiffuse, count, &diffuse[0][0]));
  LOD_GL(glUniform4fv(u.lightSpecular, count, &specular[0][0]));
  LOD_GL(glUniform4fv(u.lightAmbient, count, &ambient[0][0]));
  LOD_GL(glUniform3fv(u.lightPosition, count, &position[0][0]));
  LOD_GL(glUniform3fv(u.lightDirection, count, &direction[0][0]));
  LOD_GL(glUniform1fv(u.lightRange, count, range));
  LOD_GL(glUniform1fv(u.lightFalloff, count, falloff));
  LOD_GL(glUniform3fv(u.lightAttenuation, count, &attenuation[0][0]));
  LOD_GL(glUniform2fv(u.lightCone, count, &cone[0][0]));
}

void GlRenderer::FlushMaterial() {
  // D3DMATERIAL9 is four colours and the power, laid out as the shader's vec4[5] wants them.
  float values[20] = {};
  static_assert(sizeof(D3DMATERIAL9) == 17 * sizeof(float));
  // The 17 floats fill four vec4 and the x of the fifth, where the shader reads the power; the
  // last three stay zero.
  std::memcpy(values, &material_, sizeof material_);
  LOD_GL(glUniform4fv(program_->Uniforms().material, 5, values));
}

void GlRenderer::FlushSwitches() {
  const FixedFunctionUniforms& u = program_->Uniforms();
  // Sends a bool uniform only if it differs from its shadow, so one changed switch does not send
  // the rest.
  auto flag = [](Shadow<int>& shadow, GLint location, bool value) {
    if (shadow.Update(value ? 1 : 0)) LOD_GL(glUniform1i(location, value ? 1 : 0));
  };
  flag(uniforms_.lighting, u.lighting, RenderState(D3DRS_LIGHTING) != FALSE);
  flag(uniforms_.specularEnable, u.specularEnable, RenderState(D3DRS_SPECULARENABLE) != FALSE);
  flag(uniforms_.localViewer, u.localViewer, RenderState(D3DRS_LOCALVIEWER) != FALSE);
  flag(uniforms_.normalize, u.normalize, RenderState(D3DRS_NORMALIZENORMALS) != FALSE);
  // Gouraud and Phong share the interpolated path; only FLAT picks the unblended colours.
  flag(uniforms_.flatShade, u.flatShade, RenderState(D3DRS_SHADEMODE) == D3DSHADE_FLAT);
  // Vertex colours stand in for material colours only while COLORVERTEX is on.
  bool colorVertex = RenderState(D3DRS_COLORVERTEX) != FALSE;
  // Source 0 names the material, so these zeros are what remains when COLORVERTEX is off.
  std::array<int, 4> sources = {0, 0, 0, 0};
  if (colorVertex) {
    // The order must match the shader's Source calls: diffuse, ambient, specular, emissive.
    // Direct3D's values 0, 1 and 2 are the numbers the shader tests, so they need no translation.
    sources = {static_cast<int>(RenderState(D3DRS_DIFFUSEMATERIALSOURCE)),
               static_cast<int>(RenderState(D3DRS_AMBIENTMATERIALSOURCE)),
               static_cast<int>(RenderState(D3DRS_SPECULARMATERIALSOURCE)),
               static_cast<int>(RenderState(D3DRS_EMISSIVEMATERIALSOURCE))};
  }
  if (uniforms_.colorSources.Update(sources)) LOD_GL(glUniform4iv(u.colorSources, 1, sources.data()));
  // An offset below 0 means the vertex lacks that colour; the shader then falls back to the
  // material, or to white diffuse without lighting.
  std::array<int, 2> colors = {layout_.diffuse >= 0 ? 1 : 0, layout_.specular >= 0 ? 1 : 0};
  if (uniforms_.vertexColors.Update(colors)) LOD_GL(glUniform2iv(u.vertexColors, 1, colors.data()));
  std::array<float, 4> ambient = ColorOf(RenderState(D3DRS_AMBIENT));
  if (uniforms_.globalAmbient.Update(ambient)) LOD_GL(glUniform4fv(u.globalAmbient, 1, ambient.data()));
}

void GlRenderer::FlushSampler() {
  DWORD minFilter = SamplerState(D3DSAMP_MINFILTER);
  DWORD magFilter = SamplerState(D3DSAMP_MAGFILTER);
  DWORD mipFilter = SamplerState(D3DSAMP_MIPFILTER);
  // Anisotropic ranks above linear in Direct3D's numbering and counts as linear here; NONE and
  // POINT both give nearest.
  bool linearMin = minFilter >= D3DTEXF_LINEAR;
  // GL packs the filter within a level and the one between levels into a single value, so the two
  // Direct3D states are combined: LINEAR with mip POINT gives GL_LINEAR_MIPMAP_NEAREST. Without a
  // mip filter only the base level is sampled.
  GLint min = mipFilter == D3DTEXF_NONE    ? (linearMin ? GL_LINEAR : GL_NEAREST)
              : mipFilter == D3DTEXF_POINT ? (linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                           : (linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
  GLint mag = magFilter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  if (gl_.minFilter.Update(min)) LOD_GL(glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, min));
  if (gl_.magFilter.Update(mag)) LOD_GL(glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, mag));
  // The mirror-once mode became core in GL 4.4; AddressMode substitutes clamping below that.
  bool mirrorClamp = epoxy_gl_version() >= 44;
  GLint wrapS = AddressMode(SamplerState(D3DSAMP_ADDRESSU), mirrorClamp);
  GLint wrapT = AddressMode(SamplerState(D3DSAMP_ADDRESSV), mirrorClamp);
  if (gl_.wrapS.Update(wrapS)) LOD_GL(glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, wrapS));
  if (gl_.wrapT.Update(wrapT)) LOD_GL(glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, wrapT));
  std::array<float, 4> border = ColorOf(SamplerState(D3DSAMP_BORDERCOLOR));
  if (gl_.borderColor.Update(border)) LOD_GL(glSamplerParameterfv(sampler_, GL_TEXTURE_BORDER_COLOR, border.data()));
  float bias = FloatBits(SamplerState(D3DSAMP_MIPMAPLODBIAS));
  // Any bit pattern is accepted by SetSamplerState, including infinities and NaN, so those are
  // replaced with no bias.
  if (!std::isfinite(bias)) bias = 0.0f;
  if (gl_.lodBias.Update(bias)) LOD_GL(glSamplerParameterf(sampler_, GL_TEXTURE_LOD_BIAS, bias));
  // MAXMIPLEVEL names the largest level used: GL's smallest level of detail.
  float minLod = static_cast<float>(std::min<DWORD>(SamplerState(D3DSAMP_MAXMIPLEVEL), 1000));
  // The cap of 1000 equals GL's default maximum level of detail, so the minimum does not pass it
  // however large the state is.
  if (gl_.minLod.Update(minLod)) LOD_GL(glSamplerParameterf(sampler_, GL_TEXTURE_MIN_LOD, minLod));
  if (hasAnisotropy_) {
    // Anisotropy applies while either filter asks for it, limited to what the device offers.
    float anisotropy = 1.0f;
    if (minFilter == D3DTEXF_ANISOTROPIC || magFilter == D3DTEXF_ANISOTROPIC) {
      // A request for 16 on a device that offers 8 gives 8, and a request for 0 gives 1.
      anisotropy = std::clamp(static_cast<float>(SamplerState(D3DSAMP_MAXANISOTROPY)), 1.0f, maxAnisotropy_);
    }
    if (gl_.anisotropy.Update(anisotropy)) {
      LOD_GL(glSamplerParameterf(sampler_, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy));
    }
  }
}

void GlRenderer::FlushTexture() {
  // An unbound stage samples opaque white, so the lit colour passes unchanged.
  GLuint name = texture_ != nullptr ? texture_->Name() : whiteTexture_;
  // A bound texture can be without a GL name, in which case it draws as if the stage were empty.
  if (name == 0) name = whiteTexture_;
  if (gl_.texture.Update(name)) LOD_GL(glBindTexture(GL_TEXTURE_2D, name));
}

void GlRenderer::FlushVertexInput() {
  UINT stride = streamStride_ != 0 ? streamStride_ : layout_.size;
  GLuint buffer = stream_ != nullptr ? stream_->Name() : 0;
  // glVertexAttribPointer records the buffer bound at the time of the call, so this bind must come
  // before the pointers below.
  if (gl_.arrayBuffer.Update(buffer)) LOD_GL(glBindBuffer(GL_ARRAY_BUFFER, buffer));
  // In the order of the attribute locations: position, normal, diffuse, specular, texture
  // coordinate.
  std::array<bool, 5> enabled = {buffer != 0, buffer != 0 && layout_.normal >= 0,
                                 buffer != 0 && layout_.diffuse >= 0, buffer != 0 && layout_.specular >= 0,
                                 buffer != 0 && layout_.texCoord >= 0};
  // Read before Update overwrites the shadow, so the loop can compare old and new. When the old
  // state is unknown, every array is set explicitly.
  std::array<bool, 5> before = gl_.attributeArrays.known ? gl_.attributeArrays.value
                                                         : std::array<bool, 5>{true, true, true, true, true};
  bool unknown = !gl_.attributeArrays.known;
  if (gl_.attributeArrays.Update(enabled)) {
    for (GLuint i = 0; i < 5; ++i) {
      if (!unknown && before[i] == enabled[i]) continue;
      LOD_GL(enabled[i] ? glEnableVertexAttribArray(i) : glDisableVertexAttribArray(i));
      // Elements the vertex lacks read as Direct3D's defaults.
      if (!enabled[i] && i == AttributeNormal) LOD_GL(glVertexAttrib3f(i, 0.0f, 0.0f, 0.0f));
      if (!enabled[i] && (i == AttributeDiffuse)) LOD_GL(glVertexAttrib4f(i, 1.0f, 1.0f, 1.0f, 1.0f));
      if (!enabled[i] && (i == AttributeSpecular)) LOD_GL(glVertexAttrib4f(i, 0.0f, 0.0f, 0.0f, 0.0f));
      if (!enabled[i] && i == AttributeTexCoord) LOD_GL(glVertexAttrib2f(i, 0.0f, 0.0f));
    }
  }
  // No pointers can be set without a buffer; a draw in this state is refused beforehand.
  if (buffer == 0) return;
  auto at = [this](int offset) {
    // With a buffer bound, GL takes the pointer as a byte offset from its start, so the stream
    // offset is added to the element's.
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(streamOffset_) + static_cast<unsigned>(offset));
  };
  GLsizei s = static_cast<GLsizei>(stride);
  // The pointers have no shadow and are sent whenever this group is dirty, because buffer, offset,
  // stride and layout all enter into them.
  LOD_GL(glVertexAttribPointer(AttributePosition, 3, GL_FLOAT, GL_FALSE, s, at(0)));
  if (layout_.normal >= 0) LOD_GL(glVertexAttribPointer(AttributeNormal, 3, GL_FLOAT, GL_FALSE, s, at(layout_.normal)));
  // D3DCOLOR is B, G, R, A in memory.
  if (layout_.diffuse >= 0) {
    LOD_GL(glVertexAttribPointer(AttributeDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, at(layout_.diffuse)));
  }
  if (layout_.specular >= 0) {
    LOD_GL(glVertexAttribPointer(AttributeSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, at(layout_.specular)));
  }
  if (layout_.texCoord >= 0) {
    LOD_GL(glVertexAttribPointer(AttributeTexCoord, layout_.texCoordSize, GL_FLOAT, GL_FALSE, s,
                                 at(layout_.texCoord)));
  }
}

void GlRenderer::FlushIndices() {
  // This binding is stored in the vertex array object, so it relies on the renderer's own being
  // bound.
  GLuint buffer = indices_ != nullptr ? indices_->Name() : 0;
  if (gl_.elementBuffer.Update(buffer)) LOD_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer));
}

// ---- Read-back -------------------------------------------------------------------------------------------

bool GlRenderer::ReadTarget(std::uint8_t* rgba, std::size_t size) const {
  // Refuses a buffer that is too small before GL writes to it; a larger one is fine, and its tail
  // is left untouched.
  if (target_.width == 0 || target_.height == 0 || rgba == nullptr ||
      size < static_cast<std::size_t>(target_.width) * target_.height * 4) {
    return false;
  }
  GLint width = static_cast<GLint>(target_.width), height = static_cast<GLint>(target_.height);
  GLuint resolved = 0, color = 0;
  // Works past the gl_ shadows, so whatever is changed here has to be put back by hand before
  // returning.
  LOD_GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer));
  if (target_.multisampled) {
    // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved into
    // a temporary single-sampled one.
    LOD_GL(glGenFramebuffers(1, &resolved));
    LOD_GL(glGenRenderbuffers(1, &color));
    LOD_GL(glBindRenderbuffer(GL_RENDERBUFFER, color));
    LOD_GL(glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height));
    LOD_GL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved));
    LOD_GL(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color));
    // The scissor (the viewport, for draws) would cut the resolve short.
    GLboolean scissor = LOD_GL(glIsEnabled(GL_SCISSOR_TEST));
    if (scissor) LOD_GL(glDisable(GL_SCISSOR_TEST));
    LOD_GL(glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST));
    if (scissor) LOD_GL(glEnable(GL_SCISSOR_TEST));
    LOD_GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved));
  }
  LOD_GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
  if (TargetIsWindow()) LOD_GL(glReadBuffer(GL_BACK));
  LOD_GL(glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba));
  if (TargetIsWindow()) {
    // The window's rows are bottom-up: turn them over so that the top row comes first.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // Swaps rows from both ends towards the middle: of 5 rows, 0 and 4 change places, then 1 and
    // 3, and row 2 stays.
    for (GLint top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(rgba + top * stride, rgba + (top + 1) * stride, rgba + bottom * stride);
    }
  }
  if (resolved != 0) {
    LOD_GL(glDeleteFramebuffers(1, &resolved));
    LOD_GL(glDeleteRenderbuffers(1, &color));
  }
  // Leave the target bound for both reading and drawing, as the renderer expects.
  LOD_GL(glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer));
  return true;
}
