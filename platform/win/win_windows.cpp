// Window classes and windows: creation with WM_CREATE and its parameter, styles, placement, the
// client area below the menu bar, titles and destruction.
#include <cassert>
#include <cstring>
#include <strings.h>

#include "platform/win/win_state.h"

namespace win {
namespace {

// Size of a window created with CW_USEDEFAULT as its width.
constexpr int DefaultWidth = 640;
constexpr int DefaultHeight = 480;

// In Win32 WS_CAPTION covers two style bits, so either of them alone makes the window bordered.
bool Bordered(DWORD style) { return (style & WS_CAPTION) != 0; }
bool Resizable(DWORD style) { return (style & WS_THICKFRAME) != 0; }

// A class can be named by text, compared without regard to case, or by the atom from
// `RegisterClassA` packed into the pointer. The atom test decides which, and must come before the
// comparison because an atom is not an address that can be read.
WindowClass* FindClass(State& state, LPCSTR name) {
  if (name == nullptr) return nullptr;
  for (auto& windowClass : state.classes) {
    if (IS_INTRESOURCE(name) ? windowClass->atom == static_cast<ATOM>(reinterpret_cast<UINT_PTR>(name))
                             : strcasecmp(windowClass->name.c_str(), name) == 0) {
      return windowClass.get();
    }
  }
  return nullptr;
}

void SetVisible(State& state, Window& window, bool visible) {
  if (window.visible == visible) return;
  window.visible = visible;
  state.system->SetNativeVisible(window.native, visible);
}

// Looks the window up again because the procedure may already have destroyed it while handling
// WM_DESTROY or WM_NCDESTROY. The record is erased last, since the capture, menu and native steps
// still need it. An attached menu is destroyed along with its window.
void DestroyRecord(State& state, HWND handle) {
  Window* window = FindWindow(state, handle);
  if (window == nullptr) return;
  if (state.capture == handle) ReleaseCapture();
  if (window->menu != nullptr) DestroyMenuTree(state, window->menu);
  if (window->native != 0) state.system->DestroyNativeWindow(window->native);
  state.windows.erase(Key(handle));
}

}  // namespace
}  // namespace win

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  assert(windowClass != nullptr && "RegisterClassA needs a class record");
  win::State& state = win::Current();
  if (windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName)) return 0;
  // Because the lookup ignores case, "Main" and "MAIN" count as the same class and the second
  // registration returns 0.
  if (win::FindClass(state, windowClass->lpszClassName) != nullptr) return 0;  // already registered
  // Windows point straight at their class record, so each is allocated on its own and stays in
  // place when the list of classes grows.
  auto record = std::make_unique<win::WindowClass>();
  record->name = windowClass->lpszClassName;
  record->atom = state.nextAtom++;
  record->style = windowClass->style;
  record->procedure = windowClass->lpfnWndProc;
  record->instance = windowClass->hInstance;
  record->icon = windowClass->hIcon;
  record->cursor = windowClass->hCursor;
  // Read out now, because `record` is empty once it has been moved into the list.
  const ATOM atom = record->atom;
  state.classes.push_back(std::move(record));
  return atom;
}

// Creates the native window first, then the record, and then lets the window procedure accept or
// refuse through WM_NCCREATE and WM_CREATE. Returns null if the class is unknown, the native
// window fails, the procedure refuses, or the window is destroyed along the way.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND /*parent*/, HMENU menu, HINSTANCE /*instance*/,
                     void* param) {
  win::State& state = win::Current();
  win::WindowClass* windowClass = win::FindClass(state, className);
  if (windowClass == nullptr) return nullptr;

  // A default width replaces the height as well, whatever height was passed.
  if (width == CW_USEDEFAULT) {
    width = win::DefaultWidth;
    height = win::DefaultHeight;
  }
  NativeWindowParams params{};
  params.title = windowName != nullptr ? windowName : "";
  // CW_USEDEFAULT in `x` alone leaves both coordinates to the window system; `y` is then ignored.
  params.placeByWindowSystem = x == CW_USEDEFAULT;
  params.x = params.placeByWindowSystem ? 0 : x;
  params.y = params.placeByWindowSystem ? 0 : y;
  params.width = width > 0 ? width : 0;
  params.height = height > 0 ? height : 0;
  params.visible = (style & WS_VISIBLE) != 0;
  params.bordered = win::Bordered(style);
  params.resizable = win::Resizable(style);
  const NativeWindow native = state.system->CreateNativeWindow(params);
  if (native == 0) return nullptr;

  auto window = std::make_unique<win::Window>();
  HWND handle = win::NewHandle<HWND>(state);
  window->handle = handle;
  window->native = native;
  window->windowClass = windowClass;
  window->procedure = windowClass->procedure;
  window->title = params.title;
  window->style = style & ~WS_VISIBLE;  // visibility is kept in `visible`
  window->exStyle = exStyle;
  window->visible = params.visible;
  // A handle that is not a known menu is dropped here, though the procedure still sees it in the
  // creation record.
  window->menu = win::FindMenu(state, menu) != nullptr ? menu : nullptr;
  // The size asked for is the outer size: the content is what the frame leaves of it.
  const NativeFrame frame = state.system->GetNativeFrame(native);
  // Starts from what the window system reports. Without a frame these values stand; with one, the
  // size is worked out below, and the reported position is kept only if the window system chose
  // it.
  state.system->GetNativeGeometry(native, &window->x, &window->y, &window->width, &window->height);
  if (frame.left + frame.right + frame.top + frame.bottom > 0) {
    // Asking for 640 by 480 with a frame of 8 left, 8 right, 31 top and 8 bottom leaves a content
    // of 624 by 441.
    window->width = params.width - frame.left - frame.right;
    window->height = params.height - frame.top - frame.bottom;
    if (window->width < 0) window->width = 0;
    if (window->height < 0) window->height = 0;
    if (!params.placeByWindowSystem) {
      // The position asked for is the frame's corner, so the content starts further in: `x` of 100
      // with a left frame of 8 gives 108.
      window->x = x + frame.left;
      window->y = y + frame.top;
    }
    state.system->SetNativeGeometry(native, window->x, window->y, window->width, window->height);
  }
  if (windowClass->icon != nullptr) {
    auto icon = state.iconResources.find(win::Key(windowClass->icon));
    // A class icon that did not come from `LoadIconA` has no entry here and is passed over.
    if (icon != state.iconResources.end()) state.system->SetNativeIcon(native, icon->second);
  }
  // The record has to be in the map before any message is sent, so that calls the procedure makes
  // with the handle find the window. `window` is empty from here on.
  state.windows.emplace(win::Key(handle), std::move(window));

  // This record lives only on the stack, so the procedure may use the pointer in `lParam` during
  // the two messages but must not keep it. It carries the caller's values, apart from a default
  // size, which has already been filled in.
  CREATESTRUCTA create{};
  create.lpCreateParams = param;
  create.hMenu = menu;
  create.cx = width;
  create.cy = height;
  create.x = x;
  create.y = y;
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  // If WM_NCCREATE returns 0, WM_CREATE is not sent at all. A procedure that passes WM_NCCREATE on
  // to `DefWindowProcA` gets TRUE and creation goes on.
  if (SendMessageA(handle, WM_NCCREATE, 0, createParam) == 0 ||
      SendMessageA(handle, WM_CREATE, 0, createParam) == -1) {
    // The procedure may have destroyed the window itself while refusing, so it is looked up before
    // being destroyed here.
    if (win::FindWindow(state, handle) != nullptr) DestroyWindow(handle);
    return nullptr;
  }
  // The reported size starts at -1 by -1, so this sends the first WM_SIZE unless a call made
  // during WM_CREATE has already done so.
  win::ReportSizeIfChanged(state, handle);
  // The WM_SIZE handler may have destroyed the window, in which case the caller must not receive a
  // dead handle.
  return win::FindWindow(state, handle) != nullptr ? handle : nullptr;
}

LONG_PTR SetWindowLongA(HWND handle, int index, LONG_PTR value) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  if (window == nullptr) return 0;
  LONG_PTR previous = 0;
  switch (index) {
    case GWL_STYLE: {
      // Visibility is stored apart from the style, so the WS_VISIBLE bit is put back for the
      // caller and removed again before the new style is stored.
      previous = static_cast<LONG_PTR>(window->style | (window->visible ? WS_VISIBLE : 0));
      window->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
      state.system->SetNativeStyle(window->native, win::Bordered(window->style), win::Resizable(window->style));
      // The bit can show the window but its absence does not hide it; hiding goes through
      // `ShowWindow` or `SetWindowPos`.
      if (static_cast<DWORD>(value) & WS_VISIBLE) win::SetVisible(state, *window, true);
      // May run the procedure and end the window's life, so `window` is not touched afterwards;
      // `previous` is already a plain copy.
      win::ReportSizeIfChanged(state, handle);
      break;
    }
    case GWL_EXSTYLE:
      previous = static_cast<LONG_PTR>(window->exStyle);
      window->exStyle = static_cast<DWORD>(value);
      break;
    case GWL_USERDATA:
      previous = window->userData;
      window->userData = value;
      break;
    default:
      break;
  }
  return previous;
}

LONG_PTR GetWindowLongA(HWND handle, int index) {
  win::Window* window = win::FindWindow(win::Current(), handle);
  if (window == nullptr) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style | (window->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWL_USERDATA: return window->userData;
    default: return 0;
  }
}

LONG_PTR SetClassLongA(HWND handle, int index, LONG_PTR value) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  // Only the class icon can be changed; any other index returns 0 and alters nothing.
  if (window == nullptr || index != GCL_HICON) return 0;
  win::WindowClass* windowClass = window->windowClass;
  const LONG_PTR previous = reinterpret_cast<LONG_PTR>(windowClass->icon);
  windowClass->icon = reinterpret_cast<HICON>(value);
  // The value is looked up as an icon handle. One that `LoadIconA` never gave out, null included,
  // leaves `resource` null, and that null is what the windows are given.
  auto icon = state.iconResources.find(static_cast<UINT_PTR>(value));
  const IconResource* resource = icon == state.iconResources.end() ? nullptr : icon->second;
  // The icon belongs to the class, so every existing window of that class is updated, not just the
  // one named by `handle`.
  for (auto& entry : state.windows) {
    if (entry.second->windowClass == windowClass) state.system->SetNativeIcon(entry.second->native, resource);
  }
  return previous;
}

BOOL SetWindowPos(HWND handle, HWND /*insertAfter*/, int x, int y, int width, int height, UINT flags) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  if (window == nullptr) return FALSE;
  // Callers speak of the outer rectangle while the window stores its content, so the frame is
  // taken off here and added back in `GetWindowRect`.
  const NativeFrame frame = state.system->GetNativeFrame(window->native);
  // Starting from the present values means that a part masked by SWP_NOMOVE or SWP_NOSIZE compares
  // as unchanged below.
  int contentX = window->x, contentY = window->y, contentWidth = window->width, contentHeight = window->height;
  if (!(flags & SWP_NOMOVE)) {
    contentX = x + frame.left;
    contentY = y + frame.top;
  }
  if (!(flags & SWP_NOSIZE)) {
    contentWidth = width - frame.left - frame.right;
    contentHeight = height - frame.top - frame.bottom;
    if (contentWidth < 0) contentWidth = 0;
    if (contentHeight < 0) contentHeight = 0;
  }
  // The window system is called only for a real change, so setting the same rectangle again costs
  // no native call.
  if (contentX != window->x || contentY != window->y || contentWidth != window->width ||
      contentHeight != window->height) {
    window->x = contentX;
    window->y = contentY;
    window->width = contentWidth;
    window->height = contentHeight;
    state.system->SetNativeGeometry(window->native, contentX, contentY, contentWidth, contentHeight);
  }
  if (flags & SWP_SHOWWINDOW) win::SetVisible(state, *window, true);
  // With both flags set the window ends up hidden, since this step comes second.
  if (flags & SWP_HIDEWINDOW) win::SetVisible(state, *window, false);
  win::ReportSizeIfChanged(state, handle);
  return TRUE;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  const NativeFrame frame = state.system->GetNativeFrame(window->native);
  // Undoes the conversion in `SetWindowPos`: content at 108 with a left frame of 8 gives back 100.
  rect->left = window->x - frame.left;
  rect->top = window->y - frame.top;
  rect->right = window->x + window->width + frame.right;
  rect->bottom = window->y + window->height + frame.bottom;
  return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  if (window == nullptr || rect == nullptr) return FALSE;
  int width = 0, height = 0;
  win::ClientSize(state, *window, &width, &height);
  *rect = RECT{0, 0, width, height};
  return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  if (window == nullptr) return FALSE;
  // Taken before the switch, because the result tells whether the window was visible earlier, not
  // whether the command worked.
  const BOOL wasVisible = window->visible ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      win::SetVisible(state, *window, false);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      win::SetVisible(state, *window, true);
      if (!window->minimized) {
        window->minimized = true;
        // Recording 0 by 0 makes the later restore count as a change, so the real size is then
        // reported again.
        window->reportedWidth = window->reportedHeight = 0;
        state.system->SetNativeMinimized(window->native, true);
        // Sent directly, because `ReportSizeIfChanged` returns early for a minimised window.
        SendMessageA(handle, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      break;
    default:  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, ...
      win::SetVisible(state, *window, true);
      // SW_SHOW leaves a minimised window minimised, and the report below then sends nothing.
      // Other commands clear the flag first, so that `ClientSize` yields the real size again and
      // it differs from the recorded 0 by 0.
      if (window->minimized && command != SW_SHOW) {
        window->minimized = false;
        state.system->SetNativeMinimized(window->native, false);
      }
      win::ReportSizeIfChanged(state, handle);
      break;
  }
  return wasVisible;
}

BOOL SetWindowTextA(HWND handle, LPCSTR text) {
  if (win::FindWindow(win::Current(), handle) == nullptr) return FALSE;
  // The title travels through the window procedure, which may handle it itself; it is stored only
  // when the message reaches `DefWindowProcA`. The result is TRUE either way.
  SendMessageA(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
  return TRUE;
}

int GetWindowTextA(HWND handle, LPSTR text, int maxCount) {
  win::Window* window = win::FindWindow(win::Current(), handle);
  if (window == nullptr || text == nullptr || maxCount <= 0) return 0;
  // `maxCount` includes the closing zero: the title "Options" with a `maxCount` of 4 gives "Opt"
  // and returns 3.
  const std::size_t count = std::min(window->title.size(), static_cast<std::size_t>(maxCount - 1));
  std::memcpy(text, window->title.data(), count);
  text[count] = '\0';
  return static_cast<int>(count);
}

BOOL IsWindow(HWND handle) { return win::FindWindow(win::Current(), handle) != nullptr ? TRUE : FALSE; }

BOOL DestroyWindow(HWND handle) {
  win::State& state = win::Current();
  if (win::FindWindow(state, handle) == nullptr) return FALSE;
  // Both messages go out while the record still exists, so the procedure can still query the
  // window. `DestroyRecord` does the removal afterwards.
  SendMessageA(handle, WM_DESTROY, 0, 0);
  SendMessageA(handle, WM_NCDESTROY, 0, 0);
  win::DestroyRecord(state, handle);
  return TRUE;
}

// Supplies the default steps that other calls depend on: accepting creation, destroying on
// WM_CLOSE, choosing the cursor and storing the title. Every other message returns 0.
LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
  win::State& state = win::Current();
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    case WM_SETCURSOR: {
      // The class cursor over the client area, the arrow over the menu bar.
      win::Window* window = win::FindWindow(state, handle);
      if (window == nullptr) return FALSE;
      // The low word of `lParam` says which part of the window the mouse is over.
      HCURSOR cursor = LOWORD(static_cast<UINT_PTR>(lParam)) == HTCLIENT ? window->windowClass->cursor
                                                                         : LoadCursorA(nullptr, IDC_ARROW);
      // A class without a cursor returns FALSE and leaves the current cursor alone, so one the
      // program has set itself stays.
      if (cursor == nullptr) return FALSE;
      // Skips the window-system call when the cursor is already the right one, as this message can
      // come again and again.
      if (state.cursor != cursor) SetCursor(cursor);
      return TRUE;
    }
    case WM_SETTEXT: {
      win::Window* window = win::FindWindow(state, handle);
      if (window == nullptr) return FALSE;
      const char* text = reinterpret_cast<const char*>(lParam);
      window->title = text != nullptr ? text : "";
      state.system->SetNativeTitle(window->native, window->title.c_str());
      return TRUE;
    }
    default:
      return 0;
  }
}
