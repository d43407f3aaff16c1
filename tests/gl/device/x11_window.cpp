#include "tests/gl/device/x11_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool X11Of(SDL_Window* window, Display** display, Window* x11Window) {
  SDL_SysWMinfo info;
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
  XSync(display, False);
  return true;
}

bool X11ScreenPixel(SDL_Window* window, int x, int y, std::uint32_t* rgb) {
  Display* display = nullptr;
  Window x11Window = 0;
  if (!X11Of(window, &display, &x11Window)) return false;
  XSync(display, False);
  XImage* image = XGetImage(display, x11Window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  *rgb = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xFFFFFF);
  XDestroyImage(image);
  return true;
}
