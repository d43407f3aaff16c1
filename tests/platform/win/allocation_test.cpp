// The per-frame paths of the window layer allocate nothing once warmed up: the message round trip,
// an empty poll, the frame timer, the menu bar (also after a check moved) and the title. This
// executable counts every operator new.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/frame_timer.h"
#include "platform/testing/window/scripted_window_system.h"
#include "platform/win/sdl_bridge.h"
#include "platform/win/win32.h"

namespace {
// Only differences between two readings matter, so what gtest and the set-up allocate before the
// first reading does not disturb a result.
long allocations = 0;
}  // namespace

// The standard library's default operator new[] forwards here, so plain array allocations are
// counted as well. Direct calls to malloc are not.
void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would look like exhausted memory, so a zero size asks for one
  // byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class FrameAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.lpszClassName = "Level of Detail";
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, "Level of Detail", "Level of Detail", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 600, 620, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
    SetMenu(window, menu);
  }
  // One frame: post, drain, time, set the title, draw, then move the clock on by 1000 counts. The
  // title is formatted into a stack buffer, so the test adds no allocation of its own.
  void Round(int i) {
    char title[64];
    std::snprintf(title, sizeof title, "Level of Detail : %3d FPS - Tris Processed : 0", i % 1000);
    PostMessageA(window, WM_USER, static_cast<WPARAM>(i), 0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    timer.Update(0);
    timer.FramesPerSecond(text);
    SetWindowTextA(window, title);
    WinDrawOverlay(window);
    windows.AdvanceCounter(1000);
  }

  ScriptedWindowSystem windows;
  FrameTimer timer;
  char text[FrameTimer::FrameRateTextSize];
  HWND window = nullptr;
  HMENU menu = nullptr;
};

TEST_F(FrameAllocationTest, FramesAllocateNothing) {
  // Ten warm-up rounds let reused buffers reach their steady size before the baseline is read.
  for (int i = 0; i < 10; ++i) Round(i);
  const long before = allocations;
  // Without this check, a counter that is never reached would make the zero difference below pass
  // for nothing.
  ASSERT_GT(before, 0) << "the counter sees the allocations of setting up";
  for (int i = 0; i < 1000; ++i) Round(i);
  EXPECT_EQ(allocations - before, 0);
}

TEST_F(FrameAllocationTest, AMovedRadioCheckRedrawsTheBarWithoutAllocating) {
  for (int i = 0; i < 10; ++i) Round(i);
  const long before = allocations;
  for (int i = 0; i < 100; ++i) {
    // i % 2 alternates between 40013 and 40014, so the check really moves in each pass.
    CheckMenuRadioItem(menu, 40013, 40014, 40013 + static_cast<UINT>(i % 2), MF_BYCOMMAND);
    EnableMenuItem(menu, 40021, MF_BYCOMMAND | (i % 3 == 0 ? MF_GRAYED : MF_ENABLED));
    Round(i);
  }
  EXPECT_EQ(allocations - before, 0);
  // The 10 warm-up rounds and the 100 counted ones draw the bar once each.
  EXPECT_EQ(windows.MenuBarDraws(), 110);
}

}  // namespace
