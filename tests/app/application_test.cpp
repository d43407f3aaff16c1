// Start-up, frames, messages and release of the application on a described machine and a scripted
// window system.
#include "app/application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/device/recording_device.h"
#include "platform/testing/direct3d/test_direct3d.h"
#include "platform/testing/window/scripted_window_system.h"
#include "platform/win/sdl_bridge.h"
#include "resources/resource_types.h"

namespace {

// The Direct3D object the next start-up receives (its reference goes to the application), or null.
IDirect3D9* nextDirect3D = nullptr;
// Hands the object out once and clears the pointer, so a second call without a new object gets
// null, just like a machine without Direct3D.
IDirect3D9* CreateTestDirect3D(UINT sdkVersion) {
  EXPECT_EQ(sdkVersion, 32u);
  IDirect3D9* result = nextDirect3D;
  nextDirect3D = nullptr;
  return result;
}

// One adapter with three 60 Hz modes and a HAL device. Tests receive it by value and can plant
// failures without affecting each other.
TestMachine DesktopMachine() {
  TestMachine machine;
  TestAdapter adapter;
  adapter.description = "Test display";
  adapter.desktopMode = Mode(1280, 1024, 60, D3DFMT_X8R8G8B8);
  adapter.modes = {Mode(640, 480, 60, D3DFMT_X8R8G8B8), Mode(800, 600, 60, D3DFMT_X8R8G8B8),
                   Mode(1280, 1024, 60, D3DFMT_X8R8G8B8)};
  TestDeviceType hal;
  hal.type = D3DDEVTYPE_HAL;
  hal.caps = CapableCaps(D3DDEVTYPE_HAL, 0, false);
  adapter.deviceTypes = {hal};
  machine.adapters = {adapter};
  return machine;
}

// Counts exact name matches in the device's current log, so a test calls ClearLog first when
// earlier calls must not count.
int CountOf(const RecordingDevice& device, const std::string& method) {
  int count = 0;
  for (const RecordedCall& call : device.Calls()) count += call.method == method ? 1 : 0;
  return count;
}

class ApplicationTest : public ::testing::Test {
 protected:
  // Drops only the test's own reference. This body runs before the members are destroyed, so the
  // application may still hold its reference at that point.
  ~ApplicationTest() override {
    if (direct3D != nullptr) direct3D->Release();
  }
  // Starts the application on `machine`; the test keeps a reference on the Direct3D object.
  bool Start(TestMachine machine) {
    // The new object's first reference goes to the application through the factory. The AddRef
    // below gives the test its own, so direct3D stays usable even after a failed start or a full
    // release.
    direct3D = new TestDirect3D(std::move(machine));
    direct3D->AddRef();
    nextDirect3D = direct3D;
    return application.Start(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL);
  }
  // Dereferenced unchecked, so call it only after Start has succeeded.
  RecordingDevice& Device() { return *dynamic_cast<RecordingDevice*>(application.Device()); }
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A fatal assertion leaves only this helper, not the calling test. WM_QUIT fails because
      // tests that use Pump expect the application to keep running.
      ASSERT_NE(msg.message, WM_QUIT);
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // Runs frames of 1/64 s.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      // The counter runs at 1024 ticks a second, so 16 ticks make 1/64 s. Time moves only here,
      // which keeps frame counts exact.
      windows.AdvanceCounter(16);
      application.RunFrame();
    }
  }
  std::string Title() {
    char text[256] = {};
    GetWindowTextA(application.Window(), text, sizeof text);
    return text;
  }

  ScriptedWindowSystem windows;  // first: the application's timer reads its counter
  // The comma expression runs both setters while members are being initialised. They must come
  // before application, and members are initialised in declaration order; the bool itself carries
  // nothing.
  bool configured = (windows.SetFrequency(1024), windows.SetMenuBarHeight(19), true);
  Application application{&CreateTestDirect3D};
  TestDirect3D* direct3D = nullptr;
};

TEST_F(ApplicationTest, StartsWindowedWithMenuIconAndADevice) {
  ASSERT_TRUE(Start(DesktopMachine()));
  HWND window = application.Window();
  ASSERT_NE(window, nullptr);
  const ScriptedWindowSystem::NativeRecord* native = windows.Find(window);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->title, "Level of Detail");
  EXPECT_TRUE(native->visible);
  ASSERT_NE(native->icon, nullptr);
  EXPECT_EQ(native->icon->id, 102);
  RECT outer{};
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 600);
  EXPECT_EQ(outer.bottom - outer.top, 620);
  EXPECT_TRUE(application.Settings().windowed);
  // The same 19 the fixture configured, which shows that the window really has its menu bar.
  EXPECT_EQ(WinMenuBarHeight(window), 19);
  HMENU menu = GetMenu(window);
  EXPECT_EQ(GetMenuState(menu, 40013, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu, 40036, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu, 40014, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // Must be fatal, since the next line takes element 0. One call also means the first device
  // configuration tried was accepted.
  ASSERT_EQ(direct3D->CreateDeviceCalls().size(), 1u);
  const CreateDeviceCall& create = direct3D->CreateDeviceCalls()[0];
  EXPECT_EQ(create.focusWindow, window);
  EXPECT_TRUE(create.presentParameters.Windowed);
  EXPECT_TRUE(windows.MessageBoxes().empty());
  // Attaching the menu shrank the client area, and the device was reset to follow it.
  EXPECT_EQ(CountOf(Device(), "Reset"), 1);
}

// Each row breaks one step of start-up and leaves the others working. Whichever step fails, the
// user sees exactly one message box, and neither window nor device is left.
TEST_F(ApplicationTest, StartUpFailuresShowTheirFatalMessageAndLeaveNothing) {
  struct Case {
    const char* name;
    bool noDirect3D;
    HRESULT enumerationFailure;
    HRESULT creationFailure;
    const char* text;
  };
  const Case cases[] = {
      {"no Direct3D", true, S_OK, S_OK, "No compatible Direct3D object could be created."},
      {"enumeration", false, E_OUTOFMEMORY, S_OK, "Device enumeration failed. The application will now exit."},
      {"creation", false, S_OK, D3DERR_NOTAVAILABLE, "Device creation failed. The application will now exit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own window system, declared before the application so that it outlives
    // it. The checks below read this one, not the fixture's.
    ScriptedWindowSystem system;
    Application failing(&CreateTestDirect3D);
    TestMachine machine = DesktopMachine();
    machine.enumAdapterModesResult = c.enumerationFailure;
    machine.createDeviceResult = c.creationFailure;
    // The test keeps no reference here; the object belongs to the application, which must cope
    // with start-up failing.
    nextDirect3D = c.noDirect3D ? nullptr : new TestDirect3D(std::move(machine));
    EXPECT_FALSE(failing.Start(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL));
    ASSERT_EQ(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].text, c.text);
    EXPECT_EQ(system.MessageBoxes()[0].caption, "Fatal Error!");
    EXPECT_EQ(system.MessageBoxes()[0].type, MB_ICONERROR);
    EXPECT_EQ(system.MessageBoxes()[0].owner, 0u);
    EXPECT_EQ(failing.Window(), nullptr);
    EXPECT_EQ(failing.Device(), nullptr);
    for (const auto& native : system.Windows()) EXPECT_TRUE(native.destroyed) << "no window outlives start-up";
  }
}

TEST_F(ApplicationTest, EveryFrameClearsToTheSkyColourAndPresents) {
  ASSERT_TRUE(Start(DesktopMachine()));
  // Removes the start-up calls, including the reset caused by the menu, so the log holds just the
  // three frames.
  Device().ClearLog();
  Frames(3);
  std::vector<std::string> methods;
  for (const RecordedCall& call : Device().Calls()) methods.push_back(call.method);
  const std::vector<std::string> frame = {"Clear", "BeginScene", "EndScene", "Present"};
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), frame.begin(), frame.end());
  // Comparing the whole sequence catches an extra call or a changed order, which counting methods
  // would miss.
  EXPECT_EQ(methods, expected);
  const RecordedCall& clear = Device().Calls()[0];
  EXPECT_NE(clear.arguments.find("0x79D3FF"), std::string::npos) << clear.Text();
  // D3DCLEAR_TARGET (1) and D3DCLEAR_ZBUFFER (2) combine to 3. Arguments are logged as text, hence
  // the substring search.
  EXPECT_NE(clear.arguments.find("0x3"), std::string::npos) << "target and depth: " << clear.Text();
  EXPECT_EQ(clear.result, S_OK);
}

TEST_F(ApplicationTest, TitleShowsTheFrameRateWhenItChanges) {
  ASSERT_TRUE(Start(DesktopMachine()));
  // 64 * 16 = 1024 ticks, and an interval ends only once more than a second has passed. Frame 65
  // ends it, and the title shows the 65 frames counted, not 65 divided by the 65/64 s elapsed.
  Frames(64);  // exactly one second: the first interval is not complete yet
  EXPECT_EQ(Title(), "Level of Detail");
  Frames(1);
  EXPECT_EQ(Title(), "Level of Detail : 65 FPS - Tris Processed : 0");
  // The same rate again leaves the title alone.
  SetWindowTextA(application.Window(), "marker");
  // Another 65 frames complete a second interval with the same count. If the title were rewritten
  // anyway, the marker would be gone.
  Frames(65);
  EXPECT_EQ(Title(), "marker");
  // 1/32 s frames: 33 of them end the next interval at a new rate.
  for (int i = 0; i < 33; ++i) {
    // 32 of these frames give exactly 1024 ticks, which is not enough; the 33rd reaches 1056 and
    // ends the interval with a count of 33.
    windows.AdvanceCounter(32);
    application.RunFrame();
  }
  EXPECT_EQ(Title(), "Level of Detail : 33 FPS - Tris Processed : 0");
}

TEST_F(ApplicationTest, MinimisedWindowRunsNoFramesUntilRestored) {
  ASSERT_TRUE(Start(DesktopMachine()));
  HWND window = application.Window();
  windows.PushEvent(window, WindowEvent{WindowEventKind::Minimized, 0});
  // The pushed event takes effect only when the queue is pumped, so Active must be checked after
  // this.
  Pump();
  EXPECT_FALSE(application.Active());
  Device().ClearLog();
  // 70 frames last longer than a second, so the title would have changed had they been counted.
  Frames(70);
  EXPECT_TRUE(Device().Calls().empty());
  EXPECT_EQ(Title(), "Level of Detail") << "the title waits too";
  windows.PushEvent(window, WindowEvent{WindowEventKind::Restored, 0});
  Pump();
  EXPECT_TRUE(application.Active());
  // Checked before the next frame runs, so the reset came from handling the restore message and
  // not from drawing.
  EXPECT_EQ(CountOf(Device(), "Reset"), 1) << "the restored client size resets the device";
  Frames(1);
  EXPECT_EQ(CountOf(Device(), "Present"), 1);
}

TEST_F(ApplicationTest, LostDeviceWaitsForResetPermissionThenResets) {
  ASSERT_TRUE(Start(DesktopMachine()));
  Device().LoseDevice();
  // The loss is noticed by running a frame; the log is cleared afterwards so that only the waiting
  // frames are counted.
  Frames(1);
  EXPECT_TRUE(application.DeviceLost());
  Device().ClearLog();
  Frames(3);
  // Each waiting frame asks the device once and stops there, without drawing or trying a reset.
  EXPECT_EQ(CountOf(Device(), "TestCooperativeLevel"), 3);
  EXPECT_EQ(CountOf(Device(), "Clear"), 0) << "nothing is drawn while lost";
  EXPECT_EQ(CountOf(Device(), "Reset"), 0);
  Device().AllowReset();
  Device().ClearLog();
  Frames(1);
  EXPECT_FALSE(application.DeviceLost());
  // Resetting with the window restyles it to (50, 50), 400 by 400; that resize resets the device from
  // inside the restyling, and then the frame's own reset runs.
  EXPECT_EQ(CountOf(Device(), "Reset"), 2);
  RECT outer{};
  GetWindowRect(application.Window(), &outer);
  EXPECT_EQ(outer.left, 50);
  EXPECT_EQ(outer.top, 50);
  EXPECT_EQ(outer.right, 450);
  EXPECT_EQ(outer.bottom, 450);
  // The frame that resets the device goes on to draw, so no extra frame is lost after recovery.
  EXPECT_EQ(CountOf(Device(), "Present"), 1);
  EXPECT_EQ(Device().Calls().back().result, S_OK);
}

TEST_F(ApplicationTest, AFailedPresentOnADeviceThatIsNotLostDrawsAgainOnceTheDeviceSaysSo) {
  // Present may fail without a lost device (a refused call, a failed swap), or a lost device may come
  // back by itself; TestCooperativeLevel then answers S_OK and there is nothing to reset.
  struct Case {
    const char* name;
    HRESULT presentFailure;
    // How many frames after the failed Present still find the device lost.
    UINT stillLostFrames;
  };
  const Case cases[] = {
      {"refused Present", D3DERR_INVALIDCALL, 0},
      {"device back by itself", D3DERR_DEVICELOST, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWindowSystem system;
    Application running(&CreateTestDirect3D);
    nextDirect3D = new TestDirect3D(DesktopMachine());
    ASSERT_TRUE(running.Start(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL));
    auto& device = *dynamic_cast<RecordingDevice*>(running.Device());
    device.InjectFailure("Present", c.presentFailure);
    // Skipped for 0, so in the first case the very next frame is told the device is fine.
    if (c.stillLostFrames) device.InjectFailure("TestCooperativeLevel", D3DERR_DEVICELOST, c.stillLostFrames);
    running.RunFrame();
    EXPECT_TRUE(running.DeviceLost());
    // Uses up the planted answers, one per frame. In the second case frame 1 fails to present,
    // frames 2 and 3 are told the device is lost, and frame 4 draws.
    for (UINT i = 0; i < c.stillLostFrames; ++i) running.RunFrame();
    device.ClearLog();
    running.RunFrame();
    EXPECT_FALSE(running.DeviceLost());
    // The device answered S_OK by itself, so a reset here would be needless work.
    EXPECT_EQ(CountOf(device, "Reset"), 0);
    EXPECT_EQ(CountOf(device, "Clear"), 1);
    ASSERT_FALSE(device.Calls().empty());
    EXPECT_EQ(device.Calls().back().method, "Present");
    EXPECT_EQ(device.Calls().back().result, S_OK);
  }
}

TEST_F(ApplicationTest, TheStartUpSceneNameIsResolvedOnTheDiskLikeEveryDataName) {
  struct Case {
    const char* file;  // made in a fresh working directory, or none
    const char* expected;
  };
  const Case cases[] = {
      {"Data/Space_Scene.zem", "Data/Space_Scene.zem"},
      {"data/SPACE_SCENE.ZEM", "data/SPACE_SCENE.ZEM"},
      {nullptr, "Data\\Space_Scene.zem"},  // started elsewhere: the load fails on the name asked for
  };
  // The working directory belongs to the whole process, so it is saved here and restored for the
  // tests that follow.
  char previous[PATH_MAX];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no scene file");
    std::string directory = ::testing::TempDir() + "lod_app_cwd_XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(directory.data()), nullptr);
    if (c.file) {
      const std::filesystem::path file = std::filesystem::path(directory) / c.file;
      std::filesystem::create_directories(file.parent_path());
      // An empty file is enough, as the test looks at the resolved name and not at what is loaded.
      std::FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    ASSERT_EQ(chdir(directory.c_str()), 0);
    ScriptedWindowSystem system;
    Application started(&CreateTestDirect3D);
    nextDirect3D = new TestDirect3D(DesktopMachine());
    // The result is kept and asserted only after the directory has been restored and removed; a
    // fatal failure here would leave the process in the temporary directory. It must be true in
    // the third case too, so a missing scene file does not stop start-up.
    const bool ok = started.Start(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL);
    const std::string name = started.SceneFileName();
    started.ReleaseAll();
    ASSERT_EQ(chdir(previous), 0);
    std::filesystem::remove_all(directory);
    ASSERT_TRUE(ok);
    EXPECT_EQ(name, c.expected);
  }
}

TEST_F(ApplicationTest, CloseEscapeAndExitEndTheLoop) {
  struct Case {
    const char* name;
    std::function<void(ScriptedWindowSystem&, HWND)> act;
  };
  const Case cases[] = {
      {"window closed",
       [](ScriptedWindowSystem& s, HWND w) { s.PushEvent(w, WindowEvent{WindowEventKind::Close, 0}); }},
      {"Escape", [](ScriptedWindowSystem& s, HWND w) { s.PushKey(w, VK_ESCAPE, true); }},
      {"File > Exit", [](ScriptedWindowSystem&, HWND w) { EXPECT_TRUE(WinChooseMenuItem(w, 40006)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWindowSystem system;
    Application running(&CreateTestDirect3D);
    nextDirect3D = new TestDirect3D(DesktopMachine());
    ASSERT_TRUE(running.Start(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL));
    HWND window = running.Window();
    // Acts before the loop starts, so the loop finds the request waiting. If a request did not end
    // it, RunMessageLoop would not return and the test would hang rather than fail.
    c.act(system, window);
    EXPECT_EQ(running.RunMessageLoop(), 0u);
    EXPECT_TRUE(IsWindow(window)) << "the window lives until everything is released";
    // ReleaseAll is what destroys the window; leaving the loop does not.
    EXPECT_TRUE(running.ReleaseAll());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(running.ReleaseAll()) << "a second release finds nothing to do";
  }
}

TEST_F(ApplicationTest, OtherKeysAndCommandsAreConsumedWithoutEffect) {
  ASSERT_TRUE(Start(DesktopMachine()));
  HWND window = application.Window();
  windows.PushKey(window, VK_RETURN, true);
  windows.PushKey(window, 'A', true);
  EXPECT_TRUE(WinChooseMenuItem(window, 40013));
  Pump();
  MSG msg;
  // An empty queue shows that neither the keys nor the command posted a quit or any other message.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // Sent directly, so the window procedure's own answer is seen; 0 means the key was handled.
  EXPECT_EQ(SendMessageA(window, WM_KEYDOWN, VK_SPACE, 0), 0);
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(ApplicationTest, ReleaseDropsEveryReference) {
  ASSERT_TRUE(Start(DesktopMachine()));
  IDirect3DDevice9* device = application.Device();
  // Keeps the device alive through ReleaseAll so its count can be read. The Release below must
  // then be the last one, and the pointer is dead after it.
  device->AddRef();
  EXPECT_TRUE(application.ReleaseAll());
  EXPECT_EQ(device->Release(), 0u) << "the application held exactly one device reference";
  // AddRef returns the new count: the fixture's reference plus this one. The extra one is given
  // back at once, and the fixture's destructor drops the other.
  EXPECT_EQ(direct3D->AddRef(), 2u) << "only the test's own reference and this one are left";
  direct3D->Release();
}

}  // namespace
