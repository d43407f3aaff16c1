// The application: start-up as far as the device, the non-blocking message loop, the frame (timer,
// title, lost-device recovery, clear and present), the window procedure and the release of
// everything. One instance lives for the whole run.
//
// Handled messages so far: close and destroy (quit), Escape (quit), File > Exit (close), and resizing
// (minimised windows run no frames; a new client size resets the device).
#pragma once

#include <string>

#include "app/frame_timer.h"
#include "device/device_settings.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win/win32.h"

class Application {
 public:
  // Makes the Direct3D object at start-up: Direct3DCreate9 in the program, a described machine in tests.
  using Direct3DFactory = IDirect3D9* (*)(UINT sdkVersion);

  explicit Application(Direct3DFactory createDirect3D);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Start-up; false when the program must end (the failing step has shown its message).
  bool Start(HINSTANCE instance, LPCSTR commandLine, int showCommand);
  // Runs frames whenever no message waits, until WM_QUIT; returns the exit code (0).
  UINT RunMessageLoop();
  // Releases the device, the Direct3D object, the menu and the window; safe to repeat.
  bool ReleaseAll();

  static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // One frame of the loop (public so tests can step frames without a message loop).
  void RunFrame();

  HWND Window() const { return window; }
  IDirect3DDevice9* Device() const { return device; }
  const DeviceSettings& Settings() const { return deviceSettings; }
  bool Active() const { return active; }
  bool DeviceLost() const { return deviceLost; }
  // The scene file shown, or to be loaded, as the loaders open it.
  const std::string& SceneFileName() const { return sceneFileName; }

 private:
  bool OpenGraphics();
  void Resize(WPARAM kind);

  Direct3DFactory createDirect3D;
  FrameTimer timer;
  UINT lastFrameRate = 0;
  HWND window = nullptr;
  HICON icon = nullptr;
  HMENU menu = nullptr;
  bool deviceLost = false;
  bool active = false;
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  DeviceSettings deviceSettings{};
  INT viewportX = 0, viewportY = 0;
  INT viewportWidth = 0, viewportHeight = 0;
  std::string sceneFileName;
  INT trianglesDrawn = 0;  // the scene's count of the last frame; no scene is drawn yet
};

// The program entry's work: start, loop, release (with the shutdown warning if releasing fails).
int RunApplication(Application& application, HINSTANCE instance, LPCSTR commandLine, int showCommand);
