/*
 * Checks the life of a window: creation, frame and menu geometry, placement, minimising, title,
 * class icon, message boxes and destruction. The tests drive the Win32 calls or push window events
 * and compare three views of the result: what the calls return, which messages the procedure
 * recorded, and what the scripted system noted about the native window. Frame, default position
 * and bar height are set before Create, because the new window is laid out from them. Where
 * messages are counted, the record is usually cleared first so that those of creation do not add
 * to it.
 */
#include <cstring>

#include "tests/platform/win/win_test_support.h"

namespace {


// Builds the lParam of a WM_SIZE, with the width in the low word and the height in the high word.
LPARAM Size(int width, int height) { return MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)); }

TEST_F(WinTest, CreationSendsCreateWithItsParameterThenTheFirstSize) {
  int application = 0;
  void* seen = nullptr;
  handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
    if (message == WM_CREATE) {
      seen = reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams;
      // The handle is already usable inside WM_CREATE, before CreateWindowExA has returned it to
      // the caller.
      SetWindowLongA(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(seen));
    }
    return false;
  };
  HWND window = Create(WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 600, 620, &application);
  ASSERT_NE(window, nullptr);
  std::vector<UINT> kinds;
  for (const Received& r : received) kinds.push_back(r.message);
  EXPECT_EQ(kinds, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE}));
  EXPECT_EQ(seen, &application);
  // The whole pointer survives (64-bit), not just its low 32 bits.
  EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongA(window, GWL_USERDATA)), &application);
  EXPECT_EQ(received.back().wParam, SIZE_RESTORED);
  // The scripted system has no frame unless one is set, so the client area equals the requested
  // 600 by 620.
  EXPECT_EQ(received.back().lParam, Size(600, 620));
}

TEST_F(WinTest, CreationFailures) {
  EXPECT_EQ(CreateWindowExA(0, "Unregistered", "x", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  // This applies to one window only: the Create after it fails, and the later one gets as far as
  // WM_CREATE.
  windows.FailNextWindow();
  EXPECT_EQ(Create(), nullptr);
  // A result of -1 from WM_CREATE is how a Win32 procedure refuses its window.
  handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_CREATE) return false;
    *result = -1;
    return true;
  };
  received.clear();
  EXPECT_EQ(Create(), nullptr);
  EXPECT_EQ(Of(WM_DESTROY).size(), 1u) << "a refused window is destroyed again";
  // The native window existed by the time WM_CREATE was sent, so the refusal has to destroy it as
  // well.
  EXPECT_TRUE(windows.Windows().back().destroyed);
}

TEST_F(WinTest, RegisteringAClassTwiceFails) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &WinTest::Procedure;
  windowClass.lpszClassName = "Twice";
  EXPECT_NE(RegisterClassA(&windowClass), 0);
  windowClass.lpszClassName = "TWICE";  // class names ignore case
  EXPECT_EQ(RegisterClassA(&windowClass), 0);
}

TEST_F(WinTest, OuterRectanglesIncludeTheFrameAndClientExcludesTheMenuBar) {
  windows.SetFrame(NativeFrame{4, 24, 4, 4});
  windows.SetDefaultPosition(104, 124);
  windows.SetMenuBarHeight(19);
  HWND window = Create();
  // The default position is that of the client area, so the frame moves the outer corner to 104 -
  // 4 = 100 and 124 - 24 = 100. The requested 600 by 620 is the outer size.
  EXPECT_EQ(Outer(window), (RECT{100, 100, 700, 720}));
  // The frame takes 4 + 4 of the width and 24 + 4 of the height: 600 - 8 = 592 and 620 - 28 = 592.
  EXPECT_EQ(Client(window), (RECT{0, 0, 592, 592}));
  const ScriptedWindowSystem::NativeRecord* native = windows.Find(window);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->width, 592);
  EXPECT_EQ(native->height, 592);
  EXPECT_FALSE(native->visible) << "overlapped windows are created hidden";

  received.clear();
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_TRUE(SetMenu(window, menu));
  // The bar takes its 19 pixels from the height: 592 - 19 = 573.
  EXPECT_EQ(Client(window), (RECT{0, 0, 592, 573}));
  EXPECT_EQ(Outer(window), (RECT{100, 100, 700, 720})) << "the menu takes client space";
  ASSERT_EQ(Of(WM_SIZE).size(), 1u);
  EXPECT_EQ(Of(WM_SIZE)[0].lParam, Size(592, 573));
  SetMenu(window, menu);
  EXPECT_EQ(Of(WM_SIZE).size(), 1u) << "the same menu again changes nothing";
  SetMenu(window, nullptr);
  EXPECT_EQ(Client(window), (RECT{0, 0, 592, 592}));
  // One size message for attaching the menu and one for detaching it.
  EXPECT_EQ(Of(WM_SIZE).size(), 2u);
}

TEST_F(WinTest, PlacementStylesAndTheirSizeMessages) {
  windows.SetFrame(NativeFrame{4, 24, 4, 4});
  HWND window = Create();
  struct Step {
    const char* name;
    DWORD style;  // 0: keep
    int x, y, width, height;
    UINT flags;
    RECT outer;
    RECT client;
    bool sized;  // a WM_SIZE was sent
    bool bordered;
    bool visible;
  };
  // The steps act on one window in turn. With the frame, 400 by 400 outside leaves 392 by 372
  // inside, while the popup has no frame and both rectangles agree. SWP_NOSIZE makes the zero
  // sizes in "move only" and "hidden" irrelevant.
  const Step steps[] = {
      {"windowed at (50, 50)", WS_OVERLAPPEDWINDOW, 50, 50, 400, 400, SWP_SHOWWINDOW | SWP_NOACTIVATE,
       RECT{50, 50, 450, 450}, RECT{0, 0, 392, 372}, true, true, true},
      {"same again", 0, 50, 50, 400, 400, SWP_SHOWWINDOW, RECT{50, 50, 450, 450}, RECT{0, 0, 392, 372}, false, true,
       true},
      {"move only", 0, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER, RECT{10, 20, 410, 420}, RECT{0, 0, 392, 372}, false,
       true, true},
      {"popup covering a mode", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, SWP_NOZORDER, RECT{0, 0, 640, 480},
       RECT{0, 0, 640, 480}, true, false, true},
      {"hidden", 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW, RECT{0, 0, 640, 480}, RECT{0, 0, 640, 480},
       false, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Cleared before the style change, so a size message from either call below would count. At
    // most one is allowed per step.
    received.clear();
    // The style goes first because it decides whether there is a frame to subtract when
    // SetWindowPos works out the client area.
    if (step.style != 0) SetWindowLongA(window, GWL_STYLE, static_cast<LONG_PTR>(step.style));
    SetWindowPos(window, HWND_NOTOPMOST, step.x, step.y, step.width, step.height, step.flags);
    EXPECT_EQ(Outer(window), step.outer);
    EXPECT_EQ(Client(window), step.client);
    EXPECT_EQ(Of(WM_SIZE).size(), step.sized ? 1u : 0u);
    EXPECT_EQ(windows.Find(window)->bordered, step.bordered);
    EXPECT_EQ(windows.Find(window)->visible, step.visible);
    // WS_VISIBLE has to follow the real state. The first step sets a style without it, and
    // SWP_SHOWWINDOW puts it back.
    EXPECT_EQ((GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0, step.visible);
  }
}

TEST_F(WinTest, FullscreenPopupIsCreatedVisibleAtItsPosition) {
  HWND window = Create(WS_POPUP | WS_VISIBLE, 0, 0, 800, 600);
  EXPECT_EQ(Outer(window), (RECT{0, 0, 800, 600}));
  EXPECT_TRUE(windows.Find(window)->visible);
  EXPECT_FALSE(windows.Find(window)->bordered);
  // WS_POPUP is the top bit of the 32-bit style, so both sides are compared as unsigned values.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
}

TEST_F(WinTest, MinimiseAndRestoreFromTheWindowSystem) {
  HWND window = Create();
  SetMenu(window, LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101)));
  received.clear();
  windows.PushEvent(window, WindowEvent{WindowEventKind::Minimized, 0});
  Pump();
  // A minimised window reports an empty client area, although its size is kept for the restore.
  EXPECT_EQ(Client(window), (RECT{0, 0, 0, 0}));
  windows.PushEvent(window, WindowEvent{WindowEventKind::Restored, 0});
  // The event gives the native size with the bar included, so 700 by 500 leaves a client area of
  // 700 by 480.
  WindowEvent resized{WindowEventKind::Resized, 0};
  resized.width = 700;
  resized.height = 500;
  windows.PushEvent(window, resized);
  windows.PushEvent(window, resized);  // a repeated size is reported once
  Pump();
  const std::vector<Received> sizes = Of(WM_SIZE);
  // One message each for minimising, restoring and the new size; the repeated event adds none. The
  // restore still reports the old 600 by 600, since the resize comes after it.
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
  EXPECT_EQ(sizes[1].lParam, Size(600, 600));
  EXPECT_EQ(sizes[2].lParam, Size(700, 480));
  EXPECT_EQ(Client(window), (RECT{0, 0, 700, 480}));
}

TEST_F(WinTest, ShowWindowMinimisesAndRestores) {
  HWND window = Create();
  // ShowWindow returns whether the window was visible before the call, not whether it succeeded.
  EXPECT_FALSE(ShowWindow(window, SW_SHOW)) << "it was hidden";
  EXPECT_TRUE(windows.Find(window)->visible);
  received.clear();
  ShowWindow(window, SW_MINIMIZE);
  ShowWindow(window, SW_RESTORE);
  ASSERT_EQ(Of(WM_SIZE).size(), 2u);
  EXPECT_EQ(Of(WM_SIZE)[0].wParam, SIZE_MINIMIZED);
  // Restoring brings back the size from before the minimise without a new SetWindowPos.
  EXPECT_EQ(Of(WM_SIZE)[1].lParam, Size(600, 620));
}

TEST_F(WinTest, TitleChangesThroughWmSetText) {
  HWND window = Create();
  char text[64];
  // The result is the length without the terminator.
  EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 15);
  EXPECT_STREQ(text, "Level of Detail");
  SetWindowTextA(window, "Level of Detail : 60 FPS - Tris Processed : 0");
  EXPECT_EQ(windows.Find(window)->title, "Level of Detail : 60 FPS - Tris Processed : 0");
  // SetWindowTextA passes through the window procedure, and the title changes in the default
  // handling of this message.
  ASSERT_EQ(Of(WM_SETTEXT).size(), 1u);
  // A buffer of 6 holds five characters and the terminator.
  EXPECT_EQ(GetWindowTextA(window, text, 6), 5) << "cut to the buffer";
  EXPECT_STREQ(text, "Level");
  // A procedure that keeps WM_SETTEXT from the default handling keeps the old title.
  handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT*) { return message == WM_SETTEXT; };
  SetWindowTextA(window, "other");
  EXPECT_EQ(windows.Find(window)->title, "Level of Detail : 60 FPS - Tris Processed : 0");
}

TEST_F(WinTest, StaleHandlesFailCleanly) {
  HWND window = Create();
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  SetMenu(window, menu);
  SetCapture(window);
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_EQ(GetCapture(), nullptr);
  // The menu was attached when the window was destroyed, so its handle died with it and must not
  // be destroyed again.
  EXPECT_FALSE(DestroyMenu(menu)) << "the window took its menu with it";
  RECT rect;
  // Built by hand to act as a message that a program still holds after its window is gone.
  MSG msg{};
  msg.hwnd = window;
  msg.message = WM_USER;
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(GetClientRect(window, &rect));
  EXPECT_FALSE(GetWindowRect(window, &rect));
  EXPECT_FALSE(SetWindowPos(window, nullptr, 0, 0, 1, 1, 0));
  EXPECT_FALSE(SetWindowTextA(window, "x"));
  EXPECT_FALSE(SetMenu(window, nullptr));
  EXPECT_FALSE(ShowWindow(window, SW_SHOW));
  EXPECT_EQ(SetWindowLongA(window, GWL_USERDATA, 5), 0);
  EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), 0);
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  EXPECT_EQ(WinSdlWindow(window), nullptr);
  EXPECT_FALSE(WinWindowHasFocus(window));
  EXPECT_EQ(WinMenuBarHeight(window), 0);
  // These two return nothing to compare; the test only needs them to come back for a dead window.
  WinDrawOverlay(window);
  WinReleaseOverlay(window);
}

TEST_F(WinTest, ClassIconReachesTheWindowsOfTheClass) {
  HWND window = Create();
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102)), icon) << "a resource loads once";
  // Icons are looked up by id, and an id without an icon gives null.
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(103)), nullptr);
  // The return value is the previous icon, which is 0 because Create registers the class without
  // one.
  EXPECT_EQ(SetClassLongA(window, GCL_HICON, reinterpret_cast<LONG_PTR>(icon)), 0);
  // The window was created before the icon was set, so the change has to reach existing windows
  // too.
  ASSERT_NE(windows.Find(window)->icon, nullptr);
  EXPECT_EQ(windows.Find(window)->icon->id, 102);
  // Setting 0 removes the icon and hands back the one set above.
  EXPECT_EQ(SetClassLongA(window, GCL_HICON, 0), reinterpret_cast<LONG_PTR>(icon));
}

TEST_F(WinTest, MessageBoxesAreRecordedWithOwnerCaptionAndIcon) {
  HWND window = Create();
  EXPECT_EQ(MessageBoxA(nullptr, "Device creation failed. The application will now exit.", "Fatal Error!",
                        MB_ICONERROR),
            IDOK);
  MessageBoxA(window, "warn", "Non-Fatal Error", MB_ICONWARNING);
  ASSERT_EQ(windows.MessageBoxes().size(), 2u);
  EXPECT_EQ(windows.MessageBoxes()[0].owner, 0u);
  EXPECT_EQ(windows.MessageBoxes()[0].caption, "Fatal Error!");
  EXPECT_EQ(windows.MessageBoxes()[0].type, MB_ICONERROR);
  // The owner is recorded as the scripted system's own window id, which WinNativeWindow translates
  // from the HWND. A box without an owner has 0.
  EXPECT_EQ(windows.MessageBoxes()[1].owner, WinNativeWindow(window));
  EXPECT_EQ(windows.MessageBoxes()[1].type, MB_ICONWARNING);
}

TEST_F(WinTest, InstallingAWindowSystemStartsFromAFreshState) {
  HWND outer = Create();
  // Left in the queue on purpose: the peek inside the block must not find it.
  PostMessageA(outer, WM_USER, 0, 0);
  {
    // Constructing a second system installs it in place of the fixture's, so the window and the
    // queued message made so far are gone.
    ScriptedWindowSystem inner;
    EXPECT_FALSE(IsWindow(outer));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_NE(Create(), nullptr) << "classes start empty too and are registered again";
  }
  // The end of the inner system does not bring back the outer state, so handles from before the
  // block stay invalid.
  EXPECT_FALSE(IsWindow(outer)) << "leaving a window system drops the state made on it";
}

}  // namespace
