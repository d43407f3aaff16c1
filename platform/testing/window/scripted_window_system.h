// A window system a test scripts: it installs itself (with a fresh Win32 state) for its lifetime, and
// records native windows, message boxes, capture and cursor changes, while the test feeds events,
// cursor positions and counter values.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/win/window_system.h"

class ScriptedWindowSystem final : public WindowSystem {
 public:
  struct NativeRecord {
    NativeWindow id = 0;
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool bordered = false;
    bool resizable = false;
    bool minimized = false;
    bool destroyed = false;
    const IconResource* icon = nullptr;
  };
  struct MessageBoxRecord {
    NativeWindow owner;
    std::string text;
    std::string caption;
    UINT type;
  };

  ScriptedWindowSystem();
  ~ScriptedWindowSystem() override;
  ScriptedWindowSystem(const ScriptedWindowSystem&) = delete;
  ScriptedWindowSystem& operator=(const ScriptedWindowSystem&) = delete;

  // ---- Script ----
  // Queues an event for the window behind a handle; PeekMessageA turns it into messages.
  void PushEvent(HWND window, WindowEvent event);
  void PushKey(HWND window, int virtualKey, bool down);
  void PushButton(HWND window, int button, bool down, int x, int y);  // content coordinates
  void SetCursor(POINT point) { cursor_ = point; }
  // No high-resolution counter: QueryPerformanceFrequency fails.
  void RemovePerformanceCounter() { hasCounter_ = false; }
  void SetFrequency(LONGLONG frequency) { frequency_ = frequency; }
  void SetCounter(LONGLONG value) { counter_ = value; }
  void AdvanceCounter(LONGLONG ticks) { counter_ += ticks; }
  void SetMilliseconds(DWORD value) { milliseconds_ = value; }
  void AdvanceMilliseconds(DWORD ms) { milliseconds_ += ms; }
  // Every counter (or millisecond) read advances it by this much after reading.
  void SetCounterStep(LONGLONG ticks) { counterStep_ = ticks; }
  void SetMillisecondStep(DWORD ms) { millisecondStep_ = ms; }
  // Frame around window content that outer rectangles include.
  void SetFrame(NativeFrame frame) { frame_ = frame; }
  void SetMenuBarHeight(int height) { menuBarHeight_ = height; }
  // Where CW_USEDEFAULT windows are placed.
  void SetDefaultPosition(int x, int y) { defaultX_ = x, defaultY_ = y; }
  // The next CreateNativeWindow fails.
  void FailNextWindow() { failNextWindow_ = true; }
  // The id the next drawn menu bar reports as chosen (as if clicked).
  void ChooseOnNextDraw(UINT id) { chooseOnDraw_ = id; }

  // ---- Record ----
  const std::vector<NativeRecord>& Windows() const { return windows_; }
  const NativeRecord* Find(HWND window) const;
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }
  bool Captured() const { return captured_; }
  int CursorShape() const { return cursorShape_; }
  int MenuBarDraws() const { return menuBarDraws_; }
  const std::vector<MenuBarItem>& LastMenuBar() const { return lastMenuBar_; }
  int MenuBarReleases() const { return menuBarReleases_; }

  // ---- WindowSystem ----
  NativeWindow CreateNativeWindow(const NativeWindowParams& params) override;
  void DestroyNativeWindow(NativeWindow window) override;
  void SetNativeTitle(NativeWindow window, const char* title) override;
  void SetNativeGeometry(NativeWindow window, int x, int y, int width, int height) override;
  void GetNativeGeometry(NativeWindow window, int* x, int* y, int* width, int* height) override;
  void SetNativeStyle(NativeWindow window, bool bordered, bool resizable) override;
  void SetNativeVisible(NativeWindow window, bool visible) override;
  void SetNativeMinimized(NativeWindow window, bool minimized) override;
  NativeFrame GetNativeFrame(NativeWindow window) override;
  void SetNativeIcon(NativeWindow window, const IconResource* icon) override;
  bool NextEvent(WindowEvent* event) override;
  POINT GetCursorScreenPos() override { return cursor_; }
  void SetCursorScreenPos(POINT point) override { cursor_ = point; }
  void SetMouseCapture(bool captured) override { captured_ = captured; }
  void SetCursorShape(int shape) override { cursorShape_ = shape; }
  bool GetCounterFrequency(LONGLONG* frequency) override;
  LONGLONG GetCounter() override;
  DWORD GetMilliseconds() override;
  int ShowMessageBox(NativeWindow owner, const char* text, const char* caption, UINT type) override;
  int MenuBarHeight() override { return menuBarHeight_; }
  void DrawMenuBar(NativeWindow window, const MenuBarItem* items, int count, UINT* chosen) override;
  void ReleaseMenuBar(NativeWindow window) override;

 private:
  NativeRecord* Record(NativeWindow window);

  WindowSystem* previous_;
  std::vector<NativeRecord> windows_;
  std::deque<WindowEvent> events_;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::vector<MenuBarItem> lastMenuBar_;
  POINT cursor_{0, 0};
  bool hasCounter_ = true;
  LONGLONG frequency_ = 1000000;
  LONGLONG counter_ = 0;
  LONGLONG counterStep_ = 0;
  DWORD milliseconds_ = 0;
  DWORD millisecondStep_ = 0;
  NativeFrame frame_{0, 0, 0, 0};
  int menuBarHeight_ = 20;
  int defaultX_ = 100, defaultY_ = 80;
  bool failNextWindow_ = false;
  bool captured_ = false;
  int cursorShape_ = -1;
  UINT chooseOnDraw_ = 0;
  int menuBarDraws_ = 0;
  int menuBarReleases_ = 0;
};
