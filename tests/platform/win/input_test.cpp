/*
 * Checks how keyboard, mouse, cursor, focus and clock input reaches a program through the Win32
 * calls. Events are pushed into the scripted window system, Pump turns them into messages and
 * dispatches them, and the tests then compare the recorded messages with the polled state. That
 * state moves when a message is taken and not when the event is pushed, so a push needs a Pump
 * before its effect can be read. Capture, cursor position and counters are read directly and need
 * no Pump.
 */
#include "tests/platform/win/win_test_support.h"

namespace {

// GetKeyState reports "down" in the high bit of a 16-bit value and the toggle in the low bit, so
// testing for nonzero would also accept a released but toggled key.
bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

TEST_F(WinTest, KeyStatesFollowTheKeyMessagesAsTheyAreTaken) {
  HWND window = Create();
  bool shiftSeenWithEnter = false;
  // The state is sampled while Enter is being dispatched. Reading it after Pump would not show
  // that Shift was already down when the Enter message arrived.
  handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_KEYDOWN && wParam == VK_RETURN) shiftSeenWithEnter = (GetKeyState(VK_SHIFT) & 0xFF00) != 0;
    return false;
  };
  windows.PushKey(window, VK_LSHIFT, true);
  windows.PushKey(window, VK_RETURN, true);
  EXPECT_FALSE(Down(VK_SHIFT)) << "nothing taken from the queue yet";
  Pump();
  EXPECT_TRUE(shiftSeenWithEnter);
  ASSERT_EQ(Of(WM_KEYDOWN).size(), 2u);
  EXPECT_EQ(Of(WM_KEYDOWN)[0].wParam, static_cast<WPARAM>(VK_SHIFT)) << "messages carry the generic key";

  // Both shifts down, one released: Shift stays down until the other goes too.
  struct Step {
    int key;
    bool down;
    bool shift, leftShift, rightShift;
  };
  // The left shift is still down from the push above, so the first step leaves both down. After
  // the second only the right one holds VK_SHIFT, and after the third nothing does.
  const Step steps[] = {
      {VK_RSHIFT, true, true, true, true},
      {VK_LSHIFT, false, true, false, true},
      {VK_RSHIFT, false, false, false, false},
  };
  for (const Step& step : steps) {
    windows.PushKey(window, step.key, step.down);
    Pump();
    EXPECT_EQ(Down(VK_SHIFT), step.shift);
    EXPECT_EQ(Down(VK_LSHIFT), step.leftShift);
    EXPECT_EQ(Down(VK_RSHIFT), step.rightShift);
  }
  EXPECT_TRUE(Down(VK_RETURN));
  windows.PushKey(window, VK_RETURN, false);
  Pump();
  EXPECT_FALSE(Down(VK_RETURN));
}

TEST_F(WinTest, KeyboardStateHasDownAndToggleBits) {
  HWND window = Create();
  const int keys[] = {VK_UP, VK_PRIOR, VK_NEXT, 'W', VK_RCONTROL, VK_LMENU};
  // A sided key also sets its generic key: VK_RCONTROL marks VK_CONTROL, and VK_LMENU marks
  // VK_MENU. The other side must stay clear, which the VK_LCONTROL check below covers.
  for (int key : keys) windows.PushKey(window, key, true);
  windows.PushButton(window, VK_LBUTTON, true, 10, 10);
  Pump();
  // GetKeyboardState fills one byte for each of the 256 virtual keys, with 0x80 for down and 0x01
  // for the toggle.
  BYTE state[256];
  GetKeyboardState(state);
  for (int key : {VK_UP, VK_PRIOR, VK_NEXT, int('W'), VK_CONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_LBUTTON}) {
    EXPECT_EQ(state[key] & 0x80, 0x80) << "key " << key;
    EXPECT_EQ(state[key] & 0x01, 0x01) << "first press toggles " << key;
  }
  EXPECT_EQ(state[VK_DOWN], 0);
  EXPECT_EQ(state[VK_LCONTROL], 0);
  // A repeat does not toggle again; a fresh press does.
  WindowEvent repeat{WindowEventKind::KeyDown, 0};
  repeat.virtualKey = VK_UP;
  repeat.repeat = true;
  windows.PushEvent(window, repeat);
  windows.PushKey(window, 'W', false);
  windows.PushKey(window, 'W', true);
  Pump();
  GetKeyboardState(state);
  // Up was pressed once and then repeated, so it keeps its toggle: 0x80 + 0x01 = 0x81. W was
  // pressed twice, which turns the toggle on and off again and leaves 0x80.
  EXPECT_EQ(state[VK_UP], 0x81);
  EXPECT_EQ(state['W'], 0x80);
  EXPECT_EQ((Of(WM_KEYDOWN).back().lParam >> 30) & 1, 0) << "a fresh press was up before";
}

TEST_F(WinTest, KeyMessagesCarryScanCodeExtendedAndTransitionBits) {
  HWND window = Create();
  windows.PushKey(window, VK_RCONTROL, true);
  windows.PushKey(window, VK_RCONTROL, false);
  Pump();
  // The lParam holds the repeat count in bits 0-15, the scan code in 16-23, the extended flag in
  // 24, the previous state in 30 and the transition in 31.
  const LPARAM down = Of(WM_KEYDOWN).at(0).lParam;
  const LPARAM up = Of(WM_KEYUP).at(0).lParam;
  EXPECT_EQ(down & 0xFFFF, 1) << "repeat count";
  // Both control keys share this scan code, so the extended bit is what tells right from left.
  EXPECT_EQ((down >> 16) & 0xFF, 0x1D);
  EXPECT_EQ((down >> 24) & 1, 1) << "right control is an extended key";
  EXPECT_EQ((up >> 30) & 3, 3) << "released, previously down";
}

TEST_F(WinTest, MouseMessagesCarryButtonFlagsAndSignedCoordinates) {
  HWND window = Create();
  SetCapture(window);
  windows.PushButton(window, VK_LBUTTON, true, 10, 20);
  WindowEvent move{WindowEventKind::MouseMove, 0};
  move.x = -15;
  move.y = -40;  // captured: the cursor left the window
  windows.PushEvent(window, move);
  windows.PushButton(window, VK_LBUTTON, false, -15, -40);
  Pump();
  ASSERT_EQ(Of(WM_MOUSEMOVE).size(), 1u);
  EXPECT_EQ(Of(WM_LBUTTONDOWN).at(0).wParam, MK_LBUTTON);
  EXPECT_EQ(Of(WM_MOUSEMOVE)[0].wParam, MK_LBUTTON);
  // GET_X_LPARAM sign-extends its 16-bit half. LOWORD would turn -15 into 65521.
  EXPECT_EQ(GET_X_LPARAM(Of(WM_MOUSEMOVE)[0].lParam), -15);
  EXPECT_EQ(GET_Y_LPARAM(Of(WM_MOUSEMOVE)[0].lParam), -40);
  // The flags describe the buttons after the event, so the release of the only held button carries
  // none.
  EXPECT_EQ(Of(WM_LBUTTONUP).at(0).wParam, 0u);
  EXPECT_FALSE(Down(VK_LBUTTON));
}

TEST_F(WinTest, CaptureCursorAndCursorShape) {
  HWND window = Create();
  EXPECT_EQ(SetCapture(window), nullptr);
  EXPECT_EQ(GetCapture(), window);
  EXPECT_TRUE(windows.Captured());
  // SetCapture returns the previous holder: null the first time, the window itself now.
  EXPECT_EQ(SetCapture(window), window);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(windows.Captured());

  windows.SetCursor(POINT{300, 200});
  POINT point{};
  ASSERT_TRUE(GetCursorPos(&point));
  EXPECT_EQ(point.x, 300);
  EXPECT_EQ(point.y, 200);
  SetCursorPos(10, 11);
  GetCursorPos(&point);
  EXPECT_EQ(point.x, 10);
  EXPECT_EQ(point.y, 11);

  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(SetCursor(nullptr), nullptr);
  EXPECT_EQ(windows.CursorShape(), 0) << "no cursor hides it";
  // SetCursor also returns the previous value, which is null here because the line before hid the
  // cursor.
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(windows.CursorShape(), 32512);
  // A window handle stands in for an invalid cursor. The call answers with the current cursor and
  // leaves the shape alone.
  EXPECT_EQ(SetCursor(reinterpret_cast<HCURSOR>(window)), arrow) << "not a cursor: nothing changes";
  EXPECT_EQ(windows.CursorShape(), 32512);
}

TEST_F(WinTest, CursorHiddenDuringACaptureComesBackWithTheMouseAfterIt) {
  HWND window = Create();
  SetCapture(window);
  SetCursor(nullptr);
  WindowEvent move{WindowEventKind::MouseMove, 0};
  move.x = 30;
  move.y = 40;
  windows.PushEvent(window, move);
  Pump();
  EXPECT_TRUE(Of(WM_SETCURSOR).empty()) << "a captured mouse keeps the program's cursor";
  EXPECT_EQ(windows.CursorShape(), 0);

  ReleaseCapture();
  // The same move as before, now without capture, is what triggers WM_SETCURSOR.
  windows.PushEvent(window, move);
  Pump();
  ASSERT_EQ(Of(WM_SETCURSOR).size(), 1u);
  EXPECT_EQ(Of(WM_SETCURSOR)[0].wParam, reinterpret_cast<WPARAM>(window));
  // The low word is the hit-test area and the high word the mouse message that caused the request.
  EXPECT_EQ(LOWORD(static_cast<UINT_PTR>(Of(WM_SETCURSOR)[0].lParam)), HTCLIENT);
  EXPECT_EQ(HIWORD(static_cast<UINT_PTR>(Of(WM_SETCURSOR)[0].lParam)), WM_MOUSEMOVE);
  // Create registers the class with IDC_ARROW, so that is the cursor the default handling
  // restores.
  EXPECT_EQ(windows.CursorShape(), 32512) << "the default handling shows the class cursor again";
}

TEST_F(WinTest, FocusFollowsTheWindowSystem) {
  HWND window = Create();
  // A new window has the focus without any event, so the loss must be tested before the gain.
  EXPECT_TRUE(WinWindowHasFocus(window));
  windows.PushEvent(window, WindowEvent{WindowEventKind::FocusLost, 0});
  Pump();
  EXPECT_FALSE(WinWindowHasFocus(window));
  EXPECT_EQ(Of(WM_KILLFOCUS).size(), 1u);
  windows.PushEvent(window, WindowEvent{WindowEventKind::FocusGained, 0});
  Pump();
  EXPECT_TRUE(WinWindowHasFocus(window));
  EXPECT_EQ(Of(WM_SETFOCUS).size(), 1u);
}

TEST_F(WinTest, CountersComeFromTheWindowSystem) {
  windows.SetFrequency(3579545);
  windows.SetCounter(123456789);
  windows.SetMilliseconds(4242);
  LARGE_INTEGER value{};
  EXPECT_TRUE(QueryPerformanceFrequency(&value));
  EXPECT_EQ(value.QuadPart, 3579545);
  EXPECT_TRUE(QueryPerformanceCounter(&value));
  EXPECT_EQ(value.QuadPart, 123456789);
  EXPECT_EQ(timeGetTime(), 4242u);
  windows.RemovePerformanceCounter();
  EXPECT_FALSE(QueryPerformanceFrequency(&value));
  // value still held 123456789 from the counter query, so a zero shows that the failing call
  // overwrites it.
  EXPECT_EQ(value.QuadPart, 0);
}

}  // namespace
