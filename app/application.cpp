#include "app/application.h"

#include <cstdio>

#include "device/application_device_enumerator.h"
#include "platform/d3dx/files/path_resolver.h"

namespace {

constexpr const char* StartupSceneFile = "Data\\Space_Scene.zem";
constexpr const char* WindowTitle = "Level of Detail";
constexpr const char* TitleFormat = "Level of Detail : %s - Tris Processed : %i";
constexpr int WindowWidth = 600;
constexpr int WindowHeight = 620;
constexpr D3DCOLOR ClearColour = 0x0079D3FF;
constexpr WORD MainMenu = 101;
constexpr WORD MainIcon = 102;

// Menu commands.
constexpr WORD CommandExit = 40006;
constexpr UINT CommandSolid = 40013, CommandWireframe = 40014;
constexpr UINT CommandFirstPerson = 40036, CommandOrbit = 40037;

constexpr const char* FatalCaption = "Fatal Error!";
constexpr const char* NoDirect3DText = "No compatible Direct3D object could be created.";
constexpr const char* EnumerationFailedText = "Device enumeration failed. The application will now exit.";
constexpr const char* CreationFailedText = "Device creation failed. The application will now exit.";
constexpr const char* ShutdownFailedText =
    "Failed to shut system down correctly, please check file named 'debug.txt'.\r\n\r\n"
    "If the problem persists, please contact technical support.";

// The name the scene loaders open for a scene file name written the Windows way ("Data\Space_Scene.zem"):
// resolved on this disk as every other data name is (separators and letter case), or the name as given
// when nothing matches, so that the load fails on the name that was asked for.
std::string SceneFileOnDisk(const char* name) {
  std::string found = ResolveFilePath(name);
  return found.empty() ? std::string(name) : found;
}

// Formatting buffers, used by the one thread only; static so a frame allocates nothing.
char frameRateText[FrameTimer::FrameRateTextSize];
char titleText[256];

}  // namespace

Application::Application(Direct3DFactory createDirect3D) : createDirect3D(createDirect3D) {}

Application::~Application() { ReleaseAll(); }

bool Application::Start(HINSTANCE, LPCSTR, int) {
  sceneFileName = SceneFileOnDisk(StartupSceneFile);
  if (!OpenGraphics()) {
    ReleaseAll();
    return false;
  }
  active = true;
  return true;
}

bool Application::OpenGraphics() {
  ApplicationDeviceEnumerator enumerator;
  direct3D = createDirect3D(D3D_SDK_VERSION);
  if (direct3D == nullptr) {
    MessageBoxA(window, NoDirect3DText, FatalCaption, MB_ICONERROR);
    return false;
  }
  if (FAILED(enumerator.Enumerate(direct3D))) {
    MessageBoxA(window, EnumerationFailedText, FatalCaption, MB_ICONERROR);
    return false;
  }
  // Both choices may fail; the windowed one runs last, so the program starts windowed whenever it can.
  D3DDISPLAYMODE preferred{640, 480, 0, D3DFMT_UNKNOWN};
  enumerator.ChooseFullscreenSettings(deviceSettings, &preferred, false, false);
  enumerator.ChooseWindowedSettings(deviceSettings, false, false);
  if (FAILED(enumerator.CreateWindowAndDevice(deviceSettings, 0, nullptr, &Application::WindowProcedure, WindowTitle,
                                              WindowWidth, WindowHeight, this))) {
    MessageBoxA(window, CreationFailedText, FatalCaption, MB_ICONERROR);
    // A window made before the device failed would otherwise outlive the release (a fullscreen one is
    // visible); ReleaseAll destroys it.
    window = enumerator.GetWindow();
    return false;
  }
  device = enumerator.GetDevice();
  window = enumerator.GetWindow();

  icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(MainIcon));
  menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(MainMenu));
  SetClassLongA(window, GCL_HICON, reinterpret_cast<LONG_PTR>(icon));
  if (deviceSettings.windowed) SetMenu(window, menu);
  CheckMenuRadioItem(menu, CommandSolid, CommandWireframe, CommandSolid, MF_BYCOMMAND);
  CheckMenuRadioItem(menu, CommandFirstPerson, CommandOrbit, CommandFirstPerson, MF_BYCOMMAND);

  RECT client{};
  GetClientRect(window, &client);
  viewportX = client.left;
  viewportY = client.top;
  viewportWidth = client.right - client.left;
  viewportHeight = client.bottom - client.top;
  ShowWindow(window, SW_SHOW);
  return true;
}

UINT Application::RunMessageLoop() {
  MSG msg;
  for (;;) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 0;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      RunFrame();
    }
  }
}

void Application::RunFrame() {
  timer.Update(0);
  if (!active) return;

  if (timer.FramesPerSecond(nullptr) != lastFrameRate) {
    lastFrameRate = timer.FramesPerSecond(frameRateText);
    std::snprintf(titleText, sizeof titleText, TitleFormat, frameRateText, trianglesDrawn);
    SetWindowTextA(window, titleText);
  }

  if (deviceLost) {
    // The device says what it needs. D3DERR_DEVICENOTRESET: a reset. S_OK: nothing, it was not lost (the
    // failed Present was refused for another reason) or came back by itself; waiting for a reset request
    // that never comes would leave every later frame empty. Anything else: it is still lost.
    const HRESULT level = device->TestCooperativeLevel();
    if (level == D3DERR_DEVICENOTRESET) {
      ApplicationDeviceEnumerator enumerator;
      enumerator.ResetDevice(device, deviceSettings, window);  // a failure shows at the next Present
    } else if (level != D3D_OK) {
      return;
    }
    deviceLost = false;
  }

  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ClearColour, 1.0f, 0);
  device->BeginScene();
  device->EndScene();
  if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr))) deviceLost = true;
}

bool Application::ReleaseAll() {
  SafeRelease(device);
  SafeRelease(direct3D);
  if (menu != nullptr) {
    DestroyMenu(menu);
    menu = nullptr;
  }
  if (window != nullptr) {
    SetMenu(window, nullptr);
    DestroyWindow(window);
    window = nullptr;
  }
  sceneFileName.clear();
  return true;
}

LRESULT Application::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* application = reinterpret_cast<Application*>(GetWindowLongA(window, GWL_USERDATA));
  if (application == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return application->HandleMessage(window, message, wParam, lParam);
}

LRESULT Application::HandleMessage(HWND received, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
    case WM_CLOSE:
      // The window itself is destroyed by ReleaseAll after the loop.
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      Resize(wParam);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == CommandExit) {
        SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
      }
      return DefWindowProcA(received, message, wParam, lParam);
    default:
      return DefWindowProcA(received, message, wParam, lParam);
  }
}

void Application::Resize(WPARAM kind) {
  if (kind == SIZE_MINIMIZED) {
    active = false;
    return;
  }
  active = true;
  // During creation the window is not yet ours; its first WM_SIZE only marks the program active.
  if (window == nullptr) return;
  RECT client{};
  GetClientRect(window, &client);
  viewportWidth = client.right - client.left;
  viewportHeight = client.bottom - client.top;
  if (device != nullptr) {
    ApplicationDeviceEnumerator enumerator;
    enumerator.ResetDevice(device, deviceSettings, nullptr);  // a failure shows at the next Present
  }
}

int RunApplication(Application& application, HINSTANCE instance, LPCSTR commandLine, int showCommand) {
  if (!application.Start(instance, commandLine, showCommand)) return 0;
  const UINT exitCode = application.RunMessageLoop();
  if (!application.ReleaseAll()) {
    MessageBoxA(nullptr, ShutdownFailedText, "Non-Fatal Error", MB_ICONWARNING);
  }
  return static_cast<int>(exitCode);
}
