// Frames per second of the program itself (the Application's loop: PeekMessageA, timer, title, Clear,
// BeginScene, EndScene, Present with its menu bar) beside a bare SDL + OpenGL loop that polls events,
// clears a window of the same drawable size and swaps with the same swap interval. Rounds alternate so
// both see the same machine load; the ratio of the totals is the figure of merit (goal: 0.95 or more).
//   bench_viewer_loop [seconds per round, default 2] [rounds, default 3] [menu bar 1/0, default 1]
#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "platform/win/sdl_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The program's loop body, as RunMessageLoop runs it; false once the program quit.
long ViewerFrames(Application& application, double seconds) {
  long frames = 0;
  const Clock::time_point start = Clock::now();
  while (Seconds(start) < seconds) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return -1;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      application.RunFrame();
      ++frames;
    }
  }
  return frames;
}

struct Bare {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};

long BareFrames(Bare& bare, double seconds) {
  SDL_GL_MakeCurrent(bare.window, bare.context);
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(bare.window, &width, &height);
  long frames = 0;
  const Clock::time_point start = Clock::now();
  while (Seconds(start) < seconds) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glViewport(0, 0, width, height);
    glClearColor(0x79 / 255.0f, 0xD3 / 255.0f, 1.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(bare.window);
    ++frames;
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

  setenv("LOD_MESSAGE_BOXES", "stderr", 1);  // a failing start-up reports and ends instead of waiting
  Application application(&Direct3DCreate9);
  if (!application.Start(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL)) {
    std::fprintf(stderr, "the viewer could not start (no display or no OpenGL 3.3)\n");
    return 1;
  }
  if (argc > 3 && std::atoi(argv[3]) == 0) SetMenu(application.Window(), nullptr);
  SDL_Window* viewerWindow = WinSdlWindow(application.Window());
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(viewerWindow, &width, &height);
  const int swapInterval = SDL_GL_GetSwapInterval();

  Bare bare;
  bare.window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  bare.context = bare.window != nullptr ? SDL_GL_CreateContext(bare.window) : nullptr;
  if (bare.context == nullptr) {
    std::fprintf(stderr, "no bare GL context: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(swapInterval);

  std::printf("drawable %d x %d, swap interval %d, %d rounds of %.1f s\n", width, height, swapInterval, rounds,
              seconds);
  long viewerTotal = 0, bareTotal = 0;
  for (int round = 0; round < rounds; ++round) {
    // The viewer's device context must be current for its frames; Present makes it so.
    const long viewer = ViewerFrames(application, seconds);
    const long plain = BareFrames(bare, seconds);
    if (viewer < 0) {
      std::fprintf(stderr, "the viewer quit\n");
      return 1;
    }
    std::printf("round %d: viewer %.1f fps, bare %.1f fps\n", round + 1, viewer / seconds, plain / seconds);
    viewerTotal += viewer;
    bareTotal += plain;
  }
  std::printf("viewer %.1f fps, bare SDL + GL %.1f fps, ratio %.3f\n", viewerTotal / (seconds * rounds),
              bareTotal / (seconds * rounds), static_cast<double>(viewerTotal) / static_cast<double>(bareTotal));
  SDL_GL_DeleteContext(bare.context);
  SDL_DestroyWindow(bare.window);
  application.ReleaseAll();
  return 0;
}
