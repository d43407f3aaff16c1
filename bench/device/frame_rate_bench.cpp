// Frames per second of the viewer's clear-and-present loop (window and device made as start-up makes
// them, messages pumped without blocking, Clear to the viewer's colour, BeginScene, EndScene, Present)
// beside a bare SDL + OpenGL loop that clears a window of the same drawable size and swaps. Rounds
// alternate so both see the same machine load; the ratio of the totals is the figure of merit.
// A third loop, bare SDL + OpenGL clearing an offscreen framebuffer and copying it upright into the
// window, shows what that one copy costs: the device pays it only when its back buffer cannot be the
// window's own framebuffer (multisampled, another size or a format the window lacks).
//   frame_rate_bench [seconds per round, default 2] [rounds, default 3]
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "device/application_device_enumerator.h"
#include "platform/gl/gl_device.h"
#include "platform/win/sdl_bridge.h"
#include "platform/win/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Viewer {
  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  HWND window = nullptr;
};

bool OpenViewer(Viewer* viewer) {
  viewer->direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (viewer->direct3D == nullptr) return false;
  ApplicationDeviceEnumerator enumerator;
  if (FAILED(enumerator.Enumerate(viewer->direct3D))) return false;
  DeviceSettings settings{};
  const D3DDISPLAYMODE preferred{640, 480, 0, D3DFMT_UNKNOWN};
  enumerator.ChooseFullscreenSettings(settings, &preferred, false, false);
  enumerator.ChooseWindowedSettings(settings, false, false);
  if (FAILED(enumerator.CreateWindowAndDevice(settings, 0, nullptr, Procedure, "Level of Detail", 600, 620, nullptr))) {
    return false;
  }
  viewer->device = enumerator.GetDevice();
  viewer->window = enumerator.GetWindow();
  ShowWindow(viewer->window, SW_SHOW);
  return true;
}

double RunViewer(const Viewer& viewer, double seconds) {
  long frames = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    viewer.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x0079D3FF, 1.0f, 0);
    viewer.device->BeginScene();
    viewer.device->EndScene();
    viewer.device->Present(nullptr, nullptr, nullptr, nullptr);
    ++frames;
  }
  return frames / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Bare {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};

bool OpenBare(Bare* bare, int width, int height) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  bare->window = SDL_CreateWindow("bare", 700, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (bare->window == nullptr) return false;
  bare->context = SDL_GL_CreateContext(bare->window);
  return bare->context != nullptr;
}

// An offscreen colour + depth framebuffer of the window's size, copied upright before each swap.
struct Offscreen {
  GLuint framebuffer = 0, color = 0, depth = 0;
  int width = 0, height = 0;
};

Offscreen MakeOffscreen(int width, int height) {
  Offscreen offscreen{0, 0, 0, width, height};
  glGenRenderbuffers(1, &offscreen.color);
  glBindRenderbuffer(GL_RENDERBUFFER, offscreen.color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
  glGenRenderbuffers(1, &offscreen.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, offscreen.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32, width, height);
  glGenFramebuffers(1, &offscreen.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, offscreen.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreen.color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, offscreen.depth);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return offscreen;
}

double RunBare(const Bare& bare, double seconds, const Offscreen* offscreen = nullptr) {
  SDL_GL_MakeCurrent(bare.window, bare.context);
  SDL_GL_SetSwapInterval(1);  // the same request the viewer's DEFAULT interval makes
  long frames = 0;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    SDL_Event event;
    if (SDL_PollEvent(&event)) continue;
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen != nullptr ? offscreen->framebuffer : 0);
    glClearColor(0x79 / 255.0f, 0xD3 / 255.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (offscreen != nullptr) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreen->framebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, offscreen->width, offscreen->height, 0, offscreen->height, offscreen->width, 0,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    SDL_GL_SwapWindow(bare.window);
    ++frames;
  }
  return frames / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

  Viewer viewer;
  if (!OpenViewer(&viewer)) {
    std::fprintf(stderr, "the viewer's window and device could not be made\n");
    return 1;
  }
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(WinSdlWindow(viewer.window), &width, &height);
  Bare bare;
  if (!OpenBare(&bare, width, height)) {
    std::fprintf(stderr, "no bare SDL + GL window: %s\n", SDL_GetError());
    return 1;
  }

  SDL_GL_MakeCurrent(bare.window, bare.context);
  const Offscreen offscreen = MakeOffscreen(width, height);

  double viewerTotal = 0, bareTotal = 0, copyTotal = 0;
  const auto* glDevice = dynamic_cast<const GlDevice*>(viewer.device);
  std::printf("drawable %d x %d, %d rounds of %.1f s; the viewer draws %s\n", width, height, rounds, seconds,
              glDevice != nullptr && glDevice->DrawsIntoWindow() ? "straight into the window"
                                                                 : "offscreen and copies at Present");
  for (int round = 0; round < rounds; ++round) {
    const double viewerFps = RunViewer(viewer, seconds);
    const double bareFps = RunBare(bare, seconds);
    const double copyFps = RunBare(bare, seconds, &offscreen);
    viewerTotal += viewerFps;
    bareTotal += bareFps;
    copyTotal += copyFps;
    std::printf("round %d: viewer %.1f fps, bare SDL+GL %.1f fps (ratio %.3f), bare with offscreen copy %.1f fps\n",
                round + 1, viewerFps, bareFps, viewerFps / bareFps, copyFps);
  }
  std::printf("mean: viewer %.1f fps, bare SDL+GL %.1f fps, ratio %.3f (goal >= 0.95); "
              "bare with offscreen copy %.1f fps, viewer against it %.3f\n",
              viewerTotal / rounds, bareTotal / rounds, viewerTotal / bareTotal, copyTotal / rounds,
              viewerTotal / copyTotal);

  SDL_GL_DeleteContext(bare.context);
  SDL_DestroyWindow(bare.window);
  viewer.device->Release();
  DestroyWindow(viewer.window);
  viewer.direct3D->Release();
  return 0;
}
