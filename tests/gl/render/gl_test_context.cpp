#include "tests/gl/render/gl_test_context.h"

#include <SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gl/render/gl_png.h"

namespace {

// Quitting SDL's video unloads the GL driver; its one-time allocations would then be reported as leaks
// from an unknown module that no suppression can name. Pinning every library loaded so far keeps them
// mapped (and named) until the process ends, while the driver's threads still end with the display;
// and no thread's thread-local storage is left pointing into an unloaded library, which the leak
// checker's thread scan trips over.
void PinLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace

void PrepareGlForTests() { setenv("MESA_SHADER_CACHE_DISABLE", "true", /*overwrite=*/0); }

bool RenderTestsOnWindow() {
  const char* target = std::getenv("LOD_RENDER_TARGET");
  return target != nullptr && std::string(target) == "window";
}

GlTestContext::GlTestContext(int width, int height, bool depth, int samples, bool windowTarget)
    : width_(width), height_(height) {
  PrepareGlForTests();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, windowTarget ? samples : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, windowTarget && samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, windowTarget && depth ? 24 : 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, windowTarget && depth ? 8 : 0);
  window_ = windowTarget ? SDL_CreateWindow("render test", 0, 0, width, height + WindowTargetStrip,
                                            SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN)
                         : SDL_CreateWindow("render test", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error_ = SDL_GetError();
    return;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr) {
    error_ = SDL_GetError();
    return;
  }
  SDL_GL_MakeCurrent(window_, context_);
  PinLoadedLibraries();
  if (windowTarget) {
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
    ok_ = drawableWidth >= width && drawableHeight >= height;
    if (!ok_) error_ = "window smaller than asked for";
    return;
  }
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  if (samples > 0) {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  if (depth) {
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    if (samples > 0) {
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    } else {
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error_ = "incomplete framebuffer";
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }
  ok_ = framebuffer_ != 0;
}

GlTestContext::~GlTestContext() {
  if (context_ != nullptr) {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (color_ != 0) glDeleteRenderbuffers(1, &color_);
    if (depth_ != 0) glDeleteRenderbuffers(1, &depth_);
    SDL_GL_DeleteContext(context_);
  }
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  PinLoadedLibraries();  // whatever the driver loaded while drawing, too
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlTestContext::MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

std::string Image::Save(const std::string& name) const {
  // Beside the other test output, never in the source tree the tests run in.
  const char* folder = std::getenv("LOD_TEST_OUTPUT_DIR");
  std::filesystem::path directory = folder != nullptr ? std::filesystem::path(folder)
                                                      : std::filesystem::temp_directory_path() / "lod_render_tests";
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  std::string path = (directory / (name + ".png")).string();
  WriteRgbaPng(path.c_str(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgba.data());
  return path;
}
