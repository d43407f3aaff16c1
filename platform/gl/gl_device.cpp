/*
 * Runs a Direct3D 9 device on one GL context, either drawing straight into the window's
 * framebuffer or into a back buffer that Present copies there. Create and Reset both end in Apply,
 * which sets the display mode, chooses the target and returns the device to its defaults. A loss
 * is recorded in loss_, moved on by TestCooperativeLevel and cleared only by a successful Apply.
 * Drawing and state calls pass through Ready, which makes the context current, and then go to the
 * renderer. A null renderer_ means that there is no context to use.
 */
#include "platform/gl/gl_device.h"

#include <epoxy/gl.h>

#include <vector>

#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_direct3d.h"
#include "platform/gl/gl_window_framebuffer.h"
#include "platform/gl/render/gl_renderer.h"
#include "platform/win/sdl_bridge.h"
#include "platform/win/win32.h"

namespace {

// The enum's value is the sample count itself, so D3DMULTISAMPLE_4_SAMPLES gives 4; NONE gives 0,
// which GlBackBuffer takes as not multisampled.
UINT SamplesOf(D3DMULTISAMPLE_TYPE type) { return type == D3DMULTISAMPLE_NONE ? 0 : static_cast<UINT>(type); }

// Each device has a back buffer of its own: of several devices on one window, only the one that claimed
// the window's framebuffer first draws into it. Devices are made and used on the main thread only.
struct WindowClaim {
  SDL_Window* window;
  const GlDevice* device;
};
// The list is shared by all devices and made at its first use. It holds plain pointers and owns
// nothing, so a device must take its claim out before it goes.
std::vector<WindowClaim>& WindowClaims() {
  static std::vector<WindowClaim> claims;
  return claims;
}

// A device's own claim does not count, so a device that already draws into the window may keep
// doing so across a Reset.
bool ClaimedByAnother(SDL_Window* window, const GlDevice* device) {
  for (const WindowClaim& claim : WindowClaims()) {
    if (claim.window == window && claim.device != device) return true;
  }
  return false;
}

// A device holds at most one claim: its old entry is removed whatever window it named, and a new
// one is added only when claimed is true. With claimed false the window argument has no effect.
void SetClaim(SDL_Window* window, const GlDevice* device, bool claimed) {
  std::vector<WindowClaim>& claims = WindowClaims();
  for (auto it = claims.begin(); it != claims.end(); ++it) {
    if (it->device == device) {
      claims.erase(it);
      break;
    }
  }
  if (claimed) claims.push_back({window, device});
}

}  // namespace

// A device that fails either step is let go through Release, and the caller's pointer is left as
// it was. Reset resolves its parameters before calling Apply; here they are applied as given.
HRESULT GlDevice::Create(GlDirect3D* direct3D, UINT adapter, HWND window, DWORD behaviorFlags,
                         const D3DPRESENT_PARAMETERS& parameters, GlDevice** device) {
  auto* made = new GlDevice(direct3D, adapter, window, behaviorFlags);
  HRESULT result = made->MakeContext();
  if (SUCCEEDED(result)) result = made->Apply(parameters);
  if (FAILED(result)) {
    made->Release();
    return result;
  }
  *device = made;
  return S_OK;
}

// The reference on direct3D_ is held until the destructor's last line, since the device asks it
// for display modes and for a spare window throughout its life.
GlDevice::GlDevice(GlDirect3D* direct3D, UINT adapter, HWND window, DWORD behaviorFlags)
    : direct3D_(direct3D), adapter_(adapter), window_(window), behaviorFlags_(behaviorFlags) {
  direct3D_->AddRef();
  sdlWindow_ = WinSdlWindow(window_);
  caps_ = direct3D_->Caps();
  // The copied caps carry the ordinal they were read with, so this device's own adapter is written
  // over it.
  caps_.AdapterOrdinal = adapter_;
}

// The context goes first, because making it current may still need the spare window from
// direct3D_. Fullscreen is left only if window_ still has the same SDL window; otherwise
// sdlWindow_ may no longer exist.
GlDevice::~GlDevice() {
  DropContext();
  SetClaim(sdlWindow_, this, false);
  if (fullscreen_ && WinSdlWindow(window_) == sdlWindow_) LeaveFullscreen();
  direct3D_->Release();
}

// Leaves the new context current, which the reset query needs. If no context can be made,
// renderer_ is not set, and after DropContext it stays null.
HRESULT GlDevice::MakeContext() {
  context_ = CreateGlContext(sdlWindow_);
  if (context_ == nullptr) return D3DERR_NOTAVAILABLE;
  reportsResets_ = CurrentContextReportsResets();
  renderer_ = std::make_unique<GlRenderer>(this, caps_);
  return S_OK;
}

// GL objects can be deleted only while their context is current, so the order is: make current,
// free the objects, release the context, delete it. Calling this without a context does nothing.
void GlDevice::DropContext() {
  if (context_ == nullptr) return;
  MakeCurrent();
  // The window layer's overlay and the renderer hold GL objects of this context.
  WinReleaseOverlay(window_);
  renderer_.reset();
  backBuffer_.Destroy();
  if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(context_);
  context_ = nullptr;
}

// A lost device still passes this test as long as it has a renderer; loss_ is not looked at.
bool GlDevice::Ready() {
  if (renderer_ == nullptr) return false;  // a reset after a lost context failed to make a new one
  MakeCurrent();
  return true;
}

// Does nothing when the context is already current, except when the window it was drawing into has
// gone: then the target must be replaced even though the context is unchanged.
void GlDevice::MakeCurrent() {
  // After the window is destroyed sdlWindow_ is only compared, not used, and the mismatch is what
  // reveals the loss.
  const bool windowGone = drawsIntoWindow_ && WinSdlWindow(window_) != sdlWindow_;
  if (!windowGone && SDL_GL_GetCurrentContext() == context_ && context_ != nullptr) return;
  // A window destroyed before its device leaves the context to be made current on a spare window.
  SDL_Window* window = WinSdlWindow(window_) == sdlWindow_ ? sdlWindow_ : direct3D_->SpareWindow();
  SDL_GL_MakeCurrent(window, context_);
  // Has to follow the switch, since it makes GL objects in this context.
  if (windowGone) DrawOffscreen();
}

void GlDevice::DrawOffscreen() {
  // The window's framebuffer went with the window: the device goes on with a back buffer of its own.
  drawsIntoWindow_ = false;
  SetClaim(sdlWindow_, this, false);
  // Without a renderer there is nothing to point at a new target.
  if (renderer_ == nullptr) return;
  const D3DFORMAT depth = parameters_.EnableAutoDepthStencil ? parameters_.AutoDepthStencilFormat : D3DFMT_UNKNOWN;
  if (backBuffer_.Create(parameters_.BackBufferWidth, parameters_.BackBufferHeight, parameters_.BackBufferFormat,
                         depth, SamplesOf(parameters_.MultiSampleType))) {
    renderer_->SetTarget(backBuffer_.Framebuffer(), backBuffer_.Width(), backBuffer_.Height());
  } else {
    // No buffer could be made, so the target becomes empty. ReadBackBuffer recognises this by the
    // zero size and returns false.
    renderer_->SetTarget(0, 0, 0);
  }
}

// Order matters here: fullscreen is settled first because it changes the drawable size, on which
// the choice of target depends. The fullscreen failures return before the back buffer is touched.
// parameters_ and loss_ are written only at the end, so after any failure the stored parameters
// are still those last applied.
HRESULT GlDevice::Apply(const D3DPRESENT_PARAMETERS& parameters) {
  MakeCurrent();
  if (!parameters.Windowed) {
    SDL_DisplayMode mode{};
    if (!direct3D_->FindFullscreenMode(adapter_, parameters, &mode)) return D3DERR_INVALIDCALL;
    // Set before entering fullscreen, because SDL_WINDOW_FULLSCREEN takes its resolution from the
    // window's display mode.
    if (SDL_SetWindowDisplayMode(sdlWindow_, &mode) != 0) return D3DERR_NOTAVAILABLE;
    // Fullscreen happens on the display the window is on: put it on the adapter's.
    SDL_Rect bounds{};
    // The adapter ordinal serves as SDL's display index. The window is moved only while it is not
    // yet fullscreen.
    if (!fullscreen_ && SDL_GetDisplayBounds(static_cast<int>(adapter_), &bounds) == 0 &&
        SDL_GetWindowDisplayIndex(sdlWindow_) != static_cast<int>(adapter_)) {
      SDL_SetWindowPosition(sdlWindow_, bounds.x, bounds.y);
    }
    if (!fullscreen_ && SDL_SetWindowFullscreen(sdlWindow_, SDL_WINDOW_FULLSCREEN) != 0) return D3DERR_NOTAVAILABLE;
    fullscreen_ = true;
  } else if (fullscreen_) {
    LeaveFullscreen();
  }

  const D3DFORMAT depth = parameters.EnableAutoDepthStencil ? parameters.AutoDepthStencilFormat : D3DFMT_UNKNOWN;
  drawsIntoWindow_ = WindowCanBeBackBuffer(parameters);
  // Takes the claim or gives up an older one, so another device may use the window from its next
  // Apply on.
  SetClaim(sdlWindow_, this, drawsIntoWindow_);
  if (drawsIntoWindow_) {
    // The window's own framebuffer takes over, so a separate buffer would only hold memory.
    backBuffer_.Destroy();
  } else if (!backBuffer_.Create(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                 parameters.BackBufferFormat, depth, SamplesOf(parameters.MultiSampleType))) {
    // The old back buffer is gone: until a reset succeeds, drawing goes nowhere (an empty target).
    renderer_->SetTarget(0, 0, 0);
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  // DEFAULT waits for the vertical blank like ONE; where the window system offers no swap control the
  // interval is left as it is.
  SDL_GL_SetSwapInterval(SwapIntervalOf(parameters.PresentationInterval));

  if (drawsIntoWindow_) {
    // Framebuffer 0 also includes the rows under the menu bar. The size passed is that of the
    // client area, which WindowCanBeBackBuffer has found equal to the back buffer.
    renderer_->SetTarget(0, parameters.BackBufferWidth, parameters.BackBufferHeight);
  } else {
    renderer_->SetTarget(backBuffer_.Framebuffer(), backBuffer_.Width(), backBuffer_.Height());
  }
  // As in Direct3D, a reset puts the device's states back to their defaults. The target is set
  // before this.
  renderer_->ResetToDefaults();
  parameters_ = parameters;
  inScene_ = false;
  loss_ = Loss::None;
  return S_OK;
}

bool GlDevice::WindowCanBeBackBuffer(const D3DPRESENT_PARAMETERS& parameters) {
  // Only a discarded, single-sampled, windowed back buffer exactly the size of the client area (the
  // drawable below the menu bar) fits: anything else keeps its own framebuffer and is copied at Present.
  // A copied swap effect keeps the back buffer across Present, which a swapped window does not.
  if (!parameters.Windowed || parameters.MultiSampleType != D3DMULTISAMPLE_NONE ||
      parameters.SwapEffect != D3DSWAPEFFECT_DISCARD || WinSdlWindow(window_) != sdlWindow_ ||
      ClaimedByAnother(sdlWindow_, this)) {
    return false;
  }
  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(sdlWindow_, &drawableWidth, &drawableHeight);
  // A drawable of 800x620 with a 20-pixel menu bar leaves 800x600, so only an 800x600 back buffer
  // passes the test below.
  const int clientHeight = drawableHeight - WinMenuBarHeight(window_);
  if (drawableWidth <= 0 || clientHeight <= 0 || parameters.BackBufferWidth != static_cast<UINT>(drawableWidth) ||
      parameters.BackBufferHeight != static_cast<UINT>(clientHeight)) {
    return false;
  }
  // Size and swap effect fit; what remains is whether the window's framebuffer has the colour and
  // depth formats asked for.
  const D3DFORMAT depth = parameters.EnableAutoDepthStencil ? parameters.AutoDepthStencilFormat : D3DFMT_UNKNOWN;
  return WindowFramebufferCarries(parameters.BackBufferFormat, depth);
}

void GlDevice::LeaveFullscreen() {
  // SDL puts the window back where it was before fullscreen; the window layer has meanwhile been told
  // where it goes now (the caller restyles before it resets), so that placement is made again.
  RECT outer{};
  // Read before leaving fullscreen, since the change of state may alter the rectangle.
  const bool placed = GetWindowRect(window_, &outer) != FALSE;
  SDL_SetWindowFullscreen(sdlWindow_, 0);
  fullscreen_ = false;
  if (!placed) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  // Unknown borders count as zero, so the outer rectangle is then used as it is.
  if (SDL_GetWindowBordersSize(sdlWindow_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  // GetWindowRect includes the frame while SDL places the area inside it. With an outer rectangle
  // from (100, 100) to (916, 739) and borders of 8 left, right and below and 31 on top, the window
  // goes to (108, 131) at 800x600.
  SDL_SetWindowPosition(sdlWindow_, outer.left + left, outer.top + top);
  SDL_SetWindowSize(sdlWindow_, outer.right - outer.left - left - right, outer.bottom - outer.top - top - bottom);
}

// The first loss noticed stays until TestCooperativeLevel or Apply moves it on. A context reset is
// tested before focus because it needs more than new parameters: contextLost_ stays true, even
// once loss_ has become NeedsReset, until Reset has made a new context.
void GlDevice::NoticeLoss() {
  if (loss_ != Loss::None) return;
  if (reportsResets_ && CurrentContextWasReset()) {
    loss_ = Loss::ContextReset;
    contextLost_ = true;
  } else if (fullscreen_ && !WinWindowHasFocus(window_)) {
    loss_ = Loss::FocusLost;
  }
}

// Moves the loss on one step at a time. DEVICELOST lasts while the cause does: the window lacks
// focus, or the driver still reports the reset. Once that is over the state becomes NeedsReset and
// stays there, whatever happens to focus, until an Apply succeeds.
HRESULT GlDevice::TestCooperativeLevel() {
  MakeCurrent();
  NoticeLoss();
  switch (loss_) {
    case Loss::None:
      return D3D_OK;
    case Loss::FocusLost:
      if (!WinWindowHasFocus(window_)) return D3DERR_DEVICELOST;
      loss_ = Loss::NeedsReset;
      return D3DERR_DEVICENOTRESET;
    case Loss::ContextReset:
      if (reportsResets_ && CurrentContextWasReset()) return D3DERR_DEVICELOST;
      loss_ = Loss::NeedsReset;
      return D3DERR_DEVICENOTRESET;
    case Loss::NeedsReset:
      return D3DERR_DEVICENOTRESET;
  }
  return D3DERR_DEVICELOST;
}

HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
  if (presentationParameters == nullptr) return D3DERR_INVALIDCALL;
  // This call also moves an ended loss on to NeedsReset, so Reset works without the caller polling
  // first.
  if (TestCooperativeLevel() == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  // Resolved in a copy, so the caller's structure changes only when the whole reset succeeds.
  D3DPRESENT_PARAMETERS resolved = *presentationParameters;
  HRESULT result = direct3D_->ResolvePresentParameters(adapter_, window_, &resolved);
  // renderer_ is null when an earlier Reset dropped the old context and could not make another. In
  // either case everything held by the old renderer is gone.
  if (SUCCEEDED(result) && (contextLost_ || renderer_ == nullptr)) {
    // A reset context keeps nothing: start again with a new one.
    DropContext();
    result = MakeContext();
    if (SUCCEEDED(result)) contextLost_ = false;
  }
  if (SUCCEEDED(result)) result = Apply(resolved);
  if (FAILED(result)) {
    loss_ = Loss::NeedsReset;  // as in Direct3D, a failed reset leaves the device waiting for another
    return result;
  }
  *presentationParameters = resolved;
  return S_OK;
}

// Checks the arguments and state first, then for a loss, then copies the frame if needed, draws
// the overlay and swaps. The loss check is repeated after the swap, because the driver may reset
// during it.
HRESULT GlDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const void* /*dirtyRegion*/) {
  if (!Ready()) return D3DERR_DEVICELOST;
  // A discarded back buffer is shown whole, in its own window.
  if ((sourceRect != nullptr || destRect != nullptr) && parameters_.SwapEffect == D3DSWAPEFFECT_DISCARD) {
    return D3DERR_INVALIDCALL;
  }
  if (destWindowOverride != nullptr && destWindowOverride != window_) return D3DERR_INVALIDCALL;
  // Present between BeginScene and EndScene is refused, as in Direct3D.
  if (inScene_) return D3DERR_INVALIDCALL;
  if (WinSdlWindow(window_) != sdlWindow_) return D3DERR_INVALIDCALL;  // the window is gone
  NoticeLoss();
  if (loss_ != Loss::None) return D3DERR_DEVICELOST;

  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(sdlWindow_, &drawableWidth, &drawableHeight);
  const int clientHeight = drawableHeight - WinMenuBarHeight(window_);
  // ShowIn copies into the draw framebuffer bound here, and a scissor rectangle left by the
  // renderer would clip the copy.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  // Skipped when the frame was drawn into the window directly, or when there is no area to fill.
  // GL counts rows from the bottom, so a 620-row drawable with a 20-row menu bar gets the frame in
  // rows 0 to 599 and the bar's rows above are left alone.
  if (!drawsIntoWindow_ && drawableWidth > 0 && clientHeight > 0) {
    backBuffer_.ShowIn(0, 0, drawableWidth, clientHeight,
                       (parameters_.Flags & D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL) != 0);
  }
  // Drawn after the copy, which would otherwise cover it, and before the swap that shows it.
  WinDrawOverlay(window_);
  SDL_GL_SwapWindow(sdlWindow_);
  // The bindings and the scissor test were changed above without the renderer knowing, so its own
  // GL state must be set up again before the next draw.
  renderer_->RestoreGlState();
  NoticeLoss();
  return loss_ == Loss::None ? D3D_OK : D3DERR_DEVICELOST;
}

// Only the flag changes; no GL call is made. Scenes do not nest, and a successful Apply ends an
// open one.
HRESULT GlDevice::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT GlDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT GlDevice::GetDirect3D(IDirect3D9** direct3D) {
  if (direct3D == nullptr) return D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and must release it.
  direct3D_->AddRef();
  *direct3D = direct3D_;
  return D3D_OK;
}

// Answered from the stored copy, so it works even without a context.
HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

// Reads the current target, whether window or back buffer. The outputs are written only once the
// read has succeeded.
bool GlDevice::ReadBackBuffer(std::vector<D3DCOLOR>* argb, UINT* width, UINT* height) {
  if (argb == nullptr || renderer_ == nullptr) return false;
  MakeCurrent();
  const UINT w = renderer_->TargetWidth(), h = renderer_->TargetHeight();
  if (w == 0 || h == 0) return false;
  // The cast comes before the multiplication: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in
  // a 32-bit UINT.
  std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  if (!renderer_->ReadTarget(rgba.data(), rgba.size())) return false;
  argb->resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < argb->size(); ++i) {
    // The renderer gives bytes in r, g, b, a order: 0x10, 0x20, 0x30, 0xFF become 0xFF102030.
    const std::uint8_t* p = &rgba[i * 4];
    (*argb)[i] = D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]);
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return true;
}

// ---- Everything below is the renderer's; the device only makes sure its context is current. ----

HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  // Fails here only when there is no renderer. A device that merely lost focus still forwards the
  // call, and the loss is reported by Present and TestCooperativeLevel instead.
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->Clear(count, rects, flags, color, z, stencil);
}
HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** vertexBuffer, void* sharedHandle) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->CreateVertexBuffer(length, usage, fvf, pool, vertexBuffer, sharedHandle);
}
HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** indexBuffer, void* sharedHandle) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->CreateIndexBuffer(length, usage, format, pool, indexBuffer, sharedHandle);
}
HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, void* sharedHandle) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
}
// The device keeps no copy of render states, so GetRenderState has to ask the renderer and fails
// without one, as the other state getters do.
HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetRenderState(state, value);
}
HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetRenderState(state, value);
}
HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetSamplerState(sampler, type, value);
}
HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetSamplerState(sampler, type, value);
}
HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetTransform(state, matrix);
}
HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetTransform(state, matrix);
}
HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetViewport(viewport);
}
HRESULT GlDevice::GetViewport(D3DVIEWPORT9* viewport) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetViewport(viewport);
}
HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetLight(index, light);
}
HRESULT GlDevice::GetLight(DWORD index, D3DLIGHT9* light) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetLight(index, light);
}
HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->LightEnable(index, enable);
}
HRESULT GlDevice::GetLightEnable(DWORD index, BOOL* enable) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetLightEnable(index, enable);
}
HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* material) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetMaterial(material);
}
HRESULT GlDevice::GetMaterial(D3DMATERIAL9* material) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetMaterial(material);
}
HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetTexture(stage, texture);
}
HRESULT GlDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetTexture(stage, texture);
}
HRESULT GlDevice::SetFVF(DWORD fvf) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetFVF(fvf);
}
HRESULT GlDevice::GetFVF(DWORD* fvf) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->GetFVF(fvf);
}
HRESULT GlDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                  UINT stride) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetStreamSource(streamNumber, streamData, offsetInBytes, stride);
}
HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->SetIndices(indexData);
}
HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount) {
  // inScene_ is not consulted for drawing; it matters only to BeginScene, EndScene and Present.
  if (!Ready()) return D3DERR_INVALIDCALL;
  return renderer_->DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex, numVertices, startIndex,
                                         primitiveCount);
}
