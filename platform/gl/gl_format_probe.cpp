/*
 * Decides whether GL can provide a color format, a depth format or both at a given sample count,
 * by building the surfaces and a framebuffer and reading back what the driver made. Works answers
 * from its cache and calls Try for a combination it has not seen. Try makes each renderbuffer,
 * attaches them to a temporary framebuffer and deletes everything again. A GL context must be
 * current, and cached answers hold only for the context they were found in.
 */
#include "platform/gl/gl_format_probe.h"

#include <epoxy/gl.h>

#include "platform/gl/gl_formats.h"

namespace {

// Format support is what is tested, so a tiny surface is enough.
constexpr GLsizei ProbeSize = 4;

// Makes a renderbuffer of the format and checks what GL made of it; 0 when it is not exactly the format.
GLuint MakeExactRenderbuffer(const GlSurfaceFormat& format, UINT samples) {
  GLuint renderbuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), format.internalFormat, ProbeSize,
                                   ProbeSize);
  // Tells about this allocation only because Try empties GL's error queue beforehand.
  bool exact = glGetError() == GL_NO_ERROR;
  if (exact) {
    GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0, madeSamples = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_RED_SIZE, &red);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_GREEN_SIZE, &green);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_BLUE_SIZE, &blue);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_ALPHA_SIZE, &alpha);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &stencil);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &madeSamples);
    // GL may substitute a larger format or round the sample count up, so a request for 3 samples
    // that yields 4 is refused. A negative format.alpha means that any alpha size will do.
    exact = red == format.red && green == format.green && blue == format.blue &&
            (format.alpha < 0 || alpha == format.alpha) && depth == format.depth && stencil == format.stencil &&
            madeSamples == static_cast<GLint>(samples);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!exact) {
    glDeleteRenderbuffers(1, &renderbuffer);
    return 0;
  }
  return renderbuffer;
}

}  // namespace

bool GlFormatProbe::Works(D3DFORMAT color, D3DFORMAT depth, UINT samples) {
  const auto key = std::make_tuple(color, depth, samples);
  auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  const bool works = Try(color, depth, samples);
  // Failures are cached too, so an unsupported combination is built only once.
  cache_.emplace(key, works);
  return works;
}

bool GlFormatProbe::Try(D3DFORMAT color, D3DFORMAT depth, UINT samples) const {
  const GlSurfaceFormat* colorFormat = color == D3DFMT_UNKNOWN ? nullptr : FindGlColorFormat(color);
  const GlSurfaceFormat* depthFormat = depth == D3DFMT_UNKNOWN ? nullptr : FindGlDepthFormat(depth);
  // Separates a format that was not asked for from one that was asked for but has no GL
  // counterpart; both give a null pointer.
  if ((color != D3DFMT_UNKNOWN && colorFormat == nullptr) || (depth != D3DFMT_UNKNOWN && depthFormat == nullptr)) {
    return false;
  }
  if (colorFormat == nullptr && depthFormat == nullptr) return false;
  if (samples == 1) return false;  // GL has no single-sample "multisample" buffer

  // Errors left by earlier calls would otherwise be blamed on the surfaces made below.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint colorBuffer = colorFormat != nullptr ? MakeExactRenderbuffer(*colorFormat, samples) : 0;
  GLuint depthBuffer = depthFormat != nullptr ? MakeExactRenderbuffer(*depthFormat, samples) : 0;
  bool works = (colorFormat == nullptr || colorBuffer != 0) && (depthFormat == nullptr || depthBuffer != 0);
  if (works) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (colorBuffer != 0) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    } else {
      // With no color attachment, the draw and read buffers must be off, or desktop GL 3.3 reports
      // the framebuffer as incomplete.
      glDrawBuffer(GL_NONE);
      glReadBuffer(GL_NONE);
    }
    if (depthBuffer != 0) {
      // A format with stencil bits needs the combined attachment, so that both parts are tested.
      const GLenum attachment = depthFormat->stencil > 0 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depthBuffer);
    }
    works = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
  }
  // Also reached when only one of the two buffers could be made, so that one is not leaked.
  if (colorBuffer != 0) glDeleteRenderbuffers(1, &colorBuffer);
  if (depthBuffer != 0) glDeleteRenderbuffers(1, &depthBuffer);
  return works;
}
