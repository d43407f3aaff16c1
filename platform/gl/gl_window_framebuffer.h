// Whether the current context's window framebuffer (framebuffer 0) can itself be a device's back buffer:
// drawing straight into it spares Present a full-window copy, which on a CPU rasteriser costs about as
// much as the rest of an empty frame.
#pragma once

#include "platform/d3d9/d3d9_types.h"

// True when the window framebuffer is single-sampled, has exactly the colour channel sizes of `color`
// (no alpha channel at all for formats that ignore alpha, so read-back still gives alpha 0xFF) and
// exactly the depth and stencil sizes of `depth` (D3DFMT_UNKNOWN: any, the device then has no
// automatic depth-stencil and never clears or tests one). Call with the context current.
bool WindowFramebufferCarries(D3DFORMAT color, D3DFORMAT depth);
