// Frame timing: the time between frames smoothed over the last accepted frames, and the frames
// counted per second. Reads the high-resolution performance counter when there is one, else the
// millisecond timer. Updated exactly once per frame, before the other operations are read.
#pragma once

#include "platform/win/win_types.h"

class FrameTimer {
 public:
  static constexpr UINT FrameTimeSamples = 50;
  // FramesPerSecond's text needs at most this many characters, terminator included.
  static constexpr UINT FrameRateTextSize = 16;

  FrameTimer();
  virtual ~FrameTimer() = default;

  // lockFramesPerSecond > 0 holds the frame back (busy waiting) until 1 / lockFramesPerSecond
  // seconds have passed since the previous Update.
  void Update(float lockFramesPerSecond);
  // textOut, when given, must hold FrameRateTextSize characters; it receives "<rate> FPS".
  UINT FramesPerSecond(char* textOut) const;
  float ElapsedSeconds() const { return elapsedSeconds; }

 private:
  void ReadCounter();
  // Seconds from lastCount to currentCount.
  float SecondsSinceLastCount() const;

  bool usePerformanceCounter;
  float secondsPerTick;
  float elapsedSeconds = 0.0f;
  LONGLONG currentCount = 0;
  LONGLONG lastCount = 0;
  LONGLONG countsPerSecond = 0;
  float frameTimes[FrameTimeSamples] = {};
  UINT frameTimeCount = 0;
  UINT framesPerSecond = 0;
  UINT framesThisSecond = 0;
  float secondAccumulator = 0.0f;
};
