// Drives the Win32 layer with a script read from the input: windows made and destroyed, window-system
// events of every kind with any keys and coordinates, posted, sent and dispatched messages, menus
// attached, checked, greyed, chosen and destroyed, and placement and style changes, on stale handles
// too. Nothing may crash, leak or read outside its state.
#include <cstddef>
#include <cstdint>

#include "platform/testing/window/scripted_window_system.h"
#include "platform/win/sdl_bridge.h"
#include "platform/win/win32.h"

namespace {

// Each step of the loop reads an operation byte and a window slot, then whatever arguments the
// operation takes, and calls the Win32 layer at once. State carries over between steps in four
// window slots and two menu slots, which start null and may go on holding destroyed handles.
// Messages come back into Procedure, which can query, quit or send again. Once the input runs out
// reads give 0, so an operation cut short still completes.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return position_ < size_; }
  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  // The cast through 16 bits makes the upper half negative: 0xFFFF becomes -1, so positions and
  // sizes below zero occur.
  int Signed16() { return static_cast<std::int16_t>(Byte() | (Byte() << 8)); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  RECT rect;
  switch (message) {
    case WM_SIZE:
      GetClientRect(window, &rect);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) PostQuitMessage(0);
      return 0;
    case WM_USER:
      // Re-entry: a sent message from inside a procedure, bounded by the value it carries.
      if (wParam > 0) SendMessageA(window, WM_USER, wParam - 1, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The last entry sets every style bit at once, including combinations no ordinary window has.
constexpr DWORD Styles[] = {WS_OVERLAPPEDWINDOW, WS_POPUP | WS_VISIBLE, WS_OVERLAPPED, 0xFFFFFFFFu};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScriptedWindowSystem windows;
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &Procedure;
  windowClass.lpszClassName = "Level of Detail";
  RegisterClassA(&windowClass);

  HWND handles[4] = {};
  HMENU menus[2] = {};
  Script script(data, size);
  int steps = 0;
  // The counter rises before the test, so at most 511 operations run, however long the input is.
  while (script.More() && ++steps < 512) {
    const std::uint8_t op = script.Byte();
    HWND window = handles[script.Byte() % 4];
    switch (op % 16) {
      case 0: {
        const DWORD style = Styles[script.Byte() % 4];
        handles[script.Byte() % 4] =
            CreateWindowExA(0, "Level of Detail", "x", style, script.Signed16(), script.Signed16(),
                            script.Signed16(), script.Signed16(), nullptr, nullptr, nullptr, nullptr);
        break;
      }
      case 1:
        // The slot keeps its handle, so later steps can use the destroyed window.
        DestroyWindow(window);
        break;
      case 2: {
        // Null and stale handles stop here, before any event bytes are read; the next byte is then
        // taken as a new operation.
        if (WinNativeWindow(window) == 0) break;
        WindowEvent event{static_cast<WindowEventKind>(script.Byte() % 12), 0};
        event.x = script.Signed16();
        event.y = script.Signed16();
        event.width = script.Signed16();
        event.height = script.Signed16();
        // Nine bits, 0 to 511, so half the codes lie beyond the 256 entries of a Win32 key table.
        event.virtualKey = script.Byte() | ((script.Byte() & 1) << 8);
        event.scanCode = script.Byte();
        event.extended = script.Byte() & 1;
        event.repeat = script.Byte() & 1;
        event.button = script.Byte() % 6;
        windows.PushEvent(window, event);
        break;
      }
      case 3:
        PostMessageA(window, WM_USER + (script.Byte() % 3), script.Byte() % 8, 0);
        break;
      case 4: {
        MSG msg;
        const UINT remove = script.Byte() & 1 ? PM_REMOVE : PM_NOREMOVE;
        // Handling a message may queue another, so the count of 64 guarantees an end.
        for (int i = 0; i < 64 && PeekMessageA(&msg, nullptr, 0, 0, remove); ++i) {
          // Unlike an ordinary message loop, this one goes on after WM_QUIT and just does not
          // dispatch it.
          if (msg.message != WM_QUIT) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
          }
          // The message is still queued, so another peek could return the same one again.
          if (remove == PM_NOREMOVE) break;
        }
        break;
      }
      case 5: {
        // A reference, so that a loaded menu stays in its slot. Loading happens only for a null
        // slot; a stale handle goes to SetMenu as it is.
        HMENU& menu = menus[script.Byte() % 2];
        if (menu == nullptr) menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
        SetMenu(window, script.Byte() & 1 ? menu : nullptr);
        break;
      }
      case 6:
        // The three ids are independent values from 40000 to 40255, so the first may exceed the
        // last and the checked one may lie outside the range.
        CheckMenuRadioItem(menus[script.Byte() % 2], 40000 + script.Byte(), 40000 + script.Byte(),
                           40000 + script.Byte(), script.Byte() & 1 ? MF_BYPOSITION : MF_BYCOMMAND);
        break;
      case 7:
        EnableMenuItem(menus[script.Byte() % 2], 40000 + script.Byte(), script.Byte() & 0x403);
        break;
      case 8: {
        HMENU& menu = menus[script.Byte() % 2];
        DestroyMenu(menu);
        if (script.Byte() & 1) menu = nullptr;  // otherwise kept: a stale menu handle
        break;
      }
      case 9:
        SetWindowPos(window, nullptr, script.Signed16(), script.Signed16(), script.Signed16(), script.Signed16(),
                     script.Byte());
        break;
      case 10:
        SetWindowLongA(window, GWL_STYLE, static_cast<LONG_PTR>(Styles[script.Byte() % 4]));
        break;
      case 11:
        ShowWindow(window, script.Byte() % 12);
        break;
      case 12:
        WinChooseMenuItem(window, 40000 + script.Byte());
        break;
      case 13:
        // Set up before the draw, since the choice is meant for the overlay drawn next.
        windows.ChooseOnNextDraw(40000 + script.Byte());
        WinDrawOverlay(window);
        break;
      case 14: {
        BYTE keys[256];
        GetKeyboardState(keys);
        GetKeyState(script.Byte() | (script.Byte() << 8));
        SetCapture(window);
        if (script.Byte() & 1) ReleaseCapture();
        break;
      }
      case 15:
        // WM_CLOSE reaches DefWindowProcA, whose standard answer is to destroy the window, leaving
        // another stale handle in the slot.
        SendMessageA(window, script.Byte() & 1 ? WM_CLOSE : WM_USER, script.Byte() % 16, 0);
        break;
    }
  }
  return 0;
}
