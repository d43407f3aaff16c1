// Direct3D 9's fixed-function drawing carried onto OpenGL 3.3 core: resources, the drawing state with
// Direct3D's defaults, and indexed draws lit per vertex by Direct3D's lighting equations.
//
// Conventions kept from Direct3D: row vectors times row-major matrices (uploaded unchanged and multiplied
// from the left in the shader), left-handed space, clip z in [0, 1] and viewport y downwards. Row 0 of
// an offscreen target framebuffer is the TOP row of the image, so viewports, clear rectangles and
// read-back rows use Direct3D's pixel coordinates unchanged; whoever shows the target in a window flips
// it once. The window's own framebuffer (framebuffer 0) can be the target too, so that nothing has to be
// copied at Present: there the image is the bottom width x height of the window, GL's rows bottom-up,
// and every y (viewport, scissor, clear rectangles, read-back) is turned over onto that region.
// Front faces are clockwise on screen; D3DCULL_CCW removes exactly what Direct3D removes. Pixel centres
// are GL's (x + 0.5, y + 0.5): Direct3D 9's half-pixel offset is not reproduced, so an image may sit
// half a pixel from where Direct3D 9 would put it.
//
// Every Set* keeps the Direct3D value and returns at once when it does not change; the GL state follows
// lazily at the next draw or clear, and only the parts that changed are sent. A draw of zero primitives
// makes no GL call.
//
// What is carried out is what is accepted: render states, sampler states and transforms outside the
// ones this renderer does, stages, samplers and streams other than 0, pre-transformed positions and
// values outside a state's range fail with D3DERR_INVALIDCALL rather than being kept and ignored. Draws
// whose index or vertex range would reach outside the bound buffers fail the same way.
//
// Single-threaded. Every renderer call needs the owner's GL context current (the device sees to it);
// resources switch to it by themselves when locked and unlocked while another context is current.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/gl/render/gl_call_count.h"

class GlResource;
class GlTexture;
class GlVertexBuffer;
class GlIndexBuffer;
class FixedFunctionProgram;

class GlRenderer {
 public:
  static constexpr DWORD MaxLights = 8;  // the device reports this as MaxActiveLights
  // Lights that may be set; Direct3D allows any index, we keep a bounded table.
  static constexpr DWORD MaxLightIndex = 4096;

  // Made and destroyed with the device's GL context current. owner is the device that the renderer's
  // resources return from GetDevice (not referenced: the device owns the renderer). It may be null in
  // tests; GetDevice then fails with D3DERR_INVALIDCALL. Resources that outlive the renderer keep their
  // CPU copy, lose their GL objects and fail GetDevice.
  GlRenderer(IDirect3DDevice9* owner, const D3DCAPS9& caps);
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Where drawing and clearing go: the device's back-buffer framebuffer and its size. Called after the
  // back buffer is made or remade. Whether it has depth and stencil is read from the framebuffer.
  // framebuffer 0 with a size: the bottom-left width x height of the current window's framebuffer.
  // framebuffer 0 with size 0: no target (drawing and clearing do nothing).
  void SetTarget(GLuint framebuffer, UINT width, UINT height);
  // Direct3D 9's default state again (device creation and Reset); the viewport covers the target.
  // ZENABLE starts TRUE when the target has a depth buffer, as with an automatic depth-stencil.
  void ResetToDefaults();
  // The device made GL calls of its own (resolve, overlay, swap): rebind what the renderer relies on.
  void RestoreGlState();

  // Same signatures and results as the IDirect3DDevice9 methods of the same names.
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** vertexBuffer, void* sharedHandle);
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** indexBuffer, void* sharedHandle);
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void* sharedHandle);

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
  HRESULT SetViewport(const D3DVIEWPORT9* viewport);
  HRESULT GetViewport(D3DVIEWPORT9* viewport);
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light);
  HRESULT GetLight(DWORD index, D3DLIGHT9* light);
  HRESULT LightEnable(DWORD index, BOOL enable);
  HRESULT GetLightEnable(DWORD index, BOOL* enable);
  HRESULT SetMaterial(const D3DMATERIAL9* material);
  HRESULT GetMaterial(D3DMATERIAL9* material);
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture);
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture);
  HRESULT SetFVF(DWORD fvf);
  HRESULT GetFVF(DWORD* fvf);
  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                          UINT stride);
  HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                          UINT* stride);
  HRESULT SetIndices(IDirect3DIndexBuffer9* indexData);
  HRESULT GetIndices(IDirect3DIndexBuffer9** indexData);
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                               UINT numVertices, UINT startIndex, UINT primitiveCount);

  // The target's pixels as RGBA8, top row first (width * height * 4 bytes). Multisampled targets are
  // resolved first. Returns false when there is no target.
  bool ReadTarget(std::uint8_t* rgba, std::size_t size) const;

  GLuint TargetFramebuffer() const { return target_.framebuffer; }
  UINT TargetWidth() const { return target_.width; }
  UINT TargetHeight() const { return target_.height; }
  const D3DCAPS9& Caps() const { return caps_; }
  IDirect3DDevice9* Owner() const { return owner_; }

  // Resources register themselves so the renderer can orphan them when it goes first.
  void Attach(GlResource* resource);
  void Detach(GlResource* resource);
  // A resource bound a texture on unit 0 for an upload, or deleted one (name 0: whatever was bound).
  void TextureGone(GLuint name);
  // Makes the renderer's GL context current if another one is (resources are locked and unlocked
  // without going through the device, perhaps while another device's context is current).
  void MakeCurrent() const;
  // The renderer's context current for a scope; whatever was current before comes back after it.
  class CurrentScope {
   public:
    explicit CurrentScope(const GlRenderer* renderer);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

   private:
    void* window_ = nullptr;
    void* context_ = nullptr;
    bool switched_ = false;
  };

 private:
  struct Target {
    GLuint framebuffer = 0;
    UINT width = 0;
    UINT height = 0;
    bool hasDepth = false;
    bool hasStencil = false;
    bool multisampled = false;
  };
  struct LightSlot {
    D3DLIGHT9 light{};
    bool set = false;
    bool enabled = false;
  };
  // A GL value as last sent; unknown after the device made GL calls of its own.
  template <class T>
  struct Shadow {
    T value{};
    bool known = false;
    bool Update(const T& next) {
      if (known && value == next) return false;
      value = next;
      known = true;
      return true;
    }
  };
  struct GlShadows {
    Shadow<GLuint> framebuffer, program, vertexArray, sampler, texture, arrayBuffer, elementBuffer;
    Shadow<bool> depthTest, cull, dither, scissorTest;
    Shadow<GLboolean> depthMask;
    Shadow<GLenum> depthFunc, cullFace, polygonMode;
    Shadow<std::array<GLint, 4>> viewport, scissor;
    Shadow<std::array<float, 2>> depthRange;
    Shadow<std::array<float, 4>> clearColor;
    Shadow<float> clearDepth;
    Shadow<GLint> clearStencil;
    Shadow<std::array<bool, 5>> attributeArrays;
    Shadow<GLint> minFilter, magFilter, wrapS, wrapT;
    Shadow<float> anisotropy, lodBias, minLod;
    Shadow<std::array<float, 4>> borderColor;
  };
  // Uniform values as last sent to the program (they survive the device's own GL calls).
  struct UniformShadows {
    Shadow<int> lighting, specularEnable, localViewer, normalize, flatShade;
    Shadow<std::array<int, 4>> colorSources;
    Shadow<std::array<int, 2>> vertexColors;
    Shadow<std::array<float, 4>> globalAmbient;
  };
  // Where the current FVF puts each element, in bytes from the start of a vertex (-1: absent).
  struct VertexLayout {
    int normal = -1, diffuse = -1, specular = -1, texCoord = -1;
    int texCoordSize = 2;
    UINT size = 0;
  };
  // Which groups of Direct3D state the GL state has not caught up with.
  enum Dirty : std::uint32_t {
    DirtyRaster = 1u << 0,      // depth, cull, fill, dither
    DirtyViewport = 1u << 1,    // viewport, depth range, scissor
    DirtyWorldView = 1u << 2,   // world-view and normal matrices
    DirtyProjection = 1u << 3,
    DirtyLights = 1u << 4,      // enabled lights in view space
    DirtyMaterial = 1u << 5,
    DirtySwitches = 1u << 6,    // lighting switches, colour sources, ambient, shade mode
    DirtySampler = 1u << 7,
    DirtyTexture = 1u << 8,
    DirtyVertexInput = 1u << 9,  // stream, offset, stride, FVF
    DirtyIndices = 1u << 10,
    DirtyAll = (1u << 11) - 1,
  };

  static int RenderStateSlot(D3DRENDERSTATETYPE state);
  static int SamplerStateSlot(D3DSAMPLERSTATETYPE type);
  DWORD RenderState(D3DRENDERSTATETYPE state) const;
  DWORD SamplerState(D3DSAMPLERSTATETYPE type) const;
  void FlushState();
  void FlushRaster();
  void FlushViewport();
  void FlushWorldView();
  void FlushProjection();
  void FlushLights();
  void FlushMaterial();
  void FlushSwitches();
  void FlushSampler();
  void FlushTexture();
  void FlushVertexInput();
  void FlushIndices();
  void BindFramebuffer(GLuint framebuffer);
  // box: x, y, width, height in Direct3D's y-down target pixels.
  void SetScissor(const std::array<GLint, 4>& box);
  // The same box in GL window coordinates of the target framebuffer.
  std::array<GLint, 4> GlBox(const std::array<GLint, 4>& box) const;
  // Clip origin and front faces for the kind of target.
  void SetOrientation();
  bool TargetIsWindow() const { return target_.framebuffer == 0 && target_.height > 0; }
  void SetDepthMask(GLboolean mask);

  IDirect3DDevice9* owner_;
  D3DCAPS9 caps_;
  // The SDL context current at construction and the window it was last seen current on (null when
  // the context was not made through SDL: then nothing is switched).
  void* sdlContext_ = nullptr;
  void* sdlWindow_ = nullptr;
  void NoteCurrentWindow();
  Target target_;
  bool hasClipControl_ = false;
  bool hasAnisotropy_ = false;
  float maxAnisotropy_ = 1.0f;

  // Direct3D state.
  std::array<DWORD, 24> renderStates_{};
  std::array<DWORD, 12> samplerStates_{};
  D3DMATRIX world_{}, view_{}, projection_{};
  D3DVIEWPORT9 viewport_{};
  std::unique_ptr<LightSlot[]> lights_;
  std::array<DWORD, MaxLights> enabledLights_{};  // indices of the enabled lights, ascending
  DWORD enabledCount_ = 0;
  D3DMATERIAL9 material_{};
  GlTexture* texture_ = nullptr;  // referenced
  DWORD fvf_ = 0;
  VertexLayout layout_;
  GlVertexBuffer* stream_ = nullptr;  // referenced
  UINT streamOffset_ = 0;
  UINT streamStride_ = 0;
  GlIndexBuffer* indices_ = nullptr;  // referenced
  std::uint32_t dirty_ = DirtyAll;

  // GL objects and what was last sent to them.
  std::unique_ptr<FixedFunctionProgram> program_;
  GLuint vertexArray_ = 0;
  GLuint sampler_ = 0;
  GLuint whiteTexture_ = 0;
  GlShadows gl_;
  UniformShadows uniforms_;

  GlResource* resources_ = nullptr;  // intrusive list of live resources
};
