/*
 * Builds an off-screen framebuffer out of renderbuffers and copies its colour to whatever draw
 * framebuffer the caller has bound. Create frees the previous buffers first, makes the framebuffer
 * that is drawn into and, when multisampled, a second single-sample one. The size and depth fields
 * are set only after every object proved complete, so a failed Create leaves the same empty state
 * as Destroy. ShowIn then sends the colour to the target, through the single-sample framebuffer if
 * there is one. Framebuffer bindings are changed along the way, so a caller that relies on them
 * must bind again.
 */
#include "platform/gl/gl_back_buffer.h"

#include "platform/gl/gl_formats.h"

namespace {

// With samples 0 the multisample call gives ordinary single-sample storage, so one function serves
// both the drawn and the resolve buffer. A storage failure is not noticed here: it stays in GL's
// error flag, which Create reads at its end.
GLuint MakeRenderbuffer(GLenum internalFormat, UINT samples, UINT width, UINT height) {
  GLuint renderbuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), internalFormat,
                                   static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return renderbuffer;
}

// Gives 0 for an incomplete framebuffer, after deleting it, so that callers have one value to
// test. A depth of 0 attaches none. Framebuffer 0 is left bound for both reading and drawing.
GLuint MakeFramebuffer(GLuint color, GLuint depth, bool depthHasStencil) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  if (depth != 0) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthHasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, depth);
  }
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    glDeleteFramebuffers(1, &framebuffer);
    return 0;
  }
  return framebuffer;
}

}  // namespace

GlBackBuffer::~GlBackBuffer() { Destroy(); }

// May be called again on an empty object, because each name is zeroed once deleted.
void GlBackBuffer::Destroy() {
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (resolveFramebuffer_ != 0) glDeleteFramebuffers(1, &resolveFramebuffer_);
  if (color_ != 0) glDeleteRenderbuffers(1, &color_);
  if (depth_ != 0) glDeleteRenderbuffers(1, &depth_);
  if (resolveColor_ != 0) glDeleteRenderbuffers(1, &resolveColor_);
  framebuffer_ = color_ = depth_ = resolveFramebuffer_ = resolveColor_ = 0;
  width_ = height_ = 0;
  hasStencil_ = false;
  depthless_ = true;
}

bool GlBackBuffer::Create(UINT width, UINT height, D3DFORMAT color, D3DFORMAT depth, UINT samples) {
  Destroy();
  const GlSurfaceFormat* colorFormat = FindGlColorFormat(color);
  const GlSurfaceFormat* depthFormat = depth == D3DFMT_UNKNOWN ? nullptr : FindGlDepthFormat(depth);
  if (colorFormat == nullptr || (depth != D3DFMT_UNKNOWN && depthFormat == nullptr) || width == 0 || height == 0) {
    return false;
  }
  // Errors left by earlier GL calls are drained, so that the glGetError below speaks only of the
  // objects made here.
  while (glGetError() != GL_NO_ERROR) {
  }
  color_ = MakeRenderbuffer(colorFormat->internalFormat, samples, width, height);
  if (depthFormat != nullptr) depth_ = MakeRenderbuffer(depthFormat->internalFormat, samples, width, height);
  framebuffer_ = MakeFramebuffer(color_, depth_, depthFormat != nullptr && depthFormat->stencil > 0);
  if (samples > 0 && framebuffer_ != 0) {
    // A resolve blit needs the same colour format on both sides. No depth is made, since only
    // colour is resolved.
    resolveColor_ = MakeRenderbuffer(colorFormat->internalFormat, 0, width, height);
    resolveFramebuffer_ = MakeFramebuffer(resolveColor_, 0, false);
  }
  const bool made = framebuffer_ != 0 && (samples == 0 || resolveFramebuffer_ != 0) && glGetError() == GL_NO_ERROR;
  if (!made) {
    Destroy();
    return false;
  }
  width_ = width;
  height_ = height;
  hasStencil_ = depthFormat != nullptr && depthFormat->stencil > 0;
  depthless_ = depthFormat == nullptr;
  canInvalidate_ = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_invalidate_subdata");
  return true;
}

void GlBackBuffer::ShowIn(GLint x0, GLint y0, GLint x1, GLint y1, bool discardDepth) {
  GLint drawFramebuffer = 0;
  // The caller's target is remembered because the resolve step binds a draw framebuffer of its
  // own.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  const GLint w = static_cast<GLint>(width_), h = static_cast<GLint>(height_);
  GLuint source = framebuffer_;
  if (resolveFramebuffer_ != 0) {
    // A multisampled buffer resolves only into a rectangle of its own size and orientation.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = resolveFramebuffer_;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  if (canInvalidate_) {
    // Every pixel of the rectangle is overwritten: a tiled rasteriser need not load it first.
    const GLenum color = drawFramebuffer == 0 ? GL_COLOR : GL_COLOR_ATTACHMENT0;
    // The default framebuffer calls its colour GL_COLOR, a framebuffer object
    // GL_COLOR_ATTACHMENT0; the wrong name would be a GL error.
    glInvalidateSubFramebuffer(GL_DRAW_FRAMEBUFFER, 1, &color, x0, y0, x1 - x0, y1 - y0);
  }
  const bool sameSize = x1 - x0 == w && y1 - y0 == h;
  // Row 0 is the top: it goes to y1.
  glBlitFramebuffer(0, 0, w, h, x0, y1, x1, y0, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
  if (discardDepth && canInvalidate_ && !depthless_) {
    // The present parameters let the depth-stencil contents go at every Present.
    const GLenum depth = hasStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // After a resolve the read binding is the single-sample copy, which has no depth, so the drawn
    // framebuffer is bound again first.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 1, &depth);
  }
}
