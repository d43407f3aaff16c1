// What the GL device needs from the window layer: the SDL window behind a handle, focus, and the
// menu bar it draws over the client area. The device never polls SDL events; the window layer turns
// them into messages inside PeekMessageA.
#pragma once
#include "platform/win/win_types.h"
struct SDL_Window;
// The SDL window behind a window of the real window system, or null for any other handle.
SDL_Window* WinSdlWindow(HWND window);
// True while the window has keyboard focus (fullscreen devices are lost when it goes).
bool WinWindowHasFocus(HWND window);
// Height in pixels of the menu bar drawn at the top of the window (0 while no menu is attached).
int WinMenuBarHeight(HWND window);
// Draws the window's menu bar (ImGui) into the window's default framebuffer. The device calls it in
// Present after resolving its back buffer into the client area and before swapping, with its GL
// context current; the window layer makes its ImGui GL objects on first use in that context.
void WinDrawOverlay(HWND window);
// The device calls this before destroying its GL context, so the window layer drops what it made in it.
void WinReleaseOverlay(HWND window);
