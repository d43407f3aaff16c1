// A recording window procedure and a fixture with the scripted window system installed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <ostream>

#include "platform/testing/window/scripted_window_system.h"
#include "platform/win/sdl_bridge.h"
#include "resources/resource_types.h"
#include "platform/win/win32.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  int depth;  // nesting of window-procedure calls when it arrived (1: outermost)
};

class WinTest : public ::testing::Test {
 protected:
  WinTest();
  ~WinTest() override;

  // Registers the recording class (once per test) and creates a window of it.
  HWND Create(DWORD style = WS_OVERLAPPEDWINDOW, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = 600,
              int height = 620, void* param = nullptr);
  // Takes every queued message (PM_REMOVE) and dispatches it; returns the messages taken.
  std::vector<MSG> Pump();
  // The messages of the given kind received so far.
  std::vector<Received> Of(UINT message) const;
  RECT Client(HWND window) const;
  RECT Outer(HWND window) const;

  ScriptedWindowSystem windows;
  std::vector<Received> received;
  // Runs inside the procedure for every message before recording; its result replaces
  // DefWindowProcA's when it returns true.
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;

  static WinTest* current;
  static int depth;
  static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
