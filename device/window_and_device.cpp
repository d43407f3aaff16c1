// Window and device creation, reset and the present parameters built from the active settings block.
#include "device/device_enumerator.h"

namespace {

// Includes WS_VISIBLE, so a fullscreen window shows as soon as it is created or restyled.
// WS_OVERLAPPEDWINDOW lacks that bit, which is why the windowed restyling paths pass
// SWP_SHOWWINDOW.
constexpr DWORD FullscreenStyle = WS_POPUP | WS_VISIBLE;

// Where a window goes back to when a reset returns it to windowed use.
constexpr int WindowedResetX = 50;
constexpr int WindowedResetY = 50;
// Outer size, frame included: the window spans 50 to 450 on both axes and its client area is
// smaller.
constexpr int WindowedResetWidth = 400;
constexpr int WindowedResetHeight = 400;

DWORD VertexProcessingFlags(VertexProcessingType type) {
  switch (type) {
    case PURE_HARDWARE_VP:
      // The pure-device flag is valid only together with hardware vertex processing, so both are
      // set.
      return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    case HARDWARE_VP:
      return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case MIXED_VP:
      return D3DCREATE_MIXED_VERTEXPROCESSING;
    case SOFTWARE_VP:
      return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  }
  // Reached by a value outside the enum, such as the 0 of a zeroed block; no processing flag is
  // added then.
  return 0;
}

void MakeFullscreenPopup(HWND window, const D3DDISPLAYMODE& mode) {
  // The menu goes first, as it would take height from the client area that has to cover the whole
  // mode.
  SetMenu(window, nullptr);
  SetWindowLongA(window, GWL_STYLE, static_cast<LONG_PTR>(FullscreenStyle));
  SetWindowPos(window, nullptr, 0, 0, static_cast<int>(mode.Width), static_cast<int>(mode.Height), SWP_NOZORDER);
}

}  // namespace

D3DPRESENT_PARAMETERS DeviceEnumerator::MakePresentParameters(const DeviceSettings& settings,
                                                              DWORD extraFlags) const {
  const ModeSettings& block = settings.Active();
  D3DPRESENT_PARAMETERS parameters{};
  // In windowed use these three stay 0: Direct3D then sizes the back buffer from the window's
  // client area, and a refresh rate is allowed only in fullscreen.
  if (!settings.windowed) {
    parameters.BackBufferWidth = block.displayMode.Width;
    parameters.BackBufferHeight = block.displayMode.Height;
    parameters.FullScreen_RefreshRateInHz = block.displayMode.RefreshRate;
  }
  parameters.BackBufferFormat = block.backBufferFormat;
  parameters.BackBufferCount = 1;
  parameters.MultiSampleType = block.multiSampleType;
  parameters.MultiSampleQuality = block.multiSampleQuality;
  // Multisampling works with the discard swap effect only, so this must stay as long as the block
  // can name a multisample type.
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.hDeviceWindow = nullptr;
  parameters.Windowed = settings.windowed ? TRUE : FALSE;
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = block.depthStencilFormat;
  // Depth contents do not survive a Present, so each frame has to clear the depth buffer before
  // relying on it.
  parameters.Flags = extraFlags | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  parameters.PresentationInterval = block.presentInterval;
  return parameters;
}

// The window comes first because CreateDevice needs it as focus window, and the null hDeviceWindow
// makes it the presentation target too. Here extraFlags joins the device behaviour flags; the
// present parameters get 0.
HRESULT DeviceEnumerator::CreateWindowAndDevice(const DeviceSettings& settings, DWORD extraFlags,
                                                HWND existingWindow, WNDPROC windowProc, LPCSTR title, int width,
                                                int height, void* createParam) {
  const ModeSettings& block = settings.Active();
  if (existingWindow == nullptr) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // The title doubles as class name, so both CreateWindowExA calls must pass the same string as
    // their class.
    windowClass.lpszClassName = title;
    RegisterClassA(&windowClass);  // a class registered earlier under the same name serves as well

    if (settings.windowed) {
      window = CreateWindowExA(0, title, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                               nullptr, nullptr, GetModuleHandleA(nullptr), createParam);
    } else {
      window = CreateWindowExA(0, title, title, FullscreenStyle, 0, 0, static_cast<int>(block.displayMode.Width),
                               static_cast<int>(block.displayMode.Height), nullptr, nullptr,
                               GetModuleHandleA(nullptr), createParam);
    }
    if (window == nullptr) return E_FAIL;
  } else {
    window = existingWindow;
    if (settings.windowed) {
      RECT rect{};
      // Keeps the window where it is and at its size, whereas ResetDevice moves it to the fixed
      // rectangle.
      GetWindowRect(window, &rect);
      SetWindowLongA(window, GWL_STYLE, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
      SetWindowPos(window, HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else {
      MakeFullscreenPopup(window, block.displayMode);
    }
  }

  D3DPRESENT_PARAMETERS parameters = MakePresentParameters(settings, 0);
  const DWORD behaviorFlags = extraFlags | VertexProcessingFlags(block.vertexProcessingType);

  // A repeated call must give up the earlier device before CreateDevice overwrites the pointer.
  SafeRelease(device);
  if (direct3D == nullptr) return E_FAIL;
  HRESULT result = direct3D->CreateDevice(block.adapterOrdinal, block.deviceType, window, behaviorFlags,
                                          &parameters, &device);
  if (FAILED(result)) {
    // Only the device is dropped; the window, new or given, stays open and GetWindow still returns
    // it.
    SafeRelease(device);
    return result;
  }
  return S_OK;
}

// Restyles before Reset so that a windowed back buffer takes its size from the new client area.
// The caller must first release its default-pool resources, or Reset fails.
HRESULT DeviceEnumerator::ResetDevice(IDirect3DDevice9* resetDevice, const DeviceSettings& settings,
                                      HWND resetWindow) {
  D3DPRESENT_PARAMETERS parameters = MakePresentParameters(settings, 0);
  if (resetWindow != nullptr) {
    if (settings.windowed) {
      SetWindowLongA(resetWindow, GWL_STYLE, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
      SetWindowPos(resetWindow, HWND_NOTOPMOST, WindowedResetX, WindowedResetY, WindowedResetWidth,
                   WindowedResetHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    } else {
      MakeFullscreenPopup(resetWindow, settings.fullscreenSettings.displayMode);
    }
  }
  if (resetDevice == nullptr) return D3DERR_INVALIDCALL;
  HRESULT result = resetDevice->Reset(&parameters);
  // Folds any other success code into S_OK.
  return FAILED(result) ? result : S_OK;
}
