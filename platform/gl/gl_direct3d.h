// The real Direct3D of this machine, on SDL and OpenGL 3.3: adapters are SDL's displays, display modes
// are SDL's modes in the three display formats (a mode without a reported refresh rate counts as 60 Hz),
// and the one device type, HAL, is the driver's 3.3 core context. Caps come from that context's limits,
// and every format, depth-stencil and multisample check is answered by making the surface (GlFormatProbe)
// in a hidden window's context that lives as long as this object.
#pragma once

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/gl/gl_format_probe.h"

class GlDirect3D : public RefCounted<IDirect3D9> {
 public:
  // Null when SDL's video or a 3.3 core context cannot be had.
  static GlDirect3D* Create();

  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                          D3DFORMAT backBufferFormat, BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                     BOOL windowed, D3DMULTISAMPLE_TYPE multiSampleType,
                                     DWORD* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
  // focusWindow (or the present parameters' hDeviceWindow) must be a window of platform/win. The
  // present parameters are checked as Direct3D checks them and written back as the device made them
  // (a windowed size of 0 becomes the client size, an unknown windowed format the desktop format).
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) override;

  // ---- For the devices of this object ----
  // Checks present parameters for the adapter and resolves what Direct3D fills in (see CreateDevice).
  HRESULT ResolvePresentParameters(UINT adapter, HWND window, D3DPRESENT_PARAMETERS* parameters);
  // The SDL display mode to switch to for a fullscreen back buffer, false when the adapter has none.
  bool FindFullscreenMode(UINT adapter, const D3DPRESENT_PARAMETERS& parameters, SDL_DisplayMode* mode);
  // A hidden window that any of our contexts can be made current on when their own window is gone.
  SDL_Window* SpareWindow() const { return probeWindow_; }
  const D3DCAPS9& Caps() const { return caps_; }

 private:
  GlDirect3D() = default;
  ~GlDirect3D() override;

  bool Initialize();
  bool ValidAdapter(UINT adapter) const;
  HRESULT CheckAdapterAndType(UINT adapter, D3DDEVTYPE deviceType) const;
  // The adapter's modes of one display format, in SDL's order, without repeats.
  std::vector<D3DDISPLAYMODE> ModesOf(UINT adapter, D3DFORMAT format) const;
  D3DFORMAT DesktopFormat(UINT adapter) const;
  // Runs a probe in the hidden context.
  bool Probe(D3DFORMAT color, D3DFORMAT depth, UINT samples);
  bool TextureFormatWorks(D3DFORMAT format);

  bool videoStarted_ = false;
  SDL_Window* probeWindow_ = nullptr;
  SDL_GLContext probeContext_ = nullptr;
  GlFormatProbe probe_;
  D3DCAPS9 caps_{};
  std::string renderer_;
};
