/*
 * Translates between Direct3D capability values and what SDL and the current GL context report.
 * One interval table serves two uses: the probe tries each row on the window and gathers the bits
 * that took effect, and SwapIntervalOf looks up a single row. ReadGlCaps receives such bits from
 * its caller, asks GL only about anisotropy and texture size, and fills in the rest with
 * constants. Both the probe and ReadGlCaps need a current context.
 */
#include "platform/gl/gl_caps.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/gl/render/gl_renderer.h"

namespace {

struct IntervalRow {
  UINT interval;
  int swapInterval;
};
constexpr IntervalRow Intervals[] = {
    {D3DPRESENT_INTERVAL_IMMEDIATE, 0}, {D3DPRESENT_INTERVAL_ONE, 1},  {D3DPRESENT_INTERVAL_TWO, 2},
    {D3DPRESENT_INTERVAL_THREE, 3},     {D3DPRESENT_INTERVAL_FOUR, 4},
};

// Anisotropic filtering is core from 4.6 and an extension before; all three forms share the same
// enum value, so one query serves them.
bool HasAnisotropy() {
  return epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
         epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
}

}  // namespace

// DEFAULT has no row of its own and counts as ONE. Values are compared whole, so a combination
// such as ONE | TWO matches no row and gives -1.
int SwapIntervalOf(UINT presentInterval) {
  if (presentInterval == D3DPRESENT_INTERVAL_DEFAULT) return 1;
  for (const IntervalRow& row : Intervals) {
    if (row.interval == presentInterval) return row.swapInterval;
  }
  return -1;
}

DWORD ProbePresentationIntervals() {
  const int before = SDL_GL_GetSwapInterval();
  DWORD intervals = 0;
  for (const IntervalRow& row : Intervals) {
    // A successful set is not enough: the interval is read back too. If 4 is asked for and 1 comes
    // back, FOUR is left out.
    if (SDL_GL_SetSwapInterval(row.swapInterval) == 0 && SDL_GL_GetSwapInterval() == row.swapInterval) {
      intervals |= row.interval;
    }
  }
  // The probe changes the live window's interval, so the earlier one is put back.
  SDL_GL_SetSwapInterval(before);
  return intervals;
}

D3DCAPS9 ReadGlCaps(UINT adapterOrdinal, DWORD presentationIntervals) {
  // Starts from zeros, so a capability not named below is reported as absent.
  D3DCAPS9 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.AdapterOrdinal = adapterOrdinal;
  caps.PresentationIntervals = presentationIntervals;
  // Vertices are transformed and lit in the renderer's shader. Not a pure device: every Get* works.
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  caps.ZCmpCaps = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                  D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
  caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB;
  caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                            D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
  caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                           D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
  // A maximum of 1 means no anisotropy. The raster and filter bits are added only together with a
  // larger maximum, which keeps the three in agreement.
  caps.MaxAnisotropy = 1;
  if (HasAnisotropy()) {
    GLfloat maxAnisotropy = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
    if (maxAnisotropy > 1.0f) {
      caps.MaxAnisotropy = static_cast<DWORD>(maxAnisotropy);
      caps.RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
      caps.TextureFilterCaps |= D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    }
  }
  GLint maxTextureSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
  caps.MaxTextureWidth = static_cast<DWORD>(maxTextureSize);
  caps.MaxTextureHeight = static_cast<DWORD>(maxTextureSize);
  caps.FVFCaps = 1;  // one texture-coordinate set
  caps.MaxActiveLights = GlRenderer::MaxLights;
  caps.MaxSimultaneousTextures = 1;
  // GL draws 32-bit indices and sets no primitive limit; these are the limits we promise.
  caps.MaxPrimitiveCount = 0xFFFFFF;
  caps.MaxVertexIndex = 0xFFFFFF;
  caps.MaxStreams = 1;
  return caps;
}
