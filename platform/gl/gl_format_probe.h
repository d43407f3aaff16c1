// Answers "does GL really deliver this surface?" by making it: a small renderbuffer of the format (and
// sample count) is allocated, its channel sizes and sample count are read back and must match exactly,
// and a framebuffer with it must be complete. So the catalogue offers only what a device can create.
// Every query needs a current GL 3.3 context (the one the answers are for); answers are cached.
#pragma once

#include <map>
#include <tuple>

#include "platform/d3d9/d3d9_types.h"

class GlFormatProbe {
 public:
  // A back-buffer format, single-sampled.
  bool ColorWorks(D3DFORMAT color) { return Works(color, D3DFMT_UNKNOWN, 0); }
  // A depth-stencil format on its own.
  bool DepthWorks(D3DFORMAT depth) { return Works(D3DFMT_UNKNOWN, depth, 0); }
  // A back buffer with that depth-stencil buffer and sample count (0 = not multisampled); either format
  // may be D3DFMT_UNKNOWN for "none".
  bool Works(D3DFORMAT color, D3DFORMAT depth, UINT samples);

 private:
  bool Try(D3DFORMAT color, D3DFORMAT depth, UINT samples) const;

  std::map<std::tuple<D3DFORMAT, D3DFORMAT, UINT>, bool> cache_;
};
