/*
 * Answers adapter, mode, format and device-creation queries in Direct3D 9 terms from what SDL
 * lists and what the hidden GL context proves it can make. A query first passes the adapter and
 * device type checks where it takes them. It then either converts SDL's display modes or goes
 * through Probe, which makes the hidden context current for the duration of the test. Device
 * creation runs the same tests over a copy of the caller's present parameters, and builds a
 * GlDevice only once these are fully resolved. Caps and renderer name are read once at start-up
 * and served from members afterwards.
 */
#include "platform/gl/gl_direct3d.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

#include "platform/gl/gl_caps.h"
#include "platform/gl/gl_context.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_formats.h"
#include "platform/gl/render/gl_texture_format.h"
#include "platform/win/sdl_bridge.h"
#include "platform/win/win32.h"

namespace {

// Displays that do not report their refresh rate are taken to run at 60 Hz.
constexpr UINT UnreportedRefreshRate = 60;

D3DDISPLAYMODE ToD3D(const SDL_DisplayMode& mode) {
  return D3DDISPLAYMODE{static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                        mode.refresh_rate > 0 ? static_cast<UINT>(mode.refresh_rate) : UnreportedRefreshRate,
                        DisplayFormatOfSdl(mode.format)};
}

// All four fields count, so modes that differ only in refresh rate stay separate entries.
bool SameMode(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
  return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate && a.Format == b.Format;
}

// Adds up three 0-or-1 tests, so the flags pass only when the sum is exactly 1. Hardware alone
// passes; none of them, or hardware with mixed (sum 2), fails.
bool HasOneVertexProcessingFlag(DWORD flags) {
  return ((flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0) + ((flags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0) +
             ((flags & D3DCREATE_MIXED_VERTEXPROCESSING) != 0) ==
         1;
}

// The display format a fullscreen back buffer of this format is shown in.
D3DFORMAT DisplayFormatFor(D3DFORMAT backBufferFormat) {
  switch (backBufferFormat) {
    case D3DFMT_R5G6B5:
      return D3DFMT_R5G6B5;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return D3DFMT_X1R5G5B5;
    // 32-bit back buffers land here, and so does any format not named above, so the result is
    // always a display format and never D3DFMT_UNKNOWN.
    default:
      return D3DFMT_X8R8G8B8;
  }
}

}  // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  return GlDirect3D::Create();
}

// A failed Initialize may leave some parts built. Release drops the only reference, and the
// destructor then undoes just the steps that were reached.
GlDirect3D* GlDirect3D::Create() {
  auto* direct3D = new GlDirect3D();
  if (!direct3D->Initialize()) {
    direct3D->Release();
    return nullptr;
  }
  return direct3D;
}

bool GlDirect3D::Initialize() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Set only after SDL's video has started, so the destructor's SDL_QuitSubSystem stays paired
  // with a successful start.
  videoStarted_ = true;
  probeWindow_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probeWindow_ == nullptr) return false;
  GlCurrentScope scope(nullptr, nullptr);  // restores what was current once the context is made
  probeContext_ = CreateGlContext(probeWindow_);
  if (probeContext_ == nullptr) return false;
  // Caps and the renderer name are read from the current context, so both reads must come after
  // CreateGlContext and before the scope ends. The caps are read for adapter 0; GetDeviceCaps puts
  // in the adapter asked for.
  caps_ = ReadGlCaps(0, ProbePresentationIntervals());
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  renderer_ = renderer != nullptr ? renderer : "OpenGL";
  return true;
}

// Tears down in reverse order of creation: the context, its window, then SDL's video. Each step
// checks its own member because Initialize can stop halfway.
GlDirect3D::~GlDirect3D() {
  if (probeContext_ != nullptr) {
    // The context is taken off the thread first, so it is not still current when it is deleted.
    if (SDL_GL_GetCurrentContext() == probeContext_) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(probeContext_);
  }
  if (probeWindow_ != nullptr) SDL_DestroyWindow(probeWindow_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool GlDirect3D::ValidAdapter(UINT adapter) const {
  const int displays = SDL_GetNumVideoDisplays();
  // SDL reports an error as a negative count. Testing for that before the cast matters, because -1
  // as a UINT would accept nearly every adapter number.
  return displays > 0 && adapter < static_cast<UINT>(displays);
}

// The adapter is checked before the type, so a bad adapter gives D3DERR_INVALIDCALL even when the
// device type is unsupported too.
HRESULT GlDirect3D::CheckAdapterAndType(UINT adapter, D3DDEVTYPE deviceType) const {
  if (!ValidAdapter(adapter)) return D3DERR_INVALIDCALL;
  if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  return S_OK;
}

bool GlDirect3D::Probe(D3DFORMAT color, D3DFORMAT depth, UINT samples) {
  // The scope puts back whatever context was current, so a query made between a device's calls
  // leaves that device's context in place.
  GlCurrentScope scope(probeWindow_, probeContext_);
  return probe_.Works(color, depth, samples);
}

bool GlDirect3D::TextureFormatWorks(D3DFORMAT format) {
  GlCurrentScope scope(probeWindow_, probeContext_);
  return GlTextureFormatSupported(format);
}

std::vector<D3DDISPLAYMODE> GlDirect3D::ModesOf(UINT adapter, D3DFORMAT format) const {
  std::vector<D3DDISPLAYMODE> modes;
  if (!ValidAdapter(adapter) || !IsDisplayFormat(format)) return modes;
  const int count = SDL_GetNumDisplayModes(static_cast<int>(adapter));
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode sdlMode{};
    // A mode SDL cannot describe is skipped rather than ending the list.
    if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &sdlMode) != 0) continue;
    const D3DDISPLAYMODE mode = ToD3D(sdlMode);
    if (mode.Format != format) continue;
    bool repeated = false;
    // Different SDL modes can become equal once converted: 800x600 with no reported rate and
    // 800x600 at 60 Hz both come out as 60 Hz. The scan keeps the first and the order of the list.
    for (const D3DDISPLAYMODE& earlier : modes) repeated = repeated || SameMode(earlier, mode);
    if (!repeated) modes.push_back(mode);
  }
  return modes;
}

D3DFORMAT GlDirect3D::DesktopFormat(UINT adapter) const {
  SDL_DisplayMode mode{};
  // D3DFMT_UNKNOWN stands for failure here. CheckDeviceType then finds no match, since it has
  // already required a real display format.
  if (SDL_GetCurrentDisplayMode(static_cast<int>(adapter), &mode) != 0) return D3DFMT_UNKNOWN;
  return DisplayFormatOfSdl(mode.format);
}

UINT GlDirect3D::GetAdapterCount() {
  const int displays = SDL_GetNumVideoDisplays();
  return displays > 0 ? static_cast<UINT>(displays) : 0;
}

HRESULT GlDirect3D::GetAdapterIdentifier(UINT adapter, DWORD /*flags*/, D3DADAPTER_IDENTIFIER9* identifier) {
  if (!ValidAdapter(adapter) || identifier == nullptr) return D3DERR_INVALIDCALL;
  // Clearing first leaves the fields that are not filled in below at zero.
  std::memset(identifier, 0, sizeof(*identifier));
  const char* name = SDL_GetDisplayName(static_cast<int>(adapter));
  std::snprintf(identifier->Description, sizeof(identifier->Description), "%s",
                name != nullptr ? name : "Display");
  std::snprintf(identifier->Driver, sizeof(identifier->Driver), "%s", renderer_.c_str());
  // Device names count from 1 while adapters count from 0, so adapter 0 becomes \\.\DISPLAY1.
  std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY%u", adapter + 1);
  return S_OK;
}

UINT GlDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  // Uses the same filtered list as EnumAdapterModes, so a count of 3 means that modes 0 to 2 can
  // be enumerated. An invalid adapter or a format that is not a display format gives 0.
  return static_cast<UINT>(ModesOf(adapter, format).size());
}

HRESULT GlDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
  if (!ValidAdapter(adapter) || displayMode == nullptr) return D3DERR_INVALIDCALL;
  if (!IsDisplayFormat(format)) return D3DERR_NOTAVAILABLE;
  const std::vector<D3DDISPLAYMODE> modes = ModesOf(adapter, format);
  if (mode >= modes.size()) return D3DERR_INVALIDCALL;
  *displayMode = modes[mode];
  return S_OK;
}

HRESULT GlDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
  if (!ValidAdapter(adapter) || displayMode == nullptr) return D3DERR_INVALIDCALL;
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(static_cast<int>(adapter), &mode) != 0) return D3DERR_NOTAVAILABLE;
  *displayMode = ToD3D(mode);
  return S_OK;
}

HRESULT GlDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) {
  if (HRESULT known = CheckAdapterAndType(adapter, deviceType); FAILED(known)) return known;
  if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
  if (windowed) {
    // A window is shown in whatever format the desktop has.
    if (adapterFormat != DesktopFormat(adapter)) return D3DERR_NOTAVAILABLE;
    // Only a windowed device may leave the back buffer format open. A fullscreen D3DFMT_UNKNOWN
    // reaches Probe with neither color nor depth and is refused.
    if (backBufferFormat == D3DFMT_UNKNOWN) backBufferFormat = adapterFormat;
  } else if (ModesOf(adapter, adapterFormat).empty()) {
    return D3DERR_NOTAVAILABLE;
  }
  return Probe(backBufferFormat, D3DFMT_UNKNOWN, 0) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (HRESULT known = CheckAdapterAndType(adapter, deviceType); FAILED(known)) return known;
  if (!IsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
  bool works = false;
  switch (resourceType) {
    case D3DRTYPE_SURFACE:
      // The usage must be exactly one of these two flags. Any combination or other usage leaves
      // works false and ends in D3DERR_NOTAVAILABLE.
      if (usage == D3DUSAGE_DEPTHSTENCIL) works = Probe(D3DFMT_UNKNOWN, checkFormat, 0);
      if (usage == D3DUSAGE_RENDERTARGET) works = Probe(checkFormat, D3DFMT_UNKNOWN, 0);
      break;
    case D3DRTYPE_TEXTURE:
      // Textures are sampled only: no render-target, depth or generated-mip usage.
      works = (usage & ~D3DUSAGE_DYNAMIC) == 0 && TextureFormatWorks(checkFormat);
      break;
    case D3DRTYPE_VERTEXBUFFER:
      works = checkFormat == D3DFMT_VERTEXDATA;
      break;
    case D3DRTYPE_INDEXBUFFER:
      works = checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32;
      break;
    default:
      break;
  }
  return works ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                               BOOL /*windowed*/, D3DMULTISAMPLE_TYPE multiSampleType,
                                               DWORD* qualityLevels) {
  // Written before any check, so every failure below leaves the caller with 0 quality levels.
  if (qualityLevels != nullptr) *qualityLevels = 0;
  if (HRESULT known = CheckAdapterAndType(adapter, deviceType); FAILED(known)) return known;
  // GL counts samples; it has no "non-maskable" levels. Every sample count has one quality level.
  if (multiSampleType == D3DMULTISAMPLE_NONMASKABLE || multiSampleType > D3DMULTISAMPLE_16_SAMPLES) {
    return D3DERR_NOTAVAILABLE;
  }
  const UINT samples = multiSampleType == D3DMULTISAMPLE_NONE ? 0 : static_cast<UINT>(multiSampleType);
  // The format alone tells whether it is tested as a depth or a color surface; the other slot
  // stays D3DFMT_UNKNOWN, which Probe takes as absent.
  const bool isDepth = FindGlDepthFormat(surfaceFormat) != nullptr;
  const bool works = isDepth ? Probe(D3DFMT_UNKNOWN, surfaceFormat, samples) : Probe(surfaceFormat, D3DFMT_UNKNOWN, samples);
  if (!works) return D3DERR_NOTAVAILABLE;
  if (qualityLevels != nullptr) *qualityLevels = 1;
  return S_OK;
}

HRESULT GlDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  if (HRESULT known = CheckAdapterAndType(adapter, deviceType); FAILED(known)) return known;
  if (!IsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
  // Both surfaces are attached to one framebuffer, so formats that work separately can still fail
  // as a pair.
  return Probe(renderTargetFormat, depthStencilFormat, 0) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT GlDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  if (HRESULT known = CheckAdapterAndType(adapter, deviceType); FAILED(known)) return known;
  *caps = caps_;
  caps->AdapterOrdinal = adapter;
  return S_OK;
}

bool GlDirect3D::FindFullscreenMode(UINT adapter, const D3DPRESENT_PARAMETERS& parameters, SDL_DisplayMode* mode) {
  if (!ValidAdapter(adapter)) return false;
  // A preference, not a requirement: size and refresh rate must match, but a mode in another
  // display format is accepted if none has this one.
  const D3DFORMAT wantedFormat = DisplayFormatFor(parameters.BackBufferFormat);
  const int count = SDL_GetNumDisplayModes(static_cast<int>(adapter));
  bool found = false;
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode candidate{};
    if (SDL_GetDisplayMode(static_cast<int>(adapter), i, &candidate) != 0) continue;
    const D3DDISPLAYMODE d3d = ToD3D(candidate);
    if (d3d.Width != parameters.BackBufferWidth || d3d.Height != parameters.BackBufferHeight) continue;
    if (parameters.FullScreen_RefreshRateInHz != 0 && d3d.RefreshRate != parameters.FullScreen_RefreshRateInHz) {
      continue;
    }
    if (d3d.Format == D3DFMT_UNKNOWN) continue;
    // The first mode that fits is kept as a fallback, and one in the wanted format replaces it and
    // ends the search. With R5G6B5 wanted and 800x600 listed as X8R8G8B8 and then R5G6B5, the
    // first is stored and the second overwrites it.
    if (!found || d3d.Format == wantedFormat) {
      *mode = candidate;
      found = true;
      if (d3d.Format == wantedFormat) break;
    }
  }
  return found;
}

// Fills in p as it goes, so a failure can leave it partly changed; CreateDevice passes a copy for
// that reason. Format and size are settled first because the probe at the end needs the final
// format.
HRESULT GlDirect3D::ResolvePresentParameters(UINT adapter, HWND window, D3DPRESENT_PARAMETERS* p) {
  if (p == nullptr) return D3DERR_INVALIDCALL;
  if (p->BackBufferCount > 1) return D3DERR_INVALIDCALL;  // one back buffer is what the device has
  if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (p->MultiSampleType != D3DMULTISAMPLE_NONE && p->SwapEffect != D3DSWAPEFFECT_DISCARD) return D3DERR_INVALIDCALL;

  if (p->Windowed) {
    if (p->FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
    if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = DesktopFormat(adapter);
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
      RECT client{};
      GetClientRect(window, &client);
      const LONG width = client.right - client.left, height = client.bottom - client.top;
      // Each side is filled in on its own and is at least 1. A request of 0x480 on a 640x500
      // client area becomes 640x480, and an empty client area gives 1.
      if (p->BackBufferWidth == 0) p->BackBufferWidth = width > 0 ? static_cast<UINT>(width) : 1;
      if (p->BackBufferHeight == 0) p->BackBufferHeight = height > 0 ? static_cast<UINT>(height) : 1;
    }
  } else {
    if (p->BackBufferFormat == D3DFMT_UNKNOWN || p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
      return D3DERR_INVALIDCALL;
    }
    // Only the existence of a mode matters here; the mode found is dropped.
    SDL_DisplayMode mode{};
    if (!FindFullscreenMode(adapter, *p, &mode)) return D3DERR_INVALIDCALL;
  }
  if (p->BackBufferCount == 0) p->BackBufferCount = 1;

  // Sample counts are exact; GL has one quality level per count.
  if (p->MultiSampleType == D3DMULTISAMPLE_NONMASKABLE || p->MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) {
    return D3DERR_NOTAVAILABLE;
  }
  if (p->MultiSampleQuality != 0) return D3DERR_INVALIDCALL;
  const UINT samples = p->MultiSampleType == D3DMULTISAMPLE_NONE ? 0 : static_cast<UINT>(p->MultiSampleType);

  const UINT interval = p->PresentationInterval;
  // The default interval has no bit of its own to look up in the caps, so it skips these checks.
  if (interval != D3DPRESENT_INTERVAL_DEFAULT) {
    if (SwapIntervalOf(interval) < 0) return D3DERR_INVALIDCALL;
    // A windowed device may wait for at most one refresh per present; longer intervals are for
    // fullscreen only.
    if (p->Windowed && SwapIntervalOf(interval) > 1) return D3DERR_INVALIDCALL;
    if ((caps_.PresentationIntervals & interval) == 0) return D3DERR_INVALIDCALL;
  }

  const D3DFORMAT depth = p->EnableAutoDepthStencil ? p->AutoDepthStencilFormat : D3DFMT_UNKNOWN;
  // Checked apart from the probe, which reads D3DFMT_UNKNOWN as "no depth buffer" and would let a
  // requested but unnamed depth format through.
  if (p->EnableAutoDepthStencil && FindGlDepthFormat(depth) == nullptr) return D3DERR_NOTAVAILABLE;
  // Tests color, depth and sample count together, since GL may support each alone but not the
  // combination.
  if (!Probe(p->BackBufferFormat, depth, samples)) return D3DERR_NOTAVAILABLE;
  return S_OK;
}

HRESULT GlDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) {
  if (returnedDevice == nullptr || presentationParameters == nullptr) return D3DERR_INVALIDCALL;
  *returnedDevice = nullptr;
  if (HRESULT known = CheckAdapterAndType(adapter, deviceType); FAILED(known)) return known;
  if (!HasOneVertexProcessingFlag(behaviorFlags)) return D3DERR_INVALIDCALL;
  HWND window = presentationParameters->hDeviceWindow != nullptr ? presentationParameters->hDeviceWindow : focusWindow;
  if (WinSdlWindow(window) == nullptr) return D3DERR_INVALIDCALL;
  // Work is done on a copy, and the caller's parameters are overwritten only after the device
  // exists. A failed call leaves them as they were.
  D3DPRESENT_PARAMETERS resolved = *presentationParameters;
  if (HRESULT valid = ResolvePresentParameters(adapter, window, &resolved); FAILED(valid)) return valid;

  GlDevice* device = nullptr;
  HRESULT result = GlDevice::Create(this, adapter, window, behaviorFlags, resolved, &device);
  if (FAILED(result)) return result;
  *presentationParameters = resolved;
  *returnedDevice = device;
  return S_OK;
}
