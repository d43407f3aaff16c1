// Keyboard and mouse state, capture and cursor, counters, module resources, message boxes, and the
// bridge the GL device uses.
#include <cassert>
#include <cstring>

#include "platform/win/sdl_bridge.h"
#include "platform/win/win_state.h"
#include "resources/resource_types.h"

namespace {

// The program's own module handle; any non-null value serves, since there is only one module.
HMODULE ProgramModule() { return reinterpret_cast<HMODULE>(static_cast<UINT_PTR>(0x400000)); }

// Stock objects are never drawn with; they only need distinct non-null handles.
struct StockObject {
  int unused;
};
// Only the address of this object is ever used: `GetStockObject` hands it out as the brush handle.
StockObject WhiteBrush;

}  // namespace

// Copies the states in `keys`, which change as key and button messages leave the queue. Input that
// is still waiting in the queue is therefore not in the copy.
BOOL GetKeyboardState(BYTE* keyState) {
  assert(keyState != nullptr && "GetKeyboardState needs a 256-byte buffer");
  std::memcpy(keyState, win::Current().keys, 256);
  return TRUE;
}

// Each stored byte keeps "down" in bit 0x80 and the toggle in bit 0x01. A byte of 0x81 becomes
// 0xFF81, which is negative as a SHORT, so callers may test either the sign or bit 0x8000. The
// mask keeps the index inside the 256 entries: 0x141 reads entry 0x41.
SHORT GetKeyState(int virtualKey) {
  const BYTE value = win::Current().keys[virtualKey & 0xFF];
  SHORT result = (value & 0x80) ? static_cast<SHORT>(0xFF80) : 0;
  if (value & 0x01) result = static_cast<SHORT>(result | 0x0001);
  return result;
}

HWND SetCapture(HWND window) {
  win::State& state = win::Current();
  HWND previous = state.capture;
  // A handle that names no window, null included, leaves the capture as it was. Giving the capture
  // up goes through `ReleaseCapture`.
  if (win::FindWindow(state, window) == nullptr) return previous;
  state.capture = window;
  state.system->SetMouseCapture(true);
  return previous;
}

BOOL ReleaseCapture() {
  win::State& state = win::Current();
  // The window system is told only when a window really held the capture, so repeated calls do
  // nothing more. `DestroyRecord` relies on this function to keep `capture` from naming a window
  // that is gone.
  if (state.capture != nullptr) {
    state.capture = nullptr;
    state.system->SetMouseCapture(false);
  }
  return TRUE;
}

HWND GetCapture() { return win::Current().capture; }

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  *point = win::Current().system->GetCursorScreenPos();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  win::Current().system->SetCursorScreenPos(POINT{x, y});
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  win::State& state = win::Current();
  HCURSOR previous = state.cursor;
  auto shape = state.cursorShapes.find(win::Key(cursor));
  if (cursor != nullptr && shape == state.cursorShapes.end()) return previous;  // not a cursor
  state.cursor = cursor;
  // For a null cursor `shape` is the end iterator, since no handle has the key 0, so it must not
  // be read; shape 0 is passed instead.
  state.system->SetCursorShape(cursor == nullptr ? 0 : shape->second);
  return previous;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  assert(frequency != nullptr && "QueryPerformanceFrequency needs a result");
  LONGLONG value = 0;
  // A reported frequency of zero or less counts as unavailable, so a caller that sees TRUE can
  // divide by the result. On failure the result is still written, as 0.
  const bool available = win::Current().system->GetCounterFrequency(&value) && value > 0;
  frequency->QuadPart = available ? value : 0;
  return available ? TRUE : FALSE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  assert(count != nullptr && "QueryPerformanceCounter needs a result");
  count->QuadPart = win::Current().system->GetCounter();
  return TRUE;
}

DWORD timeGetTime() { return win::Current().system->GetMilliseconds(); }

// Any name, even the program's own, gives null; only a null name yields the module handle.
HMODULE GetModuleHandleA(LPCSTR moduleName) { return moduleName == nullptr ? ProgramModule() : nullptr; }

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  // The name must be an integer id packed into the pointer. Testing that first matters because the
  // next line turns the pointer itself into the id and never reads text through it.
  if (instance != ProgramModule() || !IS_INTRESOURCE(name)) return nullptr;
  const int id = static_cast<int>(reinterpret_cast<UINT_PTR>(name));
  const IconResource* resource = FindIconResource(id);
  if (resource == nullptr) return nullptr;
  win::State& state = win::Current();
  // Loading the same id again returns the handle made the first time, so equal ids compare equal
  // and no further handles are used up.
  auto known = state.icons.find(id);
  if (known != state.icons.end()) return known->second;
  HICON icon = win::NewHandle<HICON>(state);
  state.icons.emplace(id, icon);
  // The reverse map, from handle to image, is what `CreateWindowExA` and `SetClassLongA` use to
  // find the icon to give the window system.
  state.iconResources.emplace(win::Key(icon), resource);
  return icon;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // Only the system's own cursors exist; the program has no cursor resources.
  if (instance != nullptr || !IS_INTRESOURCE(name) || name != IDC_ARROW) return nullptr;
  const int shape = static_cast<int>(reinterpret_cast<UINT_PTR>(name));
  win::State& state = win::Current();
  auto known = state.cursors.find(shape);
  if (known != state.cursors.end()) return known->second;
  HCURSOR cursor = win::NewHandle<HCURSOR>(state);
  state.cursors.emplace(shape, cursor);
  // `SetCursor` accepts only handles found in this map, so a new cursor must be entered here as
  // well as in `cursors`.
  state.cursorShapes.emplace(win::Key(cursor), shape);
  return cursor;
}

void* GetStockObject(int object) { return object == WHITE_BRUSH ? &WhiteBrush : nullptr; }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, owner);
  // An owner that is not a known window becomes native window 0, so the box is still shown. Null
  // text turns into an empty string.
  return state.system->ShowMessageBox(window != nullptr ? window->native : 0, text != nullptr ? text : "",
                                      caption != nullptr ? caption : "Error", type);
}

SDL_Window* WinSdlWindow(HWND handle) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  return window == nullptr ? nullptr : state.system->GetSdlWindow(window->native);
}

bool WinWindowHasFocus(HWND handle) {
  win::Window* window = win::FindWindow(win::Current(), handle);
  return window != nullptr && window->focused;
}

// Gives the height that `ClientSize` takes off the content: 0 without a menu or a window,
// otherwise the window system's bar height.
int WinMenuBarHeight(HWND handle) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  return window == nullptr || window->menu == nullptr ? 0 : state.system->MenuBarHeight();
}

void WinDrawOverlay(HWND handle) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  // A minimised window, or one without a menu, draws no bar and so cannot yield a choice.
  if (window == nullptr || window->menu == nullptr || window->minimized) return;
  const std::vector<MenuBarItem>& items = win::MenuBarItems(state, *window);
  UINT chosen = 0;
  state.system->DrawMenuBar(window->native, items.data(), static_cast<int>(items.size()), &chosen);
  // The choice is acted on only after drawing has finished. `items` refers to a list kept inside
  // the window, and neither it nor `window` is used after this call, so the handling may change
  // the menu or the window.
  if (chosen != 0) WinChooseMenuItem(handle, chosen);
}

void WinReleaseOverlay(HWND handle) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  // The menu is not checked, so a bar drawn before its menu was detached can still be released.
  if (window != nullptr) state.system->ReleaseMenuBar(window->native);
}
