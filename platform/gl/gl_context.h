// The GL contexts of the Direct3D layer: OpenGL 3.3 core, robust (reporting resets) where the driver
// offers it, and a scope that makes one current and puts the previous one back.
#pragma once

#include <SDL2/SDL.h>

// Creates a 3.3 core context on the window (robust first, then plain) and leaves it current; null when
// the driver gives no 3.3 core context.
SDL_GLContext CreateGlContext(SDL_Window* window);

// True when the current context tells of GPU resets (robust, lose-context-on-reset), so
// glGetGraphicsResetStatus means something.
bool CurrentContextReportsResets();

// True while the current context has been reset (or is being reset) by the driver.
bool CurrentContextWasReset();

// Makes a context current for a scope and restores whatever was current before.
class GlCurrentScope {
 public:
  GlCurrentScope(SDL_Window* window, SDL_GLContext context);
  ~GlCurrentScope();
  GlCurrentScope(const GlCurrentScope&) = delete;
  GlCurrentScope& operator=(const GlCurrentScope&) = delete;

 private:
  SDL_Window* previousWindow_;
  SDL_GLContext previousContext_;
  bool changed_;
};
