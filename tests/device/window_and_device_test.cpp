// Window creation and restyling, device creation and reset, and the present parameters, on a scripted
// window system and the test Direct3D.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/application_device_enumerator.h"
#include "platform/testing/device/recording_device.h"
#include "platform/testing/direct3d/test_direct3d.h"
#include "platform/testing/window/scripted_window_system.h"
#include "tests/device/test_machines.h"

namespace {

// The outer corner expected after windowed creation comes from the first two values: a default
// position of (120, 90) less 3 and 22 gives (117, 68).
constexpr NativeFrame Frame{3, 22, 3, 3};

// A window procedure takes no argument of the test's own, so what it saw is passed out through
// this variable. It outlives a single test, so a test that checks it must clear it before creating
// the window.
void* createParamSeen = nullptr;
LRESULT CALLBACK_Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // lParam points to a CREATESTRUCTA only for messages such as WM_CREATE, so the cast has to stay
  // behind this check.
  if (message == WM_CREATE) createParamSeen = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
  return DefWindowProcA(window, message, wParam, lParam);
}

// Builds one block that the machine from Typical() accepts; callers vary only the vertex
// processing and the mode.
ModeSettings Block(VertexProcessingType vp, D3DDISPLAYMODE mode) {
  ModeSettings block;
  block.adapterOrdinal = 0;
  block.displayMode = mode;
  block.deviceType = D3DDEVTYPE_HAL;
  block.backBufferFormat = D3DFMT_X8R8G8B8;
  block.depthStencilFormat = D3DFMT_D24S8;
  block.multiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  // Quality levels count from 0. Typical() reports two levels for 4 samples on 32-bit formats, so
  // 1 is the highest that can be asked for.
  block.multiSampleQuality = 1;
  block.vertexProcessingType = vp;
  block.presentInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return block;
}

// Fills both blocks whichever one is active, and makes them differ in vertex processing, mode and
// back-buffer format. A test that gets values from the inactive block therefore fails instead of
// passing by coincidence.
DeviceSettings Settings(bool windowed) {
  DeviceSettings settings;
  settings.windowed = windowed;
  settings.windowedSettings = Block(HARDWARE_VP, Mode(1280, 1024, 60, D3DFMT_X8R8G8B8));
  settings.fullscreenSettings = Block(PURE_HARDWARE_VP, Mode(800, 600, 75, D3DFMT_X8R8G8B8));
  // Accepted although it differs from the display format, because Typical() allows A8R8G8B8 on an
  // X8R8G8B8 display.
  settings.fullscreenSettings.backBufferFormat = D3DFMT_A8R8G8B8;
  return settings;
}

// Gives the outer rectangle, frame included, as "left,top WIDTHxHEIGHT": edges 30, 40, 530, 490
// become "30,40 500x450".
std::string RectText(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
         "x" + std::to_string(rect.bottom - rect.top);
}

// WS_POPUP is the top bit, so a popup's style is negative as a LONG; the cast lets it compare
// equal to the unsigned WS_ constants.
DWORD Style(HWND window) { return static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)); }

// Each test gets its own scripted window system, test Direct3D and enumerator already filled from
// Typical(). Tests drive the enumerator, then compare what the window system and Direct3D
// recorded. TearDown drops the fixture's Direct3D reference while the enumerator still exists; the
// members are destroyed after that.
class WindowAndDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    windows.SetFrame(Frame);
    windows.SetDefaultPosition(120, 90);
    direct3D = new TestDirect3D(Typical());
    ASSERT_EQ(enumerator.Enumerate(direct3D), S_OK);
  }
  // GoogleTest runs this even when an assertion in SetUp fails; direct3D is already set by the
  // time that assertion is made.
  void TearDown() override { direct3D->Release(); }

  // Passing a null window makes the enumerator create one. The check is an EXPECT because ASSERT
  // macros cannot be used in a function that returns a value, so callers look at the returned
  // handle themselves.
  HWND Create(const DeviceSettings& settings, DWORD extraFlags = 0) {
    EXPECT_EQ(enumerator.CreateWindowAndDevice(settings, extraFlags, nullptr, CALLBACK_Procedure, "Level of Detail",
                                               600, 620, &marker),
              S_OK);
    return enumerator.GetWindow();
  }

  // Declared before the enumerator and so destroyed after it.
  ScriptedWindowSystem windows;
  TestDirect3D* direct3D = nullptr;
  ApplicationDeviceEnumerator enumerator;
  // Only its address matters: it is the creation parameter expected back in WM_CREATE.
  int marker = 0;
};

TEST_F(WindowAndDevice, WindowedCreationMakesAHiddenOverlappedWindowAndTheDevice) {
  createParamSeen = nullptr;
  HWND window = Create(Settings(true), D3DCREATE_FPU_PRESERVE);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(createParamSeen, &marker);
  EXPECT_EQ(Style(window), WS_OVERLAPPEDWINDOW);
  // 600 by 620 is the outside size, and the frame is not added to it.
  EXPECT_EQ(RectText(window), "117,68 600x620");
  ASSERT_NE(windows.Find(window), nullptr);
  EXPECT_FALSE(windows.Find(window)->visible) << "the application shows it after attaching its menu";
  EXPECT_EQ(windows.Find(window)->title, "Level of Detail");

  ASSERT_EQ(direct3D->CreateDeviceCalls().size(), 1u);
  const CreateDeviceCall& call = direct3D->CreateDeviceCalls()[0];
  EXPECT_EQ(call.adapter, 0u);
  EXPECT_EQ(call.deviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(call.focusWindow, window);
  EXPECT_EQ(call.behaviorFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
  EXPECT_EQ(call.presentParameters.Windowed, TRUE);
  // In windowed mode a size of 0 tells Direct3D to use the client area of the window.
  EXPECT_EQ(call.presentParameters.BackBufferWidth, 0u);

  // GetDevice adds a reference for its caller, which is why the test must release the device at
  // the end.
  IDirect3DDevice9* device = enumerator.GetDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(static_cast<RecordingDevice*>(device)->RefCount(), 2u) << "one for the enumerator, one for us";
  device->Release();
}

// The 600 by 620 that Create asks for is ignored here; the size comes from the 800 by 600 mode of
// the fullscreen block.
TEST_F(WindowAndDevice, FullscreenCreationMakesAVisiblePopupCoveringTheMode) {
  HWND window = Create(Settings(false));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Style(window), WS_POPUP | WS_VISIBLE);
  ASSERT_NE(windows.Find(window), nullptr);
  EXPECT_TRUE(windows.Find(window)->visible);
  EXPECT_EQ(windows.Find(window)->x, 0);
  EXPECT_EQ(windows.Find(window)->y, 0);
  EXPECT_EQ(windows.Find(window)->width, 800);
  EXPECT_EQ(windows.Find(window)->height, 600);
  ASSERT_EQ(direct3D->CreateDeviceCalls().size(), 1u);
  EXPECT_EQ(direct3D->CreateDeviceCalls()[0].behaviorFlags,
            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
  EXPECT_EQ(direct3D->CreateDeviceCalls()[0].presentParameters.BackBufferWidth, 800u);
}

// Passing an existing window skips creation, so the null procedure and title and the default sizes
// go unused. Each call still creates a device.
TEST_F(WindowAndDevice, AnExistingWindowIsRestyledForTheActiveBlock) {
  HWND window = Create(Settings(true));
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_NE(menu, nullptr);
  SetMenu(window, menu);
  SetWindowPos(window, nullptr, 30, 40, 500, 450, SWP_NOZORDER);

  // Fullscreen: the menu goes, the window becomes a popup over the mode.
  ASSERT_EQ(enumerator.CreateWindowAndDevice(Settings(false), 0, window, nullptr, nullptr, CW_USEDEFAULT,
                                             CW_USEDEFAULT, nullptr),
            S_OK);
  EXPECT_EQ(enumerator.GetWindow(), window);
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_EQ(Style(window), WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(windows.Find(window)->x, 0);
  EXPECT_EQ(windows.Find(window)->width, 800);
  EXPECT_EQ(windows.Find(window)->height, 600);

  // Windowed: the frame comes back around the rectangle the window has.
  SetWindowPos(window, nullptr, 30, 40, 500, 450, SWP_NOZORDER);
  ASSERT_EQ(enumerator.CreateWindowAndDevice(Settings(true), 0, window, nullptr, nullptr, CW_USEDEFAULT,
                                             CW_USEDEFAULT, nullptr),
            S_OK);
  EXPECT_EQ(Style(window), WS_OVERLAPPEDWINDOW | WS_VISIBLE) << "shown by SWP_SHOWWINDOW";
  // The outer rectangle is kept and the frame is taken from inside it. A frame added outside would
  // give "27,18 506x475".
  EXPECT_EQ(RectText(window), "30,40 500x450");
  EXPECT_TRUE(windows.Find(window)->visible);
  EXPECT_EQ(windows.Windows().size(), 1u) << "only the first call creates a window";
  // One from Create and one from each of the two restyling calls.
  EXPECT_EQ(direct3D->CreateDeviceCalls().size(), 3u);
}

// The steps build on each other: the window left by the second failure is the one handed to the
// third call.
TEST_F(WindowAndDevice, CreationFailures) {
  windows.FailNextWindow();
  EXPECT_EQ(enumerator.CreateWindowAndDevice(Settings(true), 0, nullptr, CALLBACK_Procedure, "Level of Detail", 600,
                                             620, nullptr),
            E_FAIL);
  EXPECT_EQ(enumerator.GetDevice(), nullptr);
  // A failed window ends the call before Direct3D is asked for anything.
  EXPECT_TRUE(direct3D->CreateDeviceCalls().empty());

  // The machine can be changed after enumeration; the scripted code must come back unaltered.
  direct3D->Machine().createDeviceResult = E_OUTOFMEMORY;
  EXPECT_EQ(enumerator.CreateWindowAndDevice(Settings(true), 0, nullptr, CALLBACK_Procedure, "Level of Detail", 600,
                                             620, nullptr),
            E_OUTOFMEMORY);
  EXPECT_EQ(enumerator.GetDevice(), nullptr);
  EXPECT_NE(enumerator.GetWindow(), nullptr) << "the window made in the same call stays";

  // A zeroed record (both choices failed) asks for device type 0, which Direct3D refuses.
  direct3D->Machine().createDeviceResult = S_OK;
  // With the scripted result back at S_OK, the refusal below can only come from the zeroed values.
  DeviceSettings zeroed{};
  EXPECT_EQ(enumerator.CreateWindowAndDevice(zeroed, 0, enumerator.GetWindow(), nullptr, nullptr, 0, 0, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(enumerator.GetDevice(), nullptr);
}

// The last two rows lie outside the enumeration. They add no vertex processing flag, yet the call
// still reaches Direct3D, which refuses it.
TEST_F(WindowAndDevice, VertexProcessingMapsToCreationFlags) {
  struct Row {
    VertexProcessingType type;
    DWORD flags;
    HRESULT result;
  };
  const Row rows[] = {
      {PURE_HARDWARE_VP, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, S_OK},
      {HARDWARE_VP, D3DCREATE_HARDWARE_VERTEXPROCESSING, S_OK},
      {MIXED_VP, D3DCREATE_MIXED_VERTEXPROCESSING, S_OK},
      {SOFTWARE_VP, D3DCREATE_SOFTWARE_VERTEXPROCESSING, S_OK},
      {static_cast<VertexProcessingType>(0), 0, D3DERR_INVALIDCALL},
      {static_cast<VertexProcessingType>(9), 0, D3DERR_INVALIDCALL},
  };
  HWND window = Create(Settings(true));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    DeviceSettings settings = Settings(true);
    settings.windowedSettings.vertexProcessingType = row.type;
    EXPECT_EQ(enumerator.CreateWindowAndDevice(settings, D3DCREATE_MULTITHREADED, window, nullptr, nullptr, 0, 0,
                                               nullptr),
              row.result);
    // Refused calls are recorded too, so the flags can be checked on every row. For type 9 only
    // D3DCREATE_MULTITHREADED is left, which shows that the extra flags are merged in rather than
    // replaced.
    EXPECT_EQ(direct3D->CreateDeviceCalls().back().behaviorFlags, row.flags | D3DCREATE_MULTITHREADED);
  }
}

// Needs no fixture, since the parameters are worked out from the settings and the extra flags
// alone.
TEST(PresentParameters, FollowTheActiveBlock) {
  DeviceEnumerator never;  // needs no catalogue
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed ? "windowed" : "fullscreen");
    const DeviceSettings settings = Settings(windowed);
    const ModeSettings& block = settings.Active();
    const D3DPRESENT_PARAMETERS p = never.MakePresentParameters(settings, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(p.BackBufferWidth, windowed ? 0u : 800u);
    EXPECT_EQ(p.BackBufferHeight, windowed ? 0u : 600u);
    EXPECT_EQ(p.BackBufferFormat, block.backBufferFormat);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(p.MultiSampleQuality, 1u);
    // Direct3D 9 allows multisampling only with this swap effect.
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    // With a null device window Direct3D presents to the focus window.
    EXPECT_EQ(p.hDeviceWindow, nullptr);
    EXPECT_EQ(p.Windowed, windowed ? TRUE : FALSE);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    // The caller passes only the lockable flag; the depth-stencil discard is added by
    // MakePresentParameters.
    EXPECT_EQ(p.Flags, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    // Direct3D 9 requires a rate of 0 for a windowed device, so the block's 60 Hz must not get
    // through.
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, windowed ? 0u : 75u);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  }
}

TEST_F(WindowAndDevice, ResetRestylesTheWindowAndResetsTheDevice) {
  HWND window = Create(Settings(true));
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  SetMenu(window, menu);
  // The cast holds because the test Direct3D hands out recording devices. The added reference is
  // released at the end of the test.
  auto* device = static_cast<RecordingDevice*>(enumerator.GetDevice());
  ASSERT_NE(device, nullptr);
  DeviceEnumerator resetter;  // a fresh, never enumerated enumerator, as the application uses

  // Without a window the window keeps its style, place and size.
  SetWindowPos(window, nullptr, 30, 40, 500, 450, SWP_NOZORDER);
  EXPECT_EQ(resetter.ResetDevice(device, Settings(true), nullptr), S_OK);
  EXPECT_EQ(RectText(window), "30,40 500x450");
  EXPECT_EQ(GetMenu(window), menu);
  EXPECT_EQ(device->PresentParameters().Windowed, TRUE);

  // To fullscreen: popup over the mode, no menu.
  EXPECT_EQ(resetter.ResetDevice(device, Settings(false), window), S_OK);
  EXPECT_EQ(Style(window), WS_POPUP | WS_VISIBLE);
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_EQ(windows.Find(window)->width, 800);
  EXPECT_EQ(device->PresentParameters().BackBufferWidth, 800u);

  // Back to windowed: always (50, 50) and 400 by 400 outside.
  EXPECT_EQ(resetter.ResetDevice(device, Settings(true), window), S_OK);
  EXPECT_EQ(Style(window), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(RectText(window), "50,50 400x400");
  EXPECT_TRUE(windows.Find(window)->visible);
  // Counts the three resets so far: without a window, to fullscreen and back to windowed.
  EXPECT_EQ(device->ResetCount(), 3u);

  // A failing reset passes its code on.
  device->InjectFailure("Reset", D3DERR_DEVICELOST);
  EXPECT_EQ(resetter.ResetDevice(device, Settings(true), nullptr), D3DERR_DEVICELOST);
  device->Release();
}

// Uses an enumerator of its own in an inner block, because the fixture's lives on past the end of
// the test body.
TEST_F(WindowAndDevice, TheEnumeratorsDeviceReferenceGoesWithIt) {
  IDirect3DDevice9* device = nullptr;
  {
    ApplicationDeviceEnumerator local;
    ASSERT_EQ(local.Enumerate(direct3D), S_OK);
    ASSERT_EQ(local.CreateWindowAndDevice(Settings(true), 0, nullptr, CALLBACK_Procedure, "Level of Detail", 600, 620,
                                          nullptr),
              S_OK);
    device = local.GetDevice();
  }
  ASSERT_NE(device, nullptr);
  // Release returns the references left. 0 means the destroyed enumerator had already given up its
  // own, and this one was the last.
  EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
