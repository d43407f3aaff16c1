// How Direct3D's surface formats are carried by OpenGL renderbuffers, and how SDL's display pixel
// formats map to Direct3D's adapter formats. A format is only offered when GL really delivers it with
// exactly these channel sizes (see GlFormatProbe).
#pragma once

#include <epoxy/gl.h>

#include "platform/d3d9/d3d9_types.h"

struct GlSurfaceFormat {
  D3DFORMAT format;
  GLenum internalFormat;
  // Channel sizes GL must report for the renderbuffer. alpha < 0: any (the format ignores alpha).
  int red, green, blue, alpha;
  int depth, stencil;
};

// The GL form of a back-buffer (colour) format, or null when GL has none.
const GlSurfaceFormat* FindGlColorFormat(D3DFORMAT format);
// The GL form of a depth-stencil format, or null when GL has none.
const GlSurfaceFormat* FindGlDepthFormat(D3DFORMAT format);

// The three display formats Direct3D 9 knows: X8R8G8B8, X1R5G5B5 and R5G6B5.
bool IsDisplayFormat(D3DFORMAT format);
// The adapter format of an SDL display pixel format, from its channel sizes; D3DFMT_UNKNOWN when it is
// none of the three display formats.
D3DFORMAT DisplayFormatOfSdl(unsigned sdlPixelFormat);
