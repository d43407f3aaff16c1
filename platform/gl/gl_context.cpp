/*
 * Creates a context in up to two attempts, robust and then plain, and accepts one only after
 * checking what the driver really gave. The reset queries speak of whichever context is current,
 * and GlCurrentScope switches contexts and undoes the switch when it ends.
 */
#include "platform/gl/gl_context.h"

#include <epoxy/gl.h>

#include <initializer_list>

namespace {

// SDL keeps these attributes for the next context it creates, so the plain attempt must also clear
// the flags set by the robust one.
void RequestAttributes(bool robust) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                      robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
}

bool IsCoreAtLeast33() {
  if (epoxy_gl_version() < 33) return false;
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  return (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
}

}  // namespace

SDL_GLContext CreateGlContext(SDL_Window* window) {
  if (window == nullptr) return nullptr;
  for (bool robust : {true, false}) {
    RequestAttributes(robust);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) continue;
    if (SDL_GL_MakeCurrent(window, context) == 0 && IsCoreAtLeast33()) return context;
    // The rejected context is released before it is deleted, and the loop goes on to the plain
    // attempt.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(context);
  }
  return nullptr;
}

bool CurrentContextReportsResets() {
  if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_robustness")) return false;
  GLint strategy = 0;
  glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &strategy);
  return strategy == GL_LOSE_CONTEXT_ON_RESET;
}

// Call only when CurrentContextReportsResets was true: before 4.5 the ARB function exists only
// with the extension.
bool CurrentContextWasReset() {
  if (epoxy_gl_version() >= 45) return glGetGraphicsResetStatus() != GL_NO_ERROR;
  return glGetGraphicsResetStatusARB() != GL_NO_ERROR;
}

// When this window and context are already current, both the switch and the restoring are skipped.
GlCurrentScope::GlCurrentScope(SDL_Window* window, SDL_GLContext context)
    : previousWindow_(SDL_GL_GetCurrentWindow()), previousContext_(SDL_GL_GetCurrentContext()) {
  changed_ = previousContext_ != context || previousWindow_ != window;
  if (changed_) SDL_GL_MakeCurrent(window, context);
}

GlCurrentScope::~GlCurrentScope() {
  if (!changed_) return;
  if (previousContext_ != nullptr) {
    SDL_GL_MakeCurrent(previousWindow_, previousContext_);
  } else {
    SDL_GL_MakeCurrent(nullptr, nullptr);
  }
}
