/*
 * Records what test windows receive and provides the helpers that create windows, drain the queue
 * and query rectangles. A window procedure has no fixture argument, so Procedure finds the running
 * test through the static pointer that the constructor sets and the destructor clears. Pump
 * dispatches into Procedure, which records the message, offers it to the test's handler and falls
 * back to DefWindowProcA.
 */
#include "tests/platform/win/win_test_support.h"

WinTest* WinTest::current = nullptr;
int WinTest::depth = 0;

WinTest::WinTest() { current = this; }
WinTest::~WinTest() { current = nullptr; }

LRESULT WinTest::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ++depth;
  // Recording comes before the handler, so an outer message is listed ahead of those its handler
  // sends.
  current->received.push_back(Received{window, message, wParam, lParam, depth});
  LRESULT result = 0;
  bool handled = current->handler && current->handler(window, message, wParam, lParam, &result);
  if (!handled) result = DefWindowProcA(window, message, wParam, lParam);
  --depth;
  return result;
}

HWND WinTest::Create(DWORD style, int x, int y, int width, int height, void* param) {
  WNDCLASSA windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = &WinTest::Procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = "Level of Detail";
  RegisterClassA(&windowClass);  // a second registration fails, as on Win32, and is harmless
  return CreateWindowExA(0, "Level of Detail", "Level of Detail", style, x, y, width, height, nullptr, nullptr,
                         GetModuleHandleA(nullptr), param);
}

std::vector<MSG> WinTest::Pump() {
  std::vector<MSG> taken;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(msg);
    // The quit message is returned to the caller but not dispatched, and the pump ends there.
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return taken;
}

std::vector<Received> WinTest::Of(UINT message) const {
  std::vector<Received> result;
  for (const Received& r : received) {
    if (r.message == message) result.push_back(r);
  }
  return result;
}

RECT WinTest::Client(HWND window) const {
  // The -1 values make a failed query stand out from a client area that is really empty.
  RECT rect{-1, -1, -1, -1};
  GetClientRect(window, &rect);
  return rect;
}

RECT WinTest::Outer(HWND window) const {
  RECT rect{-1, -1, -1, -1};
  GetWindowRect(window, &rect);
  return rect;
}
