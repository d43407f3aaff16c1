/*
 * Holds one counter per thread and returns it by reference, so LOD_GL can increment it and callers
 * can reset it.
 */
#include "platform/gl/render/gl_call_count.h"

std::uint64_t& GlCallCount() {
  thread_local std::uint64_t count = 0;
  return count;
}
