#include "app/frame_timer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/testing/window/scripted_window_system.h"

namespace {

// 1024 ticks per second and frames of 16 ticks: 1/64 s, exact in binary, so sums are exact too.
constexpr LONGLONG Frequency = 1024;
constexpr LONGLONG Frame = 16;

class FrameTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows.SetFrequency(Frequency);
    windows.SetCounter(1000);
  }
  // Runs frames of the given tick lengths.
  void Run(FrameTimer& timer, std::initializer_list<LONGLONG> frames) {
    for (LONGLONG ticks : frames) Tick(timer, ticks, 1);
  }
  void Tick(FrameTimer& timer, LONGLONG ticks, int count) {
    for (int i = 0; i < count; ++i) {
      windows.AdvanceCounter(ticks);
      timer.Update(0);
    }
  }
  ScriptedWindowSystem windows;
};

TEST_F(FrameTimerTest, CountsFramesOfAnIntervalThatExceedsOneSecond) {
  FrameTimer timer;
  char text[FrameTimer::FrameRateTextSize];
  EXPECT_EQ(timer.FramesPerSecond(text), 0u);
  EXPECT_STREQ(text, "0 FPS");
  // 64 frames make exactly one second, which does not yet end the interval; the 65th does.
  Tick(timer, Frame, 64);
  EXPECT_EQ(timer.FramesPerSecond(nullptr), 0u);
  Tick(timer, Frame, 1);
  EXPECT_EQ(timer.FramesPerSecond(text), 65u);
  EXPECT_STREQ(text, "65 FPS");
  // The overshoot is dropped: the next interval again needs 65 frames.
  Tick(timer, 2 * Frame, 32);
  EXPECT_EQ(timer.FramesPerSecond(nullptr), 65u);
  Tick(timer, 2 * Frame, 1);
  EXPECT_EQ(timer.FramesPerSecond(nullptr), 33u);
}

TEST_F(FrameTimerTest, MeanCoversTheLastFiftyAcceptedFrames) {
  struct Case {
    const char* name;
    int oldFrames;
    LONGLONG oldTicks;
    int newFrames;
    LONGLONG newTicks;
    float mean;
  };
  const Case cases[] = {
      {"fewer than fifty", 0, 0, 3, Frame, 1.0f / 64},
      {"mixed, all stored", 10, 2 * Frame, 10, Frame, 1.5f / 64},
      {"older frames pushed out", 10, 4 * Frame, 50, Frame, 1.0f / 64},
      {"one old frame left", 10, 4 * Frame, 49, Frame, (49.0f + 4.0f) / 50 / 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows.SetCounter(0);
    FrameTimer timer;
    Tick(timer, c.oldTicks, c.oldFrames);
    Tick(timer, c.newTicks, c.newFrames);
    EXPECT_FLOAT_EQ(timer.ElapsedSeconds(), c.mean);
  }
}

TEST_F(FrameTimerTest, FramesOneSecondFromTheMeanStayOutOfItButEndTheInterval) {
  FrameTimer timer;
  // The first update measures start-up: two seconds is not stored, so the mean stays 0.
  Run(timer, {2 * Frequency});
  EXPECT_FLOAT_EQ(timer.ElapsedSeconds(), 0.0f);
  EXPECT_EQ(timer.FramesPerSecond(nullptr), 1u);
  Tick(timer, Frame, 10);
  EXPECT_FLOAT_EQ(timer.ElapsedSeconds(), 1.0f / 64);
  // A long frame (a modal dialog) leaves the mean alone but completes the interval.
  Run(timer, {Frequency + 2 * Frame});
  EXPECT_FLOAT_EQ(timer.ElapsedSeconds(), 1.0f / 64);
  EXPECT_EQ(timer.FramesPerSecond(nullptr), 11u);
  // Just under one second from the mean is still taken in.
  Run(timer, {Frequency - 1 + Frame});
  EXPECT_GT(timer.ElapsedSeconds(), 1.0f / 64);
}

TEST_F(FrameTimerTest, WithoutPerformanceCounterMeasuresMilliseconds) {
  windows.RemovePerformanceCounter();
  windows.SetMilliseconds(5000);
  FrameTimer timer;
  for (int i = 0; i < 4; ++i) {
    windows.AdvanceMilliseconds(16);
    timer.Update(0);
  }
  EXPECT_NEAR(timer.ElapsedSeconds(), 0.016f, 1e-6f);
}

TEST_F(FrameTimerTest, MillisecondTimerWrapKeepsTheFrameLength) {
  windows.RemovePerformanceCounter();
  windows.SetMilliseconds(0xFFFFFFF0u);
  FrameTimer timer;
  windows.SetMilliseconds(0x10u);  // 32 ms later, across the wrap
  timer.Update(0);
  EXPECT_NEAR(timer.ElapsedSeconds(), 0.032f, 1e-6f);
  // Frame counting goes on normally afterwards: 1.032 s after 32 more frames of 31 ms.
  for (int i = 0; i < 32; ++i) {
    windows.AdvanceMilliseconds(31);
    timer.Update(0);
  }
  EXPECT_EQ(timer.FramesPerSecond(nullptr), 33u);
}

TEST_F(FrameTimerTest, LockHoldsTheFrameBackToTheRate) {
  windows.SetFrequency(1000);
  windows.SetCounter(0);
  FrameTimer timer;
  windows.SetCounterStep(1);  // every read sees one more millisecond: the busy wait advances time
  windows.AdvanceCounter(10);
  timer.Update(30);
  EXPECT_GE(timer.ElapsedSeconds(), 1.0f / 30);
  EXPECT_LT(timer.ElapsedSeconds(), 1.0f / 30 + 0.0015f);
  // Without a lock the same frame is taken as it comes.
  windows.AdvanceCounter(10);
  timer.Update(0);
  EXPECT_NEAR(timer.ElapsedSeconds(), (0.034f + 0.011f) / 2, 0.0015f);
}

TEST_F(FrameTimerTest, FrameRateTextIsTheDecimalRateThenFps) {
  FrameTimer timer;
  // Ten thousand tiny frames within one second, then the one that ends it.
  Tick(timer, 0, 9999);
  Tick(timer, Frequency + 1, 1);
  char text[FrameTimer::FrameRateTextSize];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(timer.FramesPerSecond(text), 10000u);
  EXPECT_STREQ(text, "10000 FPS");
}

}  // namespace
