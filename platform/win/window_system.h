// The window system under the Win32 services: what platform/win asks of SDL (or of a test's
// scripted stand-in). The Win32 layer keeps windows, classes, menus, the message queue and key state
// itself; a window system only makes native windows, reports what happened to them, and provides the
// cursor, counters, message boxes and the menu bar's look.
//
// Geometry is of the native window's content (the drawable, menu bar included), in screen
// coordinates; the Win32 layer adds the frame to make outer rectangles.
#pragma once

#include <cstdint>

#include "platform/win/win_defs.h"

struct SDL_Window;
struct IconResource;

// A window system's own handle for a native window; 0 is none.
using NativeWindow = std::uintptr_t;

struct NativeWindowParams {
  const char* title;
  bool placeByWindowSystem;  // the window system picks the position (x, y are ignored)
  int x, y, width, height;   // content rectangle
  bool visible;
  bool bordered;   // caption and frame
  bool resizable;  // thick frame
};

struct NativeFrame {
  int left, top, right, bottom;  // frame thickness around the content
};

enum class WindowEventKind {
  Close,
  Resized,  // width, height: the new content size
  Moved,    // x, y: the new content position
  Minimized,
  Restored,
  FocusGained,
  FocusLost,
  KeyDown,  // virtualKey, scanCode, extended, repeat
  KeyUp,
  ButtonDown,  // button (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON), x, y in content coordinates
  ButtonUp,
  MouseMove,  // x, y in content coordinates
};

struct WindowEvent {
  WindowEventKind kind;
  NativeWindow window;
  int x = 0, y = 0, width = 0, height = 0;
  int virtualKey = 0;
  int scanCode = 0;
  bool extended = false;
  bool repeat = false;
  int button = 0;
};

// A menu entry as the window system draws it.
struct MenuBarItem {
  const char* label;  // mnemonics removed
  UINT id;            // command id (items), 0 otherwise
  bool separator;
  bool popup;  // the next entries up to the matching end belong to it
  bool endPopup;
  bool checked;
  bool grayed;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // ---- Native windows ----
  virtual NativeWindow CreateNativeWindow(const NativeWindowParams& params) = 0;  // 0 on failure
  virtual void DestroyNativeWindow(NativeWindow window) = 0;
  virtual void SetNativeTitle(NativeWindow window, const char* title) = 0;
  virtual void SetNativeGeometry(NativeWindow window, int x, int y, int width, int height) = 0;
  virtual void GetNativeGeometry(NativeWindow window, int* x, int* y, int* width, int* height) = 0;
  virtual void SetNativeStyle(NativeWindow window, bool bordered, bool resizable) = 0;
  virtual void SetNativeVisible(NativeWindow window, bool visible) = 0;
  virtual void SetNativeMinimized(NativeWindow window, bool minimized) = 0;
  virtual NativeFrame GetNativeFrame(NativeWindow window) = 0;
  virtual void SetNativeIcon(NativeWindow window, const IconResource* icon) = 0;
  virtual SDL_Window* GetSdlWindow(NativeWindow) { return nullptr; }

  // ---- Events: takes the next one without waiting; false when there is none ----
  virtual bool NextEvent(WindowEvent* event) = 0;

  // ---- Cursor and capture ----
  virtual POINT GetCursorScreenPos() = 0;
  virtual void SetCursorScreenPos(POINT point) = 0;
  virtual void SetMouseCapture(bool captured) = 0;
  // Shape 0 hides the cursor; other values are the cursor resource ids (IDC_ARROW's 32512, ...).
  virtual void SetCursorShape(int shape) = 0;

  // ---- Counters ----
  virtual bool GetCounterFrequency(LONGLONG* frequency) = 0;  // false: no high-resolution counter
  virtual LONGLONG GetCounter() = 0;
  virtual DWORD GetMilliseconds() = 0;

  // ---- Message boxes: returns the button pressed (IDOK) ----
  virtual int ShowMessageBox(NativeWindow owner, const char* text, const char* caption, UINT type) = 0;

  // ---- Menu bar ----
  virtual int MenuBarHeight() = 0;
  // Draws the bar in the window's current GL context; *chosen receives the id of an item the user
  // picked (0 for none).
  virtual void DrawMenuBar(NativeWindow window, const MenuBarItem* items, int count, UINT* chosen) = 0;
  virtual void ReleaseMenuBar(NativeWindow window) = 0;
};

// Installs the window system the Win32 services use, with a fresh Win32 state (no classes, windows,
// menus or messages); returns the previous one. Null goes back to the real (SDL) window system.
// The caller keeps ownership and must reinstall the previous system before destroying its own.
WindowSystem* WinInstallWindowSystem(WindowSystem* system);

// The user picked a menu item of the window's menu bar: posts WM_COMMAND with its id, unless the
// item is missing or greyed. True when posted.
bool WinChooseMenuItem(HWND window, UINT id);

// The native window behind a handle (0 for none).
NativeWindow WinNativeWindow(HWND window);
