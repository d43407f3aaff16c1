// The real Direct3D and device in a real window (Xvfb when there is no display): the catalogue of this
// machine, the start-up choice and creation, clearing and reading back, resize, the fullscreen toggle,
// loss by focus and what Present puts on the screen.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/application_device_enumerator.h"
#include "platform/gl/gl_device.h"
#include "platform/gl/gl_read_back.h"
#include "platform/gl/gl_window_framebuffer.h"
#include "platform/win/sdl_bridge.h"
#include "platform/win/win32.h"
#include "tests/gl/device/x11_window.h"

namespace {

constexpr D3DCOLOR ClearColour = 0x0079D3FF;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

void PumpMessages() {
  for (int round = 0; round < 3; ++round) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    SDL_Delay(5);
  }
}

// Moves the X server's keyboard focus to the window, or away from it to the root window, as switching
// programs would, until the window layer has seen it. Coming to the window always starts from the root
// window, so the change is one SDL reports whatever the pointer and earlier focus were.
void MoveFocus(HWND window, bool toWindow) {
  SDL_Window* sdl = WinSdlWindow(window);
  if (toWindow) {
    ASSERT_TRUE(X11SetFocus(sdl, false)) << "the tests run on X11 (Xvfb)";
    PumpMessages();
  }
  for (int attempt = 0; attempt < 40; ++attempt) {
    const bool arrived = toWindow ? SDL_GetKeyboardFocus() == sdl && WinWindowHasFocus(window)
                                  : !WinWindowHasFocus(window);
    if (arrived) return;
    ASSERT_TRUE(X11SetFocus(sdl, toWindow));
    for (int i = 0; i < 5; ++i) PumpMessages();
  }
  FAIL() << "the focus did not " << (toWindow ? "arrive" : "leave");
}

// The window's own framebuffer at a point (y from the top) as Present left it. Mesa keeps the back
// buffer's contents across the swap, and reading it (unlike reading the screen) is not disturbed by
// windows of tests running beside this one.
D3DCOLOR PresentedPixel(int drawableHeight, int x, int y) {
  unsigned char rgba[4] = {};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(x, drawableHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return D3DCOLOR_XRGB(rgba[0], rgba[1], rgba[2]);
}

RECT ClientRect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

std::string RectText(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
         "x" + std::to_string(rect.bottom - rect.top);
}

// How many back-buffer pixels differ from `colour` by more than `tolerance` in any channel, alpha aside.
size_t PixelsOff(const std::vector<D3DCOLOR>& pixels, D3DCOLOR colour, int tolerance) {
  size_t off = 0;
  for (D3DCOLOR pixel : pixels) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((colour >> shift) & 0xFF);
      if (std::abs(a - b) > tolerance) {
        ++off;
        break;
      }
    }
  }
  return off;
}

int HalfStep(D3DFORMAT format) {
  int bits = 8;
  switch (format) {
    case D3DFMT_R3G3B2: bits = 2; break;
    case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: bits = 4; break;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: bits = 5; break;
    default: break;
  }
  return 255 / ((1 << bits) - 1) / 2 + 1;
}

class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3D, nullptr) << "no OpenGL 3.3 core context on this display";
  }
  void TearDown() override {
    SafeRelease(device);
    if (window != nullptr) DestroyWindow(window);
    SafeRelease(direct3D);
    PumpMessages();
  }

  // Start-up as the application does it: enumerate, choose fullscreen (640 x 480 preferred) then windowed,
  // create the window "Level of Detail" of 600 by 620 and the device.
  void StartUp() {
    ApplicationDeviceEnumerator enumerator;
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
    const D3DDISPLAYMODE preferred{640, 480, 0, D3DFMT_UNKNOWN};
    ASSERT_TRUE(enumerator.ChooseFullscreenSettings(settings, &preferred, false, false));
    ASSERT_TRUE(enumerator.ChooseWindowedSettings(settings, false, false));
    ASSERT_EQ(enumerator.CreateWindowAndDevice(settings, 0, nullptr, Procedure, "Level of Detail", 600, 620, nullptr),
              S_OK);
    device = enumerator.GetDevice();
    window = enumerator.GetWindow();
    ASSERT_NE(device, nullptr);
    ShowWindow(window, SW_SHOW);
    PumpMessages();
  }

  std::vector<D3DCOLOR> ReadBack(UINT* width = nullptr, UINT* height = nullptr) {
    std::vector<D3DCOLOR> pixels;
    UINT w = 0, h = 0;
    EXPECT_TRUE(GlReadBackBuffer(device, &pixels, &w, &h));
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return pixels;
  }

  void ClearAndCheck(D3DCOLOR colour, int tolerance = 0) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0), S_OK);
    const std::vector<D3DCOLOR> pixels = ReadBack();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(PixelsOff(pixels, colour, tolerance), 0u) << std::hex << "first pixel " << pixels[0];
  }

  // Present of a fullscreen device. Test programs running beside this one take the X focus whenever
  // they show a window (there is no window manager), so the focus is brought back, and the device reset
  // after such a theft, until a Present goes through or fails for another reason.
  HRESULT PresentWithFocus() {
    ApplicationDeviceEnumerator resetter;
    HRESULT result = E_FAIL;
    for (int attempt = 0; attempt < 10; ++attempt) {
      MoveFocus(window, true);
      if (device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) resetter.ResetDevice(device, settings, nullptr);
      result = device->Present(nullptr, nullptr, nullptr, nullptr);
      if (result == S_OK || WinWindowHasFocus(window)) return result;
    }
    return result;
  }

  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;
  DeviceSettings settings{};
};

TEST(GlDirect3D, OnlyVersion32) {
  IDirect3D9* wrong = Direct3DCreate9(31);
  EXPECT_EQ(wrong, nullptr);
  if (wrong != nullptr) wrong->Release();
}

TEST_F(GlDeviceTest, CatalogueOfThisMachineIsWhatSdlAndGlOffer) {
  ApplicationDeviceEnumerator enumerator;
  ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
  ASSERT_FALSE(enumerator.GetAdapters().empty());
  EXPECT_EQ(enumerator.GetAdapters().size(), static_cast<size_t>(SDL_GetNumVideoDisplays()));
  for (const auto& adapter : enumerator.GetAdapters()) {
    EXPECT_STREQ(adapter->identifier.Description, SDL_GetDisplayName(static_cast<int>(adapter->adapterOrdinal)));
    for (const D3DDISPLAYMODE& mode : adapter->displayModes) {
      EXPECT_GE(mode.RefreshRate, 60u) << "an unreported rate counts as 60 Hz";
    }
    ASSERT_EQ(adapter->devices.size(), 1u);
    EXPECT_EQ(adapter->devices[0]->deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(adapter->devices[0]->caps.MaxActiveLights, 8u);
    for (const auto& configuration : adapter->devices[0]->configurations) {
      EXPECT_EQ(configuration->multiSampleTypes.front(), D3DMULTISAMPLE_NONE);
      for (D3DFORMAT depth : configuration->depthStencilFormats) {
        EXPECT_TRUE(depth != D3DFMT_D24X4S4 && depth != D3DFMT_D15S1) << depth;
      }
    }
  }
  D3DCAPS9 caps{};
  EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(direct3D->GetDeviceCaps(99, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
}

// Every windowed back-buffer format, depth-stencil format and multisample type the catalogue offers
// makes a working back buffer; what it does not offer is refused.
TEST_F(GlDeviceTest, EveryOfferedWindowedCombinationWorksAndOthersAreRefused) {
  StartUp();
  ApplicationDeviceEnumerator enumerator;
  ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
  int tried = 0;
  for (const auto& configuration : enumerator.GetAdapters()[0]->devices[0]->configurations) {
    if (!configuration->windowed) continue;
    for (D3DFORMAT depth : configuration->depthStencilFormats) {
      for (D3DMULTISAMPLE_TYPE samples : configuration->multiSampleTypes) {
        SCOPED_TRACE(std::to_string(configuration->backBufferFormat) + " " + std::to_string(depth) + " " +
                     std::to_string(samples));
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferFormat = configuration->backBufferFormat;
        p.BackBufferCount = 1;
        p.MultiSampleType = samples;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = depth;
        ASSERT_EQ(device->Reset(&p), S_OK);
        // Mid-grey comes back within half a step of the format's narrowest channel.
        ClearAndCheck(0x00808080, HalfStep(configuration->backBufferFormat));
        ++tried;
      }
    }
  }
  EXPECT_GT(tried, 0);

  struct Refused {
    const char* name;
    D3DFORMAT color;
    D3DFORMAT depth;
    D3DMULTISAMPLE_TYPE samples;
    DWORD quality;
  };
  const Refused refused[] = {
      {"no GL form of A8R3G3B2", D3DFMT_A8R3G3B2, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0},
      {"no 4-bit stencil", D3DFMT_X8R8G8B8, D3DFMT_D24X4S4, D3DMULTISAMPLE_NONE, 0},
      {"non-maskable levels", D3DFMT_X8R8G8B8, D3DFMT_D16, D3DMULTISAMPLE_NONMASKABLE, 0},
      {"a quality level beyond the one", D3DFMT_X8R8G8B8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 1},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferFormat = r.color;
    p.MultiSampleType = r.samples;
    p.MultiSampleQuality = r.quality;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = r.depth;
    EXPECT_LT(device->Reset(&p), 0);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << "a failed reset waits for another";
  }
  // A back buffer beyond GL's renderbuffer limit fails in the making; the device then draws nowhere
  // until a reset succeeds.
  D3DPRESENT_PARAMETERS huge = enumerator.MakePresentParameters(settings, 0);
  huge.BackBufferWidth = 1u << 20;
  huge.BackBufferHeight = 16;
  EXPECT_LT(device->Reset(&huge), 0);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ClearColour, 1.0f, 0);
  std::vector<D3DCOLOR> nothing;
  EXPECT_FALSE(GlReadBackBuffer(device, &nothing, nullptr, nullptr));

  D3DPRESENT_PARAMETERS good = enumerator.MakePresentParameters(settings, 0);
  EXPECT_EQ(device->Reset(&good), S_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
  ClearAndCheck(ClearColour);
}

TEST_F(GlDeviceTest, StartUpClearsTheClientSizedBackBufferAndPresents) {
  StartUp();
  EXPECT_TRUE(settings.windowed);
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
  UINT width = 0, height = 0;
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ClearColour, 1.0f, 0), S_OK);
  const std::vector<D3DCOLOR> pixels = ReadBack(&width, &height);
  const RECT client = ClientRect(window);
  EXPECT_EQ(width, static_cast<UINT>(client.right));
  EXPECT_EQ(height, static_cast<UINT>(client.bottom));
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[0], 0xFF79D3FFu) << "X8R8G8B8 reads back opaque";
  EXPECT_EQ(PixelsOff(pixels, ClearColour, 0), 0u);

  EXPECT_EQ(device->BeginScene(), S_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL) << "inside a scene";
  EXPECT_EQ(device->EndScene(), S_OK);
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
}

// Present shows the back buffer upright below the menu bar: the top half cleared red reaches the top of
// the client area, the bottom half blue its bottom; multisampled back buffers are resolved first.
TEST_F(GlDeviceTest, PresentShowsTheBackBufferUprightBelowTheMenuBar) {
  StartUp();
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_NE(menu, nullptr);
  SetMenu(window, menu);
  PumpMessages();
  const int menuHeight = WinMenuBarHeight(window);
  ASSERT_GT(menuHeight, 0);

  for (D3DMULTISAMPLE_TYPE samples : {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES}) {
    SCOPED_TRACE(samples);
    DWORD qualities = 0;
    if (FAILED(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, settings.windowedSettings.backBufferFormat,
                                                    TRUE, samples, &qualities))) {
      continue;
    }
    settings.windowedSettings.multiSampleType = samples;
    ApplicationDeviceEnumerator resetter;
    ASSERT_EQ(resetter.ResetDevice(device, settings, nullptr), S_OK);
    // A single-sampled client-sized back buffer is the window's own framebuffer when the window has its
    // formats (then Present copies nothing); a multisampled one never is. Both must show the same.
    const auto* glDevice = dynamic_cast<const GlDevice*>(device);
    ASSERT_NE(glDevice, nullptr);
    const bool windowFits = WindowFramebufferCarries(settings.windowedSettings.backBufferFormat,
                                                     settings.windowedSettings.depthStencilFormat);
    EXPECT_EQ(glDevice->DrawsIntoWindow(), samples == D3DMULTISAMPLE_NONE && windowFits);
    const RECT client = ClientRect(window);
    const LONG half = client.bottom / 2;
    const D3DRECT top{0, 0, client.right, half};
    const D3DRECT bottom{0, half, client.right, client.bottom};
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0), S_OK);
    ASSERT_EQ(device->Clear(1, &bottom, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0), S_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    // What Present drew into the window (the device's context is current after Present).
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(WinSdlWindow(window), &drawableWidth, &drawableHeight);
    ASSERT_EQ(drawableHeight, client.bottom + menuHeight);
    EXPECT_EQ(PresentedPixel(drawableHeight, 10, menuHeight + 1), 0xFFFF0000u) << "top of the client area";
    EXPECT_EQ(PresentedPixel(drawableHeight, 10, drawableHeight - 2), 0xFF0000FFu) << "bottom of the client area";
    EXPECT_EQ(PresentedPixel(drawableHeight, drawableWidth - 1, half + menuHeight - 1), 0xFFFF0000u);
    EXPECT_EQ(PresentedPixel(drawableHeight, drawableWidth - 1, half + menuHeight), 0xFF0000FFu)
        << "the back buffer is shown unscaled";
    EXPECT_NE(PresentedPixel(drawableHeight, 10, menuHeight / 2), 0xFFFF0000u)
        << "the menu bar is drawn over the top strip";
  }
}

// The application releases its device before it destroys its window; the other order must not crash.
TEST_F(GlDeviceTest, AWindowDestroyedBeforeItsDevice) {
  StartUp();
  DestroyWindow(window);
  window = nullptr;
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, ClearColour, 1.0f, 0), S_OK);
  std::vector<D3DCOLOR> pixels;
  EXPECT_TRUE(GlReadBackBuffer(device, &pixels, nullptr, nullptr));
  EXPECT_EQ(PixelsOff(pixels, ClearColour, 0), 0u);
  EXPECT_EQ(device->Release(), 0u);
  device = nullptr;
}

TEST_F(GlDeviceTest, ResizeAndResetTheBackBufferFollows) {
  StartUp();
  const RECT before = ClientRect(window);
  SetWindowPos(window, nullptr, 0, 0, 500, 380, SWP_NOMOVE | SWP_NOZORDER);
  PumpMessages();
  ApplicationDeviceEnumerator resetter;
  ASSERT_EQ(resetter.ResetDevice(device, settings, nullptr), S_OK);
  UINT width = 0, height = 0;
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, ClearColour, 1.0f, 0), S_OK);
  ReadBack(&width, &height);
  const RECT client = ClientRect(window);
  EXPECT_EQ(width, static_cast<UINT>(client.right));
  EXPECT_EQ(height, static_cast<UINT>(client.bottom));
  EXPECT_NE(RectText(client), RectText(before));
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
}

// One flow, because the keyboard focus is the X server's and tests of other processes may run beside
// this one: to fullscreen and back, then a fullscreen device lost with the focus and reset.
TEST_F(GlDeviceTest, FullscreenToggleAndLossByFocus) {
  StartUp();
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  SetMenu(window, menu);
  ApplicationDeviceEnumerator resetter;
  SDL_Window* sdl = WinSdlWindow(window);
  const D3DDISPLAYMODE& mode = settings.fullscreenSettings.displayMode;
  UINT width = 0, height = 0;

  // To fullscreen: a popup without menu, in a real fullscreen display mode, back buffer of the mode.
  settings.windowed = false;
  ASSERT_EQ(resetter.ResetDevice(device, settings, window), S_OK);
  PumpMessages();
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
  EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
  SDL_DisplayMode current{};
  ASSERT_EQ(SDL_GetWindowDisplayMode(sdl, &current), 0);
  EXPECT_EQ(current.w, static_cast<int>(mode.Width));
  EXPECT_EQ(current.h, static_cast<int>(mode.Height));
  ClearAndCheck(ClearColour);
  ReadBack(&width, &height);
  EXPECT_EQ(width, mode.Width);
  EXPECT_EQ(height, mode.Height);
  EXPECT_EQ(PresentWithFocus(), S_OK);

  // Back: at (50, 50), 400 by 400 outside, the caller puts its menu back.
  settings.windowed = true;
  ASSERT_EQ(resetter.ResetDevice(device, settings, window), S_OK);
  SetMenu(window, menu);
  PumpMessages();
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(RectText(outer), "50,50 400x400");
  EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(GetMenu(window), menu);
  ASSERT_EQ(resetter.ResetDevice(device, settings, nullptr), S_OK);  // the resize that follows
  ClearAndCheck(ClearColour);
  ReadBack(&width, &height);
  EXPECT_EQ(RectText(RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)}), RectText(ClientRect(window)));
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

  // A windowed device does not mind losing the focus.
  MoveFocus(window, false);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), S_OK);

  // A fullscreen one is lost with it until the focus is back and a reset has run.
  MoveFocus(window, true);
  settings.windowed = false;
  ASSERT_EQ(resetter.ResetDevice(device, settings, window), S_OK);
  PumpMessages();
  ASSERT_EQ(PresentWithFocus(), S_OK);

  MoveFocus(window, false);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS parameters = resetter.MakePresentParameters(settings, 0);
  EXPECT_EQ(device->Reset(&parameters), D3DERR_DEVICELOST) << "no reset while the focus is away";
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);

  // Focus back (again, should another test's window take it before the device looks).
  HRESULT level = D3DERR_DEVICELOST;
  for (int attempt = 0; attempt < 10 && level == D3DERR_DEVICELOST; ++attempt) {
    MoveFocus(window, true);
    level = device->TestCooperativeLevel();
  }
  EXPECT_EQ(level, D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << "until a reset, whatever the focus";
  ASSERT_EQ(resetter.ResetDevice(device, settings, window), S_OK);
  level = device->TestCooperativeLevel();
  EXPECT_TRUE(level == S_OK || !WinWindowHasFocus(window)) << std::hex << level;
  ClearAndCheck(ClearColour);
  EXPECT_EQ(PresentWithFocus(), S_OK);
}

// After a GPU reset the device waits for Reset, which makes a new context and renderer. Resources of
// the old context stay safe to hold and release but belong to no device any more.
TEST_F(GlDeviceTest, AResetContextIsRebuiltByReset) {
  StartUp();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), S_OK);
  auto* glDevice = dynamic_cast<GlDevice*>(device);
  ASSERT_NE(glDevice, nullptr);

  glDevice->TreatContextAsReset();
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << "the driver's reset is over";
  ApplicationDeviceEnumerator resetter;
  ASSERT_EQ(resetter.ResetDevice(device, settings, nullptr), S_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
  ClearAndCheck(ClearColour);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

  IDirect3DDevice9* owner = nullptr;
  EXPECT_LT(texture->GetDevice(&owner), 0);
  EXPECT_EQ(owner, nullptr);
  EXPECT_LT(device->SetTexture(0, texture), 0) << "a texture of the lost context is refused";
  texture->Release();
  IDirect3DTexture9* fresh = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &fresh, nullptr), S_OK);
  EXPECT_EQ(device->SetTexture(0, fresh), S_OK);
  EXPECT_EQ(device->SetTexture(0, nullptr), S_OK);
  fresh->Release();
}

// A texture format is offered exactly when the device can make textures of it: the capability checks
// choose their texture formats by asking.
TEST_F(GlDeviceTest, TextureFormatChecksMatchWhatTheDeviceMakes) {
  StartUp();
  const D3DFORMAT formats[] = {D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5,     D3DFMT_A8R8G8B8,
                               D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                               D3DFMT_A4R4G4B4, D3DFMT_L8,       D3DFMT_A8,       D3DFMT_R8G8B8,
                               D3DFMT_A8R3G3B2, D3DFMT_D16,      D3DFMT_INDEX16,  D3DFMT_UNKNOWN};
  int offered = 0;
  for (D3DFORMAT format : formats) {
    SCOPED_TRACE(format);
    const HRESULT check =
        direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, settings.windowedSettings.displayMode.Format, 0,
                                    D3DRTYPE_TEXTURE, format);
    IDirect3DTexture9* texture = nullptr;
    const HRESULT made = device->CreateTexture(16, 16, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr);
    EXPECT_EQ(SUCCEEDED(check), SUCCEEDED(made));
    offered += SUCCEEDED(check);
    SafeRelease(texture);
  }
  EXPECT_GE(offered, 4) << "the viewer needs one plain and one alpha format at least";
  EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                        D3DFMT_A8R8G8B8),
            D3DERR_NOTAVAILABLE)
      << "textures are not render targets here";
}

TEST_F(GlDeviceTest, CreationRefusesWhatItCannotMake) {
  StartUp();
  ApplicationDeviceEnumerator enumerator;
  D3DPRESENT_PARAMETERS p = enumerator.MakePresentParameters(settings, 0);
  IDirect3DDevice9* other = nullptr;
  struct Row {
    const char* name;
    UINT adapter;
    D3DDEVTYPE type;
    HWND window;
    DWORD flags;
    HRESULT result;
  };
  const Row rows[] = {
      {"no vertex processing flag", 0, D3DDEVTYPE_HAL, window, 0, D3DERR_INVALIDCALL},
      {"two vertex processing flags", 0, D3DDEVTYPE_HAL, window,
       D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
      {"the reference rasteriser is not here", 0, D3DDEVTYPE_REF, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
       D3DERR_NOTAVAILABLE},
      {"no such adapter", 7, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
      {"not a window", 0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(0x1234), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
       D3DERR_INVALIDCALL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(direct3D->CreateDevice(row.adapter, row.type, row.window, row.flags, &p, &other), row.result);
    EXPECT_EQ(other, nullptr);
  }
  // A second device on the same window works beside the first, each with its own context.
  ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &other), S_OK);
  EXPECT_GT(p.BackBufferWidth, 0u) << "a windowed size of 0 is written back as the client size";
  ASSERT_NE(dynamic_cast<GlDevice*>(other), nullptr);
  EXPECT_EQ(dynamic_cast<GlDevice*>(other)->BehaviorFlags(), D3DCREATE_HARDWARE_VERTEXPROCESSING);
  ASSERT_EQ(other->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00102030, 1.0f, 0), S_OK);
  ClearAndCheck(ClearColour);
  std::vector<D3DCOLOR> pixels;
  ASSERT_TRUE(GlReadBackBuffer(other, &pixels, nullptr, nullptr));
  EXPECT_EQ(PixelsOff(pixels, 0x00102030, 0), 0u);
  other->Release();
}

}  // namespace
