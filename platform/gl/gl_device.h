// The GL device: an OpenGL 3.3 core context on the focus window, a back buffer of exactly the present
// parameters (GlBackBuffer), and a GlRenderer that does all drawing state, resources, draws and Clear.
// The device itself does the frame (BeginScene, EndScene, Present), Reset, the windowed/fullscreen
// switch and device loss:
//  - Present fails with D3DERR_DEVICELOST once the context reports a GPU reset, or once a fullscreen
//    device's window has lost the focus;
//  - TestCooperativeLevel then answers D3DERR_DEVICELOST until the device may be reset (focus back, the
//    reset over), then D3DERR_DEVICENOTRESET until a Reset succeeds;
//  - a Reset after a GPU reset makes a new context and renderer; resources made before it keep their CPU
//    copies but no longer draw.
// Every call makes the device's context current if it is not.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/gl/gl_back_buffer.h"

class GlDirect3D;
class GlRenderer;

class GlDevice : public RefCounted<IDirect3DDevice9> {
 public:
  // parameters are already resolved by direct3D (ResolvePresentParameters).
  static HRESULT Create(GlDirect3D* direct3D, UINT adapter, HWND window, DWORD behaviorFlags,
                        const D3DPRESENT_PARAMETERS& parameters, GlDevice** device);

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDirect3D(IDirect3D9** direct3D) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const void* dirtyRegion) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** vertexBuffer, void* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** indexBuffer, void* sharedHandle) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, void* sharedHandle) override;

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                          UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;

  // The back buffer as 0xAARRGGBB, top row first (GlReadBackBuffer).
  bool ReadBackBuffer(std::vector<D3DCOLOR>* argb, UINT* width, UINT* height);
  const D3DPRESENT_PARAMETERS& PresentParameters() const { return parameters_; }
  bool IsFullscreen() const { return fullscreen_; }
  // True while the window's own framebuffer is the back buffer (Present then copies nothing).
  bool DrawsIntoWindow() const { return drawsIntoWindow_; }
  // The behaviour flags the device was created with (vertex processing is always the shader's).
  DWORD BehaviorFlags() const { return behaviorFlags_; }
  // Treats the context as reset by the driver, as a robust context reports a GPU reset, so tests can
  // take the device through losing and rebuilding its context on drivers that never reset.
  void TreatContextAsReset() {
    loss_ = Loss::ContextReset;
    contextLost_ = true;
  }

 private:
  enum class Loss { None, FocusLost, ContextReset, NeedsReset };

  GlDevice(GlDirect3D* direct3D, UINT adapter, HWND window, DWORD behaviorFlags);
  ~GlDevice() override;

  HRESULT MakeContext();
  void DropContext();
  // Builds the back buffer, display mode and swap interval for resolved parameters.
  HRESULT Apply(const D3DPRESENT_PARAMETERS& parameters);
  void LeaveFullscreen();
  // Whether these parameters let the window's own framebuffer be the back buffer.
  bool WindowCanBeBackBuffer(const D3DPRESENT_PARAMETERS& parameters);
  // Leaves the window's framebuffer for a back buffer of its own (the window is gone).
  void DrawOffscreen();
  // Makes the context current; false when there is no renderer to forward to.
  bool Ready();
  void MakeCurrent();
  // Notices a GPU reset or, for a fullscreen device, a lost focus.
  void NoticeLoss();

  GlDirect3D* direct3D_;  // referenced
  UINT adapter_;
  HWND window_;
  DWORD behaviorFlags_;
  SDL_Window* sdlWindow_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool reportsResets_ = false;
  bool contextLost_ = false;  // the driver reset the context; Reset must make a new one
  D3DCAPS9 caps_{};
  D3DPRESENT_PARAMETERS parameters_{};
  std::unique_ptr<GlRenderer> renderer_;
  GlBackBuffer backBuffer_;
  bool drawsIntoWindow_ = false;  // the window's own framebuffer is the back buffer: Present copies nothing
  bool fullscreen_ = false;
  bool inScene_ = false;
  Loss loss_ = Loss::None;
};
