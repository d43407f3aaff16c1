// The message queue: posted messages and window-system events in one arrival order, taken without
// blocking, and window procedures called directly for sent and dispatched messages.
#include <cassert>

#include "platform/win/win_state.h"

namespace win {
namespace {

// Win32 scan codes of the keys whose left and right variants share one virtual key.
constexpr int ScanLeftShift = 0x2A;
constexpr int ScanRightShift = 0x36;
constexpr int ScanControl = 0x1D;
constexpr int ScanAlt = 0x38;

// Maps a sided key to what a key message carries. Left and right Control and Alt share a scan code
// and differ in the extended bit, while the two Shifts differ in the scan code.
struct SidedKey {
  int sided;
  int generic;
  int scanCode;
  bool extended;
};
constexpr SidedKey SidedKeys[] = {
    {VK_LSHIFT, VK_SHIFT, ScanLeftShift, false}, {VK_RSHIFT, VK_SHIFT, ScanRightShift, false},
    {VK_LCONTROL, VK_CONTROL, ScanControl, false}, {VK_RCONTROL, VK_CONTROL, ScanControl, true},
    {VK_LMENU, VK_MENU, ScanAlt, false},          {VK_RMENU, VK_MENU, ScanAlt, true},
};

// Packs lParam as Win32 lays it out. Releasing the right Control (scan code 0x1D, extended) gives
// 0xC11D0001.
LPARAM KeyParam(int scanCode, bool extended, bool repeat, bool up) {
  DWORD bits = 1;  // repeat count
  bits |= static_cast<DWORD>(scanCode & 0xFF) << 16;
  if (extended) bits |= 1u << 24;
  // Bit 30 says the key was already down before this message, which holds for a repeat and for a
  // release.
  if (repeat || up) bits |= 1u << 30;
  if (up) bits |= 1u << 31;
  return static_cast<LPARAM>(bits);
}

// Uses the input state as events arrive, not the key table that follows taken messages, so the
// flags describe the moment of the event even if older key messages are still waiting.
WPARAM MouseKeyFlags(const State& state) {
  const bool* down = state.inputDown;
  WPARAM flags = 0;
  if (down[VK_LBUTTON]) flags |= MK_LBUTTON;
  if (down[VK_RBUTTON]) flags |= MK_RBUTTON;
  if (down[VK_MBUTTON]) flags |= MK_MBUTTON;
  if (down[VK_LSHIFT] || down[VK_RSHIFT]) flags |= MK_SHIFT;
  if (down[VK_LCONTROL] || down[VK_RCONTROL]) flags |= MK_CONTROL;
  return flags;
}

UINT ButtonMessage(int button, bool down) {
  switch (button) {
    case VK_LBUTTON: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case VK_RBUTTON: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case VK_MBUTTON: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return WM_NULL;
  }
}

// The time is when the message joins the queue, not when it is taken.
void Post(State& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = state.system->GetMilliseconds();
  state.queue.Push(msg);
}

void SetKey(State& state, int key, bool down) {
  BYTE& value = state.keys[key & 0xFF];
  // From 0x00, a press gives 0x81, repeats keep 0x81, release gives 0x01 and the next press gives
  // 0x80. Without the check for a fresh press, auto-repeat would flip the toggle bit again and
  // again.
  if (down && !(value & 0x80)) value ^= 0x01;  // toggled on each fresh press
  value = static_cast<BYTE>(down ? (value | 0x80) : (value & ~0x80));
}

// The generic key stays down while either side is held, so releasing one Shift while holding the
// other changes nothing here.
void UpdateGenericKey(State& state, int generic, int left, int right) {
  const bool down = ((state.keys[left] | state.keys[right]) & 0x80) != 0;
  SetKey(state, generic, down);
}

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP; }

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  // Two zeros mean no filter, as on Win32.
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

}  // namespace

void QueueEvent(State& state, const WindowEvent& event) {
  Window* window = FindNativeWindow(state, event.window);
  // Events for a window that is no longer known are dropped.
  if (window == nullptr) return;
  HWND handle = window->handle;
  switch (event.kind) {
    case WindowEventKind::Close:
      Post(state, handle, WM_CLOSE, 0, 0);
      break;
    case WindowEventKind::Resized: {
      window->width = event.width;
      window->height = event.height;
      // The new size is recorded even while minimized, but no message goes out; the Restored case
      // reports the size then.
      if (window->minimized) break;
      int width = 0, height = 0;
      ClientSize(state, *window, &width, &height);
      // The reported size is the client area last announced. Comparing with it keeps a change that
      // was already announced from producing a second WM_SIZE.
      if (width == window->reportedWidth && height == window->reportedHeight) break;
      window->reportedWidth = width;
      window->reportedHeight = height;
      Post(state, handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
      break;
    }
    case WindowEventKind::Moved:
      // Only the stored position is updated; no WM_MOVE is queued.
      window->x = event.x;
      window->y = event.y;
      break;
    case WindowEventKind::Minimized:
      if (window->minimized) break;
      window->minimized = true;
      window->reportedWidth = window->reportedHeight = 0;
      Post(state, handle, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case WindowEventKind::Restored: {
      if (!window->minimized) break;
      window->minimized = false;
      int width = 0, height = 0;
      // The size is worked out afresh and posted without comparing, so a restore is announced even
      // when the size is the same as before minimizing.
      ClientSize(state, *window, &width, &height);
      window->reportedWidth = width;
      window->reportedHeight = height;
      Post(state, handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
      break;
    }
    case WindowEventKind::FocusGained:
      window->focused = true;
      Post(state, handle, WM_SETFOCUS, 0, 0);
      break;
    case WindowEventKind::FocusLost:
      window->focused = false;
      Post(state, handle, WM_KILLFOCUS, 0, 0);
      break;
    case WindowEventKind::KeyDown:
    case WindowEventKind::KeyUp: {
      const bool up = event.kind == WindowEventKind::KeyUp;
      // Recorded under the sided code, before the loop below turns it into the generic one,
      // because MouseKeyFlags looks up the left and right keys separately.
      state.inputDown[event.virtualKey & 0xFF] = !up;
      int key = event.virtualKey;
      int scanCode = event.scanCode;
      bool extended = event.extended;
      for (const SidedKey& sided : SidedKeys) {
        if (sided.sided == key) {
          key = sided.generic;
          scanCode = sided.scanCode;
          extended = sided.extended;
        }
      }
      // Only codes from 1 to 0xFE are posted as key messages; others are dropped here.
      if (key <= 0 || key > 0xFE) break;
      Post(state, handle, up ? WM_KEYUP : WM_KEYDOWN, static_cast<WPARAM>(key),
           KeyParam(scanCode, extended, event.repeat, up));
      break;
    }
    case WindowEventKind::ButtonDown:
    case WindowEventKind::ButtonUp:
    case WindowEventKind::MouseMove: {
      const int bar = window->menu != nullptr ? state.system->MenuBarHeight() : 0;
      const int x = event.x;
      // Moves the origin to the client area. With a bar 20 high, an event at y = 12 becomes -8,
      // which marks it as over the bar.
      const int y = event.y - bar;
      UINT message = WM_MOUSEMOVE;
      if (event.kind != WindowEventKind::MouseMove) {
        message = ButtonMessage(event.button, event.kind == WindowEventKind::ButtonDown);
        if (message == WM_NULL) break;
        // A press on the menu bar is the menu's, not the client's (a release still ends a drag).
        if (event.kind == WindowEventKind::ButtonDown && y < 0 && state.capture != handle) break;
      }
      if (event.kind != WindowEventKind::MouseMove) {
        // Must come after the menu bar test, so that a press given to the menu does not make later
        // moves look like drags, and before the flags are read, so that a button-down message
        // includes its own button and a button-up does not.
        state.inputDown[event.button & 0xFF] = event.kind == WindowEventKind::ButtonDown;
      }
      const WPARAM flags = MouseKeyFlags(state);
      Post(state, handle, message, flags,
           MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y))));
      break;
    }
  }
}

// Called as a message is taken, so the key table matches the message being handled and not input
// still in the queue.
void TrackKeyMessage(State& state, const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
      const bool down = msg.message == WM_KEYDOWN;
      const int key = static_cast<int>(msg.wParam & 0xFF);
      const int scanCode = static_cast<int>((msg.lParam >> 16) & 0xFF);
      const bool extended = ((msg.lParam >> 24) & 1) != 0;
      if (key == VK_SHIFT) {
        // Both Shift keys come without the extended bit, so the scan code decides the side;
        // anything but the right Shift's code counts as left.
        SetKey(state, scanCode == ScanRightShift ? VK_RSHIFT : VK_LSHIFT, down);
        // The side is set first because the generic state is worked out from both sides.
        UpdateGenericKey(state, VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
      } else if (key == VK_CONTROL) {
        SetKey(state, extended ? VK_RCONTROL : VK_LCONTROL, down);
        UpdateGenericKey(state, VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
      } else if (key == VK_MENU) {
        SetKey(state, extended ? VK_RMENU : VK_LMENU, down);
        UpdateGenericKey(state, VK_MENU, VK_LMENU, VK_RMENU);
      } else {
        SetKey(state, key, down);
      }
      break;
    }
    case WM_LBUTTONDOWN: SetKey(state, VK_LBUTTON, true); break;
    case WM_LBUTTONUP: SetKey(state, VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: SetKey(state, VK_RBUTTON, true); break;
    case WM_RBUTTONUP: SetKey(state, VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: SetKey(state, VK_MBUTTON, true); break;
    case WM_MBUTTONUP: SetKey(state, VK_MBUTTON, false); break;
    default: break;
  }
}

}  // namespace win

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  assert(msg != nullptr && "PeekMessageA needs a message record");
  win::State& state = win::Current();
  WindowEvent event{};
  while (state.system->NextEvent(&event)) win::QueueEvent(state, event);

  // Window-system events have been drained into the queue by now, so one scan covers both sources.
  // The oldest match wins and messages that do not match keep their places.
  for (std::size_t i = 0; i < state.queue.Size(); ++i) {
    const MSG& queued = state.queue.At(i);
    if (window != nullptr && queued.hwnd != window) continue;
    if (!win::InRange(queued.message, filterMin, filterMax)) continue;
    *msg = queued;
    // A peek without removal leaves key states and the cursor alone, so these effects happen once
    // for a message, when it is taken.
    if (removeFlags & PM_REMOVE) {
      // From here on the copy in *msg is used, since the queue entry is gone.
      state.queue.Remove(i);
      win::TrackKeyMessage(state, *msg);
      // As on Win32, an uncaptured mouse lets the window choose the cursor; without this a cursor hidden
      // during a drag would stay hidden.
      if (win::IsMouseMessage(msg->message) && state.capture == nullptr && msg->hwnd != nullptr) {
        const WORD hit = GET_Y_LPARAM(msg->lParam) < 0 ? HTMENU : HTCLIENT;
        // The low word tells where the mouse is and the high word which mouse message caused this.
        // The handler runs before PeekMessageA returns and may destroy the window; dispatching the
        // message afterwards then does nothing.
        SendMessageA(msg->hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg->hwnd),
                     MAKELPARAM(hit, static_cast<WORD>(msg->message)));
      }
    }
    return TRUE;
  }
  // Reached only when no queued message matches, so pending work is delivered before the quit. The
  // window argument is not considered, but the message range is.
  if (state.quitPosted && win::InRange(WM_QUIT, filterMin, filterMax)) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(state.quitCode);
    msg->time = state.system->GetMilliseconds();
    // The flag survives a peek without removal, so the quit is seen again until it is taken.
    if (removeFlags & PM_REMOVE) state.quitPosted = false;
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  // Character messages are not used; a key message counts as translated.
  return msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  win::State& state = win::Current();
  // A null window is accepted and gives a message that only a peek for all windows can return. A
  // stale handle is refused.
  if (window != nullptr && win::FindWindow(state, window) == nullptr) return FALSE;
  win::Post(state, window, message, wParam, lParam);
  return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  win::Window* target = win::FindWindow(win::Current(), window);
  // The result 0 for an unknown window looks the same as a procedure that returned 0, so callers
  // who need to know must use IsWindow.
  if (target == nullptr) return 0;
  // The procedure may destroy the window; nothing of it is touched after the call. A class registered
  // without a procedure gets the default handling.
  WNDPROC procedure = target->procedure != nullptr ? target->procedure : &DefWindowProcA;
  return procedure(window, message, wParam, lParam);
}

// Only records the request, so the loop keeps running until PeekMessageA hands out WM_QUIT. A
// second call before then replaces the exit code.
void PostQuitMessage(int exitCode) {
  win::State& state = win::Current();
  state.quitPosted = true;
  state.quitCode = exitCode;
}
