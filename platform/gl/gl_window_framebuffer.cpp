/*
 * Decides whether framebuffer 0 matches a requested pair of formats bit for bit. The formats are
 * first looked up in the GL tables, then the window's channel sizes are queried with framebuffer 0
 * bound for drawing, and the previous binding is put back before the verdict. A difference in
 * size, or a GL error during the queries, means no.
 */
#include "platform/gl/gl_window_framebuffer.h"

#include <epoxy/gl.h>

#include "platform/gl/gl_formats.h"

namespace {

// A buffer the window lacks has no sizes to ask for (asking is an error): it counts as 0 bits.
GLint WindowSize(GLenum attachment, GLenum size) {
  // Starting from GL_NONE makes a failed query count as a missing buffer; the error itself is
  // still noticed by the caller's glGetError.
  GLint type = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type == GL_NONE) return 0;
  GLint value = 0;
  glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, size, &value);
  return value;
}

}  // namespace

bool WindowFramebufferCarries(D3DFORMAT color, D3DFORMAT depth) {
  const GlSurfaceFormat* colorFormat = FindGlColorFormat(color);
  const GlSurfaceFormat* depthFormat = depth == D3DFMT_UNKNOWN ? nullptr : FindGlDepthFormat(depth);
  // An unknown depth format means none is wanted, while a named one without a GL form is a
  // refusal.
  if (colorFormat == nullptr || (depth != D3DFMT_UNKNOWN && depthFormat == nullptr)) return false;

  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Errors left by earlier calls are drained so that the check after the queries speaks for those
  // queries alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint samples = 0, doubleBuffered = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
  const GLint red = WindowSize(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
  const GLint green = WindowSize(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
  const GLint blue = WindowSize(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
  const GLint alpha = WindowSize(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
  const GLint depthBits = WindowSize(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
  const GLint stencilBits = WindowSize(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
  const bool queried = glGetError() == GL_NO_ERROR;
  // Restored ahead of the returns below, so no outcome leaves framebuffer 0 bound by accident.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));

  if (!queried || samples != 0 || doubleBuffered == 0) return false;
  // A table alpha of -1 becomes a demand for 0 bits here: X8R8G8B8 needs a window without alpha,
  // A8R8G8B8 one with exactly 8 bits.
  const int wantedAlpha = colorFormat->alpha < 0 ? 0 : colorFormat->alpha;
  if (red != colorFormat->red || green != colorFormat->green || blue != colorFormat->blue || alpha != wantedAlpha) {
    return false;
  }
  if (depthFormat == nullptr) return true;
  return depthBits == depthFormat->depth && stencilBits == depthFormat->stencil;
}
