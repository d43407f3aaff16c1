// The device's back buffer: a framebuffer object with a colour renderbuffer of the back-buffer format,
// an optional depth-stencil renderbuffer and the present parameters' sample count, plus (when
// multisampled) a single-sample copy that Present resolves into before showing it.
// Made, used and destroyed with the owning device's GL context current.
#pragma once

#include <epoxy/gl.h>

#include "platform/d3d9/d3d9_types.h"

class GlBackBuffer {
 public:
  GlBackBuffer() = default;
  ~GlBackBuffer();
  GlBackBuffer(const GlBackBuffer&) = delete;
  GlBackBuffer& operator=(const GlBackBuffer&) = delete;

  // Replaces any earlier buffers. depth D3DFMT_UNKNOWN: none; samples 0: not multisampled.
  // False (and nothing made) when GL cannot make exactly that.
  bool Create(UINT width, UINT height, D3DFORMAT color, D3DFORMAT depth, UINT samples);
  void Destroy();

  // Where the frame is drawn.
  GLuint Framebuffer() const { return framebuffer_; }
  UINT Width() const { return width_; }
  UINT Height() const { return height_; }

  // Copies the frame into the bound draw framebuffer's rectangle (x0, y0)-(x1, y1) in GL coordinates,
  // turning it upright (row 0 of the back buffer is the top row) and scaling when sizes differ. What the
  // rectangle held before is dropped unread, and so is the depth-stencil buffer when discardDepth.
  void ShowIn(GLint x0, GLint y0, GLint x1, GLint y1, bool discardDepth);

 private:
  GLuint framebuffer_ = 0;
  GLuint color_ = 0;
  GLuint depth_ = 0;
  GLuint resolveFramebuffer_ = 0;
  GLuint resolveColor_ = 0;
  bool hasStencil_ = false;
  bool depthless_ = true;
  bool canInvalidate_ = false;  // GL 4.3 or ARB_invalidate_subdata
  UINT width_ = 0;
  UINT height_ = 0;
};
