// The Win32 services the viewer calls, with their Win32 names and meanings, carried by platform/win
// onto a window system (SDL2 + Dear ImGui by default; tests install a scripted one).
//
// Handles are opaque and never reused, so a stale handle makes a call fail instead of touching freed
// state. Everything runs on the one thread that called the first of these functions.
#pragma once

#include "platform/win/win_defs.h"

// ---- Message queue ----
// Never blocks. Messages from the window system (input, size, close, focus) join the queue in arrival
// order behind messages already posted; WM_QUIT is taken once nothing else matches.
// Taking a mouse message while the mouse is not captured first sends WM_SETCURSOR (HTCLIENT, or HTMENU
// over the menu bar), which DefWindowProcA answers with the class cursor (the arrow over the bar).
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once, re-entrantly when made from inside one.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// ---- Windows ----
ATOM RegisterClassA(const WNDCLASSA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// The value is as wide as a pointer, so GWL_USERDATA can carry one on 64-bit systems.
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongA(HWND window, int index);
LONG_PTR SetClassLongA(HWND window, int index, LONG_PTR value);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
// The drawable area below the menu bar, at (0, 0).
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ShowWindow(HWND window, int command);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR text, int maxCount);
BOOL IsWindow(HWND window);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Modules, resources and menus ----
HMODULE GetModuleHandleA(LPCSTR moduleName);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
void* GetStockObject(int object);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DestroyMenu(HMENU menu);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// Returns the item's previous MF_GRAYED | MF_DISABLED bits, or -1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Returns the item's MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP and MF_SEPARATOR bits, or
// 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// ---- Message boxes ----
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Keyboard and mouse ----
// Key states follow the key and button messages as they are taken from the queue: 0x80 down,
// 0x01 toggled.
BOOL GetKeyboardState(BYTE* keyState);
SHORT GetKeyState(int virtualKey);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HCURSOR SetCursor(HCURSOR cursor);

// ---- Timing ----
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
DWORD timeGetTime();
