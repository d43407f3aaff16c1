// Counts the GL calls the renderer and its resources make, so tests can check that unchanged state and
// empty draws cost nothing and benchmarks can report GL calls per Direct3D call.
#pragma once

#include <cstdint>

// Calls made on this thread since it started (the renderer runs on one thread).
std::uint64_t& GlCallCount();

// Every GL call in platform/gl/render goes through this, so the count is exact.
#define LOD_GL(call) (++GlCallCount(), call)
