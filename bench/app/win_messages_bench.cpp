// Costs of the window layer's per-frame calls: an empty poll (scripted and on SDL), a posted message's
// round trip through the queue to its procedure, a sent message, and the key-state reads of a frame.
#include <benchmark/benchmark.h>

#include "platform/testing/window/scripted_window_system.h"
#include "platform/win/win32.h"

namespace {

// Returns the wParam of WM_USER, so the 1 that PostedRoundTrip and SentMessage pass comes back as
// their measured result; other messages, those of window creation included, get default handling.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return static_cast<LRESULT>(wParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &Procedure;
  windowClass.lpszClassName = "bench";
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, "bench", "bench", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 600, 620, nullptr,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

void EmptyPollScripted(benchmark::State& state) {
  // Never named again: it must exist before MakeWindow, so that the window and the polls belong to
  // the scripted system.
  ScriptedWindowSystem windows;
  MakeWindow();
  MSG msg;
  for (auto _ : state) benchmark::DoNotOptimize(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}
BENCHMARK(EmptyPollScripted);

void EmptyPollSdl(benchmark::State& state) {
  WinInstallWindowSystem(nullptr);
  HWND window = MakeWindow();
  if (window == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  MSG msg;
  // Messages left by window creation are drained in the first iterations; after that an iteration
  // is normally one poll that finds nothing.
  for (auto _ : state) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  DestroyWindow(window);
}
BENCHMARK(EmptyPollSdl);

void PostedRoundTrip(benchmark::State& state) {
  ScriptedWindowSystem windows;
  HWND window = MakeWindow();
  MSG msg;
  // One message is posted and one removed per iteration, so the queue does not grow however many
  // iterations run.
  for (auto _ : state) {
    PostMessageA(window, WM_USER, 1, 0);
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    benchmark::DoNotOptimize(DispatchMessageA(&msg));
  }
}
BENCHMARK(PostedRoundTrip);

void SentMessage(benchmark::State& state) {
  ScriptedWindowSystem windows;
  HWND window = MakeWindow();
  // SendMessageA calls the procedure directly and returns its result, so no queue cost is
  // included.
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(window, WM_USER, 1, 0));
}
BENCHMARK(SentMessage);

void KeyboardStateOfAFrame(benchmark::State& state) {
  ScriptedWindowSystem windows;
  BYTE keys[256];
  for (auto _ : state) {
    GetKeyboardState(keys);
    // Combining both reads in one value keeps the compiler from discarding either.
    benchmark::DoNotOptimize(keys[VK_UP] | GetKeyState(VK_SHIFT));
  }
}
BENCHMARK(KeyboardStateOfAFrame);

}  // namespace

BENCHMARK_MAIN();
