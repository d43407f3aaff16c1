// The capabilities of the GL device, read from the current context's limits: what the GL renderer
// does (fixed-function lighting with GlRenderer::MaxLights lights, one texture stage, one stream) and
// what the context offers (texture size, anisotropy, swap-interval control).
#pragma once

#include "platform/d3d9/d3d9.h"

// presentationIntervals: the D3DPRESENT_INTERVAL_* bits whose swap interval the window system honours.
D3DCAPS9 ReadGlCaps(UINT adapterOrdinal, DWORD presentationIntervals);

// Which swap intervals work on the current context's window: IMMEDIATE (0), ONE (1) to FOUR (4).
DWORD ProbePresentationIntervals();

// The swap interval of a present interval, or -1 for one GL cannot express.
int SwapIntervalOf(UINT presentInterval);
