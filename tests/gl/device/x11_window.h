// What the X server knows of an SDL window, for tests that check real focus and real screen contents.
// Kept apart because Xlib's macros clash with everything else.
#pragma once

#include <cstdint>

struct SDL_Window;

// Gives the X keyboard focus to the window, or takes it away to the root window. False off X11.
bool X11SetFocus(SDL_Window* window, bool toWindow);
// The 0xRRGGBB colour the X server shows at (x, y) of the window, top-left origin. False off X11.
bool X11ScreenPixel(SDL_Window* window, int x, int y, std::uint32_t* rgb);
