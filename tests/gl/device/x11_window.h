// The X server's keyboard focus for an SDL window, for tests that lose and regain it for real.
// Kept apart because Xlib's macros clash with everything else.
#pragma once

struct SDL_Window;

// Gives the X keyboard focus to the window, or takes it away to the root window. False off X11.
bool X11SetFocus(SDL_Window* window, bool toWindow);
