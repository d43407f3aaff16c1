/*
 * Checks the message queue: arrival order, filters, the quit message, nested sends and windows
 * that vanish while messages wait for them. Posted messages and window events share one queue,
 * which the tests read with PeekMessageA directly or through Pump, which also dispatches.
 * SendMessageA bypasses the queue and enters the recording procedure at once. Tests that look at
 * queue order take messages without dispatching them where the default handling would otherwise
 * act on them, as with WM_CLOSE.
 */
#include "tests/platform/win/win_test_support.h"

namespace {

using Messages = std::vector<UINT>;

Messages Kinds(const std::vector<MSG>& taken) {
  Messages kinds;
  for (const MSG& msg : taken) kinds.push_back(msg.message);
  return kinds;
}

TEST_F(WinTest, EmptyQueueReturnsAtOnce) {
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WinTest, PostedMessagesAndWindowEventsComeInArrivalOrderAndQuitLast) {
  HWND window = Create();
  // Quit is requested first and still has to come out last, after the posted messages and the
  // window events.
  PostQuitMessage(7);
  PostMessageA(window, WM_USER, 1, 0);
  windows.PushKey(window, 'A', true);
  windows.PushEvent(window, WindowEvent{WindowEventKind::Close, 0});
  // Events join the queue when it is read, behind what was posted before.
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  // The first peek already moved the key and close events into the queue, so this message lands
  // behind them.
  PostMessageA(window, WM_USER, 2, 0);
  std::vector<MSG> rest;
  // The messages are taken but not dispatched, so WM_CLOSE does not destroy the window halfway
  // through.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    rest.push_back(msg);
    if (msg.message == WM_QUIT) break;
  }
  EXPECT_EQ(Kinds(rest), (Messages{WM_KEYDOWN, WM_CLOSE, WM_USER, WM_QUIT}));
  EXPECT_EQ(rest.back().wParam, 7u);
  EXPECT_EQ(rest.back().hwnd, nullptr);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit message is taken once";
}

TEST_F(WinTest, PeekFiltersAndKeepsWithoutRemove) {
  HWND first = Create();
  HWND second = Create();
  PostMessageA(first, WM_USER, 1, 0);
  PostMessageA(second, WM_USER + 5, 2, 0);
  PostMessageA(second, WM_USER, 3, 0);
  struct Case {
    const char* name;
    HWND window;
    UINT min, max;
    WPARAM expected;  // 0: nothing matches
  };
  // The wParam values 1 to 3 identify the posted messages, and a range of 0 to 0 means no range.
  // "window and range" skips message 2, whose WM_USER + 5 is too high, and finds 3.
  const Case cases[] = {
      {"any", nullptr, 0, 0, 1},
      {"by window", second, 0, 0, 2},
      {"by range", nullptr, WM_USER + 1, WM_USER + 9, 2},
      {"window and range", second, WM_USER, WM_USER, 3},
      {"none in range", nullptr, WM_USER + 6, WM_USER + 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MSG msg{};
    // PM_NOREMOVE leaves the three messages in place, so the cases do not depend on each other.
    const BOOL found = PeekMessageA(&msg, c.window, c.min, c.max, PM_NOREMOVE);
    EXPECT_EQ(found != FALSE, c.expected != 0);
    if (found) {
      EXPECT_EQ(msg.wParam, c.expected);
    }
  }
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, second, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  // The third message was taken from behind the other two, which must keep their order.
  EXPECT_EQ(Kinds(Pump()), (Messages{WM_USER, WM_USER + 5}));
}

TEST_F(WinTest, PostToAMissingWindowFails) {
  HWND window = Create();
  DestroyWindow(window);
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
  EXPECT_TRUE(PostMessageA(nullptr, WM_USER, 0, 0)) << "a message for the thread itself";
  // One message and not two: the failed post above left nothing behind.
  EXPECT_EQ(Pump().size(), 1u);
}

TEST_F(WinTest, SendMessageRunsTheProcedureAtOnceAndReentrantly) {
  HWND window = Create();
  // The values 0, 1 and 2 each add 10 to the result of a nested send, and 3 ends the chain with 1,
  // which gives 31 from four nested calls.
  handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message == WM_USER && wParam < 3) {
      *result = 10 + SendMessageA(hwnd, WM_USER, wParam + 1, 0);
      return true;
    }
    if (message == WM_USER) {
      *result = 1;
      return true;
    }
    return false;
  };
  received.clear();
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 31);
  std::vector<int> depths;
  for (const Received& r : Of(WM_USER)) depths.push_back(r.depth);
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4}));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "sent messages are not queued";
}

TEST_F(WinTest, DispatchDeliversToTheMessagesWindow) {
  HWND window = Create();
  PostMessageA(window, WM_USER, 42, 43);
  received.clear();
  Pump();
  ASSERT_EQ(Of(WM_USER).size(), 1u);
  EXPECT_EQ(Of(WM_USER)[0].window, window);
  EXPECT_EQ(Of(WM_USER)[0].wParam, 42u);
  EXPECT_EQ(Of(WM_USER)[0].lParam, 43);
}

TEST_F(WinTest, ProcedureMayDestroyItsWindowWhileHandlingAMessage) {
  HWND window = Create();
  handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == WM_USER) DestroyWindow(hwnd);
    // Returning false sends the message on to DefWindowProcA for a window that no longer exists,
    // which must be harmless too.
    return false;
  };
  PostMessageA(window, WM_USER, 0, 0);
  // Queued before the pump starts, so it is still waiting when the handler destroys the window.
  PostMessageA(window, WM_USER + 1, 0, 0);
  Pump();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(Of(WM_USER + 1).empty()) << "messages left for a destroyed window go nowhere";
  EXPECT_EQ(Of(WM_DESTROY).size(), 1u);
}

TEST_F(WinTest, CloseEventBecomesWmCloseAndDefaultHandlingDestroys) {
  HWND window = Create();
  windows.PushEvent(window, WindowEvent{WindowEventKind::Close, 0});
  Pump();
  EXPECT_EQ(Of(WM_CLOSE).size(), 1u);
  EXPECT_EQ(Of(WM_DESTROY).size(), 1u);
  EXPECT_FALSE(IsWindow(window));
  // The scripted system keeps its record after the native window is gone, so the flag can still be
  // read.
  EXPECT_TRUE(windows.Windows()[0].destroyed);
}

TEST_F(WinTest, SteadyMessageFlowKeepsOrderAcrossManyRounds) {
  HWND window = Create();
  // The queue reuses its storage; order must survive interleaved pushes and takes.
  WPARAM expected = 0;
  // Two messages go in and one comes out, so the backlog grows by one a round. The loop checks 0
  // to 199, and the pump below takes the remaining 200 to 399.
  for (WPARAM round = 0; round < 200; ++round) {
    PostMessageA(window, WM_USER, 2 * round, 0);
    PostMessageA(window, WM_USER, 2 * round + 1, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, expected++);
  }
  for (const MSG& msg : Pump()) EXPECT_EQ(msg.wParam, expected++);
  EXPECT_EQ(expected, 400u);
}

}  // namespace
