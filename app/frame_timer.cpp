#include "app/frame_timer.h"

#include <cmath>
#include <cstdio>

#include "platform/win/win32.h"

FrameTimer::FrameTimer() {
  LARGE_INTEGER frequency{};
  if (QueryPerformanceFrequency(&frequency)) {
    usePerformanceCounter = true;
    countsPerSecond = frequency.QuadPart;
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    lastCount = count.QuadPart;
    secondsPerTick = static_cast<float>(1.0 / static_cast<double>(countsPerSecond));
  } else {
    usePerformanceCounter = false;
    lastCount = static_cast<LONGLONG>(timeGetTime());
    secondsPerTick = 0.001f;
  }
}

void FrameTimer::ReadCounter() {
  if (usePerformanceCounter) {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    currentCount = count.QuadPart;
  } else {
    currentCount = static_cast<LONGLONG>(timeGetTime());
  }
}

float FrameTimer::SecondsSinceLastCount() const {
  LONGLONG ticks = currentCount - lastCount;
  // The millisecond timer wraps every 49.7 days; measured modulo 2^32 the frame spanning the wrap
  // keeps its true length instead of pushing the second counter back by 49 days.
  if (!usePerformanceCounter) ticks = static_cast<LONGLONG>(static_cast<DWORD>(ticks));
  return static_cast<float>(ticks) * secondsPerTick;
}

void FrameTimer::Update(float lockFramesPerSecond) {
  ReadCounter();
  float frameTime = SecondsSinceLastCount();
  if (lockFramesPerSecond > 0.0f) {
    const float target = 1.0f / lockFramesPerSecond;
    while (frameTime < target) {
      ReadCounter();
      frameTime = SecondsSinceLastCount();
    }
  }
  lastCount = currentCount;

  // A frame far from the mean (a dragged window, a modal dialog, a load) would jolt every motion
  // scaled by the mean, so it is left out of it.
  if (std::fabs(frameTime - elapsedSeconds) < 1.0f) {
    for (UINT i = FrameTimeSamples - 1; i > 0; --i) frameTimes[i] = frameTimes[i - 1];
    frameTimes[0] = frameTime;
    if (frameTimeCount < FrameTimeSamples) ++frameTimeCount;
  }

  ++framesThisSecond;
  secondAccumulator += frameTime;
  if (secondAccumulator > 1.0f) {
    framesPerSecond = framesThisSecond;
    framesThisSecond = 0;
    secondAccumulator = 0.0f;
  }

  elapsedSeconds = 0.0f;
  if (frameTimeCount > 0) {
    for (UINT i = 0; i < frameTimeCount; ++i) elapsedSeconds += frameTimes[i];
    elapsedSeconds /= static_cast<float>(frameTimeCount);
  }
}

UINT FrameTimer::FramesPerSecond(char* textOut) const {
  if (textOut != nullptr) {
    std::snprintf(textOut, FrameRateTextSize, "%d FPS", static_cast<int>(framesPerSecond));
  }
  return framesPerSecond;
}
