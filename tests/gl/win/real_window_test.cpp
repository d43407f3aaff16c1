// The Win32 layer on the real window system: SDL windows, SDL events as messages, and the ImGui menu
// bar drawn into a real GL context. Runs under Xvfb when there is no display.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/sdl_bridge.h"
#include "platform/win/win32.h"
#include "platform/win/window_system.h"

namespace {

// Every message Procedure sees, in order of arrival. It is global because a window procedure is a
// plain function with no fixture to write to, so SetUp must clear it between tests.
std::vector<MSG> received;

// Records the message before passing it on, so a message whose default handling destroys the
// window, such as WM_CLOSE, is still in the log.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  received.push_back(msg);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Events pushed into SDL's queue are turned into messages by Pump, reach Procedure and end up in
// received, which tests query through Of. Messages sent directly by calls such as SetMenu are
// recorded without a Pump.
class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinInstallWindowSystem(nullptr);  // a fresh state on the real window system
    received.clear();
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "Level of Detail";
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, "Level of Detail", "Level of Detail", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 600, 620, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    // Without a display no window can be made, and the test is skipped. Both handles then stay
    // null, which TearDown allows for.
    if (window == nullptr) GTEST_SKIP() << "no display: " << SDL_GetError();
    sdl = WinSdlWindow(window);
    ASSERT_NE(sdl, nullptr);
  }
  void TearDown() override {
    // The handle is null after a skipped SetUp, and also when a test has already seen its window
    // destroyed and cleared it.
    if (window != nullptr) DestroyWindow(window);
  }

  // Takes and dispatches everything waiting, SDL events included.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // Returns copies in arrival order, so a result stays valid when received is cleared or grows
  // later.
  std::vector<MSG> Of(UINT message) const {
    std::vector<MSG> out;
    for (const MSG& msg : received) {
      if (msg.message == message) out.push_back(msg);
    }
    return out;
  }
  // Only queues the event: SDL's own window is not minimised, closed or refocused by it. The
  // window ID is what lets the event find its HWND. SDL_PushEvent returns 1 when the event was
  // queued and 0 when a filter dropped it.
  void PushWindowEvent(Uint8 kind) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(sdl);
    event.window.event = kind;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  // Only the scancode is filled in and the key symbol stays zero, so the translation to a virtual
  // key has to work from the scancode.
  void PushKey(SDL_Scancode code, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(sdl);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  void PushMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(sdl);
    event.motion.x = x;
    event.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }
  // The position is in SDL window coordinates, counted from the top of the menu bar. The client's
  // y is smaller by the bar's height.
  void PushButton(Uint8 button, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(sdl);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  HWND window = nullptr;
  SDL_Window* sdl = nullptr;
};

// The outer rectangle must match the size asked for, while the client rectangle must match SDL's
// window size, which leaves out the frame. The two agree because the window has no menu yet.
TEST_F(RealWindowTest, WindowIsAnSdlWindowWithTitleSizeAndPlacement) {
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Level of Detail");
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) << "the device draws into it with GL";
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_HIDDEN) << "shown only by ShowWindow";
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  EXPECT_EQ(outer.right - outer.left, 600);
  EXPECT_EQ(outer.bottom - outer.top, 620);
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  EXPECT_EQ(client.right, width);
  EXPECT_EQ(client.bottom, height);

  ShowWindow(window, SW_SHOW);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN);
  SetWindowTextA(window, "Level of Detail : 60 FPS - Tris Processed : 0");
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Level of Detail : 60 FPS - Tris Processed : 0");

  // Position and size are again those of the outer frame, so both rectangles are read afresh and
  // the client size is compared with SDL's once more.
  SetWindowPos(window, HWND_NOTOPMOST, 50, 50, 400, 400, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.left, 50);
  EXPECT_EQ(outer.top, 50);
  EXPECT_EQ(outer.right - outer.left, 400);
  EXPECT_EQ(outer.bottom - outer.top, 400);
  SDL_GetWindowSize(sdl, &width, &height);
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, width);
  EXPECT_EQ(client.bottom, height);

  // A style change must reach the live SDL window in both directions: a popup loses its border,
  // and an overlapped window gets it back.
  SetWindowLongA(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
  SetWindowLongA(window, GWL_STYLE, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
}

// The bar lies inside the SDL window and is taken out of the client area, so the client height
// shrinks by the bar while the width stays the same.
TEST_F(RealWindowTest, MenuBarTakesTheTopOfTheDrawable) {
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_NE(menu, nullptr);
  RECT before{}, after{};
  GetClientRect(window, &before);
  SetMenu(window, menu);
  GetClientRect(window, &after);
  const int bar = WinMenuBarHeight(window);
  EXPECT_GT(bar, 10);
  EXPECT_EQ(after.bottom, before.bottom - bar);
  EXPECT_EQ(after.right, before.right);
  // Nothing is pumped here, so the WM_SIZE must have been sent from within SetMenu. Creating the
  // window may send one too, hence the last is checked; its high word is the new client height.
  ASSERT_FALSE(Of(WM_SIZE).empty());
  EXPECT_EQ(HIWORD(static_cast<UINT_PTR>(Of(WM_SIZE).back().lParam)), after.bottom);
}

TEST_F(RealWindowTest, SdlEventsArriveAsMessages) {
  ShowWindow(window, SW_SHOW);
  // Handles what creating and showing the window left in the queue, so that after the clear only
  // the events pushed below are counted.
  Pump();
  received.clear();
  PushKey(SDL_SCANCODE_LSHIFT, true);
  PushKey(SDL_SCANCODE_RETURN, true);
  PushKey(SDL_SCANCODE_ESCAPE, true);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  Pump();
  std::vector<WPARAM> keys;
  for (const MSG& msg : Of(WM_KEYDOWN)) keys.push_back(msg.wParam);
  // The left shift key must arrive as the general VK_SHIFT, and the keys must keep the order they
  // were pushed in. The close event is pushed last so that the window still exists for them.
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_SHIFT, VK_RETURN, VK_ESCAPE}));
  // The high bit means the key is down. No key-up was pushed, so shift is still held.
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  EXPECT_EQ(Of(WM_CLOSE).size(), 1u);
  EXPECT_FALSE(IsWindow(window)) << "the default handling of WM_CLOSE destroys the window";
  // Keeps TearDown from destroying the window a second time.
  window = nullptr;
}

TEST_F(RealWindowTest, AResizeFromOutsideReportsTheNewClientSize) {
  SetMenu(window, LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101)));
  ShowWindow(window, SW_SHOW);
  Pump();
  received.clear();
  SDL_SetWindowSize(sdl, 500, 400);  // as a user dragging the frame would
  // The window system answers a resize in its own time, so this polls for up to 50 * 10 = 500
  // milliseconds and stops at the first WM_SIZE.
  for (int i = 0; i < 50 && Of(WM_SIZE).empty(); ++i) {
    SDL_Delay(10);
    Pump();
  }
  ASSERT_EQ(Of(WM_SIZE).size(), 1u);
  const int bar = WinMenuBarHeight(window);
  EXPECT_EQ(Of(WM_SIZE)[0].wParam, SIZE_RESTORED);
  // SDL's 400 pixels include the bar, so the height reported must be 400 less the bar, in the high
  // word, with the width of 500 in the low word.
  EXPECT_EQ(Of(WM_SIZE)[0].lParam, MAKELPARAM(500, static_cast<WORD>(400 - bar)));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 500);
  EXPECT_EQ(client.bottom, 400 - bar);
}

// The bridge counts a new window as focused before any event arrives. The changes are pushed
// events, so the result does not depend on what the window manager does with the real focus.
TEST_F(RealWindowTest, FocusEventsDriveTheBridgesFocus) {
  EXPECT_TRUE(WinWindowHasFocus(window));
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Pump();
  EXPECT_FALSE(WinWindowHasFocus(window));
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Pump();
  EXPECT_TRUE(WinWindowHasFocus(window));
}

TEST_F(RealWindowTest, MinimiseFromTheWindowSystemSendsSizeMinimized) {
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  Pump();
  const std::vector<MSG> sizes = Of(WM_SIZE);
  ASSERT_GE(sizes.size(), 3u);  // creation, minimise, restore
  // Counted from the end, so further sizes sent before these two do no harm. With exactly three,
  // index 1 is the minimise and index 2 the restore.
  EXPECT_EQ(sizes[sizes.size() - 2].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(sizes.back().wParam, SIZE_RESTORED);
}

TEST_F(RealWindowTest, MenuBarDrawsIntoTheDefaultFramebufferAndKeepsItsPresses) {
  SetMenu(window, LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101)));
  ShowWindow(window, SW_SHOW);
  // The version and profile attributes only affect contexts created afterwards, so they must be
  // set before SDL_GL_CreateContext.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(sdl, &width, &height);
  const int bar = WinMenuBarHeight(window);

  // Plays the part of the device: it fills the whole drawable with one known colour, then lets the
  // overlay draw on top. A pixel that differs from that colour was therefore drawn by the overlay.
  auto frame = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0x79 / 255.0f, 0xD3 / 255.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    WinDrawOverlay(window);
  };
  auto pixel = [&](int x, int yFromTop) {
    unsigned char rgba[4] = {};
    // GL counts rows from the bottom, so row 0 from the top is height - 1. The frame has not been
    // swapped, so the pixels just drawn are still in the buffer being read.
    glReadPixels(x, height - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return std::vector<int>{rgba[0], rgba[1], rgba[2]};
  };
  frame();
  const std::vector<int> sky{0x79, 0xD3, 0xFF};
  EXPECT_NE(pixel(width - 5, bar / 2), sky) << "the bar covers the top of the window";
  EXPECT_EQ(pixel(width - 5, bar + 5), sky) << "the client area below it is the device's";
  EXPECT_EQ(pixel(width / 2, height - 5), sky);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  received.clear();
  // The first press and its release fall on the bar and must not reach the client. The last press
  // is 40 pixels below the bar and must arrive with y = 40, the bar's height already taken off.
  PushButton(SDL_BUTTON_LEFT, true, width - 5, bar / 2);
  PushButton(SDL_BUTTON_LEFT, false, width - 5, bar / 2);
  PushButton(SDL_BUTTON_LEFT, true, 100, bar + 40);
  Pump();
  ASSERT_EQ(Of(WM_LBUTTONDOWN).size(), 1u) << "a press on the bar is not the client's";
  EXPECT_EQ(GET_Y_LPARAM(Of(WM_LBUTTONDOWN)[0].lParam), 40);

  // Drawing again after the GL objects were released makes them anew.
  WinReleaseOverlay(window);
  frame();
  EXPECT_NE(pixel(width - 5, bar / 2), sky);
  // The overlay's GL objects belong to this context, so they are released while it still exists
  // and is current.
  WinReleaseOverlay(window);
  SDL_GL_DeleteContext(context);
}

TEST_F(RealWindowTest, ClickingAMenuItemPostsItsCommand) {
  SetMenu(window, LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101)));
  // In a corner where the centred windows of tests running beside this one do not cover it.
  SetWindowPos(window, HWND_NOTOPMOST, 1000, 880, 270, 140, SWP_SHOWWINDOW);
  SDL_RaiseWindow(sdl);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  const int bar = WinMenuBarHeight(window);
  // The pointer really moves (ImGui reads its position from SDL); presses are events, as a user's are.
  // ImGui takes the pointer from motion events, and while the window has the keyboard focus also from
  // the pointer's place on the screen less the window's. The X server reports a warp as motion when it
  // gets round to it, and may place a moved window later than SDL says: on a loaded machine either came
  // after the press, which then missed. So the pointer is warped again (for a little while at most) until
  // the screen agrees, and its motion goes into the queue as the user's would.
  auto frame = [&] {
    // Pumping first lets the overlay see this frame's input when it is drawn.
    Pump();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    WinDrawOverlay(window);
    SDL_GL_SwapWindow(sdl);
  };
  auto click = [&](int x, int y) {
    // Gives up after 100 * 5 = 500 milliseconds and goes on regardless. If the pointer could not
    // be moved, the skip near the end of the test deals with it.
    for (int wait = 0; wait < 100; ++wait) {
      SDL_WarpMouseInWindow(sdl, x, y);
      Pump();
      int px = 0, py = 0, wx = 0, wy = 0;
      SDL_GetGlobalMouseState(&px, &py);
      SDL_GetWindowPosition(sdl, &wx, &wy);
      if (px - wx == x && py - wy == y) break;
      SDL_Delay(5);
    }
    PushMotion(x, y);
    // ImGui works out what is under the pointer frame by frame, so the hover gets two frames to
    // settle. Press and release then go into separate frames, and the last two let an opened menu
    // be laid out before the next click.
    frame();
    frame();
    PushButton(SDL_BUTTON_LEFT, true, x, y);
    frame();
    PushButton(SDL_BUTTON_LEFT, false, x, y);
    frame();
    frame();
  };
  received.clear();
  click(20, bar / 2);   // "File" opens its menu
  click(30, bar + 14);  // its first item, "Open"
  Pump();
  // A copy taken before the greyed clicks. Comparing its size with a later count shows whether
  // those clicks added a command.
  const std::vector<MSG> commands = Of(WM_COMMAND);
  // Greyed, the same item is shown but does nothing.
  EnableMenuItem(GetMenu(window), 40035, MF_BYCOMMAND | MF_GRAYED);
  click(20, bar / 2);
  click(30, bar + 14);
  Pump();
  EXPECT_EQ(Of(WM_COMMAND).size(), commands.size());
  // The cleanup comes before the skip and the assertions, so the GL objects and the context are
  // released whichever way the test ends.
  WinReleaseOverlay(window);
  SDL_GL_DeleteContext(context);
  // Skips only when no command came and the pointer is not over the window. If the pointer did get
  // there, a missing command is a failure.
  if (commands.empty() && SDL_GetMouseFocus() != sdl) GTEST_SKIP() << "the pointer cannot be moved here";
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), 40035);
  EXPECT_TRUE(Of(WM_LBUTTONDOWN).empty()) << "presses on the menus are not the client's";
}

TEST_F(RealWindowTest, CountersAdvance) {
  LARGE_INTEGER frequency{}, first{}, second{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency.QuadPart, 0);
  QueryPerformanceCounter(&first);
  const DWORD start = timeGetTime();
  SDL_Delay(20);
  QueryPerformanceCounter(&second);
  // A hundredth of the frequency is 10 milliseconds of ticks, half the delay asked for. At
  // 10,000,000 ticks a second, for example, at least 100,000 must have passed.
  EXPECT_GE(second.QuadPart - first.QuadPart, frequency.QuadPart / 100);
  // The subtraction is unsigned, so it stays right even if the millisecond counter wraps past zero
  // between the two readings. The bound of 15 leaves room for a coarse timer.
  EXPECT_GE(timeGetTime() - start, 15u);
}

}  // namespace
