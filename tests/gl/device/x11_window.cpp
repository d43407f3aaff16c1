/*
 * Moves the X keyboard focus for an SDL window by finding the Xlib display and window behind it,
 * asking the server directly and waiting for the request to be processed.
 */
#include "tests/gl/device/x11_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

bool X11Of(SDL_Window* window, Display** display, Window* x11Window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the version from the structure and fails if it is not filled in.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  *display = info.info.x11.display;
  *x11Window = info.info.x11.window;
  return true;
}

}  // namespace

bool X11SetFocus(SDL_Window* window, bool toWindow) {
  Display* display = nullptr;
  Window x11Window = 0;
  if (!X11Of(window, &display, &x11Window)) return false;
  XSetInputFocus(display, toWindow ? x11Window : DefaultRootWindow(display), RevertToNone, CurrentTime);
  // XSetInputFocus only queues a request; this sends it and waits until the server has handled it.
  XSync(display, False);
  return true;
}
