// A hidden SDL window with an OpenGL 3.3 core context and an offscreen framebuffer standing in for the
// device's back buffer, so the renderer can be tested on real GL without the device. Or, as the device
// does when it can, the window's own framebuffer as the target: then the window is a strip taller than
// the target (where the menu bar would be), the target is its bottom part and Framebuffer() is 0.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// Call before the first GL context of a test process. Mesa's on-disk shader cache writes from a thread
// of its own that can still be running when the leak checker stops the process's threads at exit,
// which crashes the checker's thread scan; tests do not need the cache. An explicit setting wins.
void PrepareGlForTests();

class GlTestContext {
 public:
  // samples 0 makes a single-sampled target. Check Ok() before use (no display: the test skips).
  GlTestContext(int width, int height, bool depth = true, int samples = 0, bool windowTarget = false);
  ~GlTestContext();
  GlTestContext(const GlTestContext&) = delete;
  GlTestContext& operator=(const GlTestContext&) = delete;

  bool Ok() const { return ok_; }
  // Makes this context current (tests with two contexts switch between them).
  void MakeCurrent();
  const std::string& Error() const { return error_; }
  GLuint Framebuffer() const { return framebuffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  GLuint framebuffer_ = 0;
  GLuint color_ = 0;
  GLuint depth_ = 0;
  bool ok_ = false;
  int width_, height_;
  std::string error_;
};

// Pixels read back from a target, top row first, with helpers for tests.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  // Writes the image as <name>.png under $LOD_TEST_OUTPUT_DIR (else the temporary folder); returns the path.
  std::string Save(const std::string& name) const;
};

// Rows of window above a window target, standing in for the menu bar.
constexpr int WindowTargetStrip = 8;
// Whether the renderer tests run on the window's own framebuffer (LOD_RENDER_TARGET=window) rather
// than on an offscreen one; CTest runs them both ways.
bool RenderTestsOnWindow();
