// The Win32 layer's own state: classes, windows, menus, the message queue, key states and capture.
// Internal to platform/win. One state exists per installed window system.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/win32.h"
#include "platform/win/window_system.h"

struct IconResource;

namespace win {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
};

struct Window {
  HWND handle = nullptr;
  NativeWindow native = 0;
  WindowClass* windowClass = nullptr;
  WNDPROC procedure = nullptr;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR userData = 0;
  int x = 0, y = 0, width = 0, height = 0;  // content rectangle (menu bar included)
  bool visible = false;
  bool minimized = false;
  bool focused = true;
  HMENU menu = nullptr;
  // Client size last reported by WM_SIZE, so a change is reported once, whatever caused it.
  int reportedWidth = -1, reportedHeight = -1;
  // The menu bar as last flattened for drawing, and the menu generation it was built from.
  std::vector<MenuBarItem> barItems;
  unsigned barGeneration = 0;
};

struct MenuItem {
  std::string text;   // as in the resource, with mnemonics
  std::string label;  // as drawn: mnemonics removed, made unique for the menu bar
  UINT id = 0;
  UINT flags = 0;  // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP, MF_SEPARATOR
  HMENU submenu = nullptr;
};

struct Menu {
  HMENU handle = nullptr;
  std::vector<MenuItem> items;
};

// Messages in arrival order. Removal from the front (the usual case) costs nothing and the storage
// is reused, so a steady message flow allocates nothing.
class MessageQueue {
 public:
  void Push(const MSG& msg);
  std::size_t Size() const { return messages_.size() - head_; }
  const MSG& At(std::size_t index) const { return messages_[head_ + index]; }
  void Remove(std::size_t index);

 private:
  std::vector<MSG> messages_;
  std::size_t head_ = 0;
};

struct State {
  explicit State(WindowSystem* system) : system(system) {}
  ~State();

  WindowSystem* system;
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::unordered_map<UINT_PTR, std::unique_ptr<Window>> windows;
  std::unordered_map<UINT_PTR, std::unique_ptr<Menu>> menus;
  std::unordered_map<int, HICON> icons;      // icon resource id -> handle
  std::unordered_map<UINT_PTR, const IconResource*> iconResources;
  std::unordered_map<int, HCURSOR> cursors;  // cursor shape -> handle
  std::unordered_map<UINT_PTR, int> cursorShapes;
  MessageQueue queue;
  bool quitPosted = false;
  int quitCode = 0;
  BYTE keys[256] = {};
  // Keys and buttons as the window system last reported them (ahead of `keys` while messages wait):
  // the button and modifier flags of mouse messages.
  bool inputDown[256] = {};
  HWND capture = nullptr;
  HCURSOR cursor = nullptr;
  UINT_PTR nextHandle = 0x100;
  ATOM nextAtom = 0xC000;
  unsigned menuGeneration = 1;  // bumped by every change a menu bar shows
};

// The current state, made with the real window system on first use.
State& Current();

template <typename Handle>
Handle NewHandle(State& state) {
  return reinterpret_cast<Handle>(state.nextHandle++);
}
inline UINT_PTR Key(const void* handle) { return reinterpret_cast<UINT_PTR>(handle); }

Window* FindWindow(State& state, HWND handle);
Window* FindNativeWindow(State& state, NativeWindow native);
Menu* FindMenu(State& state, HMENU handle);

// Client size of a window (content minus the attached menu bar; 0 by 0 while minimised).
void ClientSize(State& state, const Window& window, int* width, int* height);
// Sends WM_SIZE when the client size differs from the one last reported. May run the window
// procedure, which may destroy the window: callers look the window up again afterwards.
void ReportSizeIfChanged(State& state, HWND handle);

// Turns a window-system event into queued messages.
void QueueEvent(State& state, const WindowEvent& event);
// Updates key states as a key or button message leaves the queue.
void TrackKeyMessage(State& state, const MSG& msg);

// Detaches a menu from every window showing it.
void DetachMenuEverywhere(State& state, HMENU menu);
void DestroyMenuTree(State& state, HMENU menu);
// The window's menu bar as the window system draws it, rebuilt only after a menu changed.
const std::vector<MenuBarItem>& MenuBarItems(State& state, Window& window);

// The real window system (SDL2 + Dear ImGui), made on first use and kept for the whole run.
WindowSystem* RealWindowSystem();

}  // namespace win
