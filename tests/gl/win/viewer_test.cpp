// The first program end to end on this machine's real Direct3D: start-up as far as the device, frames
// that clear to the sky colour and present, the frame rate in the title, and the ways out.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/gl/gl_read_back.h"
#include "platform/win/sdl_bridge.h"
#include "platform/win/window_system.h"

namespace {

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LOD_MESSAGE_BOXES", "stderr", 1);  // a failing start-up must not wait for a click here
    WinInstallWindowSystem(nullptr);
    if (!application.Start(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL)) {
      GTEST_SKIP() << "no display or no OpenGL 3.3 here";
    }
  }
  void TearDown() override { application.ReleaseAll(); }

  // Pumps messages and runs frames for `seconds` of real time; false when the program quit.
  bool RunFor(double seconds) {
    LARGE_INTEGER frequency{}, start{}, now{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    do {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        DispatchMessageA(&msg);
      }
      application.RunFrame();
      QueryPerformanceCounter(&now);
    } while (static_cast<double>(now.QuadPart - start.QuadPart) < seconds * static_cast<double>(frequency.QuadPart));
    return true;
  }
  std::string Title() {
    char text[256] = {};
    GetWindowTextA(application.Window(), text, sizeof text);
    return text;
  }

  Application application{&Direct3DCreate9};
};

TEST_F(ViewerTest, ClearsTheClientAreaBelowTheMenuAndShowsTheFrameRate) {
  HWND window = application.Window();
  ASSERT_NE(WinSdlWindow(window), nullptr);
  EXPECT_TRUE(application.Settings().windowed);
  EXPECT_GT(WinMenuBarHeight(window), 0);
  EXPECT_EQ(Title(), "Level of Detail");
  ASSERT_TRUE(RunFor(1.3));
  EXPECT_TRUE(std::regex_match(Title(), std::regex("Level of Detail : [1-9][0-9]* FPS - Tris Processed : 0")))
      << Title();
  EXPECT_FALSE(application.DeviceLost());

  // The back buffer is the client area (below the menu bar), cleared to 0x0079D3FF.
  application.RunFrame();
  std::vector<D3DCOLOR> pixels;
  UINT width = 0, height = 0;
  ASSERT_TRUE(GlReadBackBuffer(application.Device(), &pixels, &width, &height));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(static_cast<LONG>(width), client.right);
  EXPECT_EQ(static_cast<LONG>(height), client.bottom);
  for (UINT index : {0u, width * height / 2, width * height - 1}) {
    EXPECT_EQ(pixels[index] & 0x00FFFFFFu, 0x0079D3FFu & 0x00FFFFFFu) << "pixel " << index;
  }
}

TEST_F(ViewerTest, EscapeQuits) {
  SDL_Window* sdl = WinSdlWindow(application.Window());
  ASSERT_NE(sdl, nullptr);
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = SDL_GetWindowID(sdl);
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  EXPECT_EQ(application.RunMessageLoop(), 0u);
}

TEST_F(ViewerTest, ClosingTheWindowQuits) {
  SDL_Window* sdl = WinSdlWindow(application.Window());
  ASSERT_NE(sdl, nullptr);
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(sdl);
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  EXPECT_EQ(application.RunMessageLoop(), 0u);
}

}  // namespace
