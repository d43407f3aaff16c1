/*
 * Turns an SDL scan code into a Win32 virtual key. Runs of neighbouring keys are computed by
 * offset, the rest are searched for in a constant table, and a code found in neither gives virtual
 * key 0, on which the event translation drops the key.
 */
#include "platform/win/sdl_keys.h"

#include <SDL.h>

#include "platform/win/win_defs.h"

SdlKey SdlScancodeToVirtualKey(int code) {
  // SDL numbers the letters in order and Win32 uses their capital ASCII codes, so SDL_SCANCODE_C,
  // two past A, gives 'A' + 2 = 'C'.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return {'A' + (code - SDL_SCANCODE_A), 0, false};
  // SDL puts 0 after 9, while '0' comes before '1', so the offset cannot cover 0 and the table
  // holds it. The same goes for keypad 0.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return {'1' + (code - SDL_SCANCODE_1), 0, false};
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return {VK_F1 + (code - SDL_SCANCODE_F1), 0, false};
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
    // For keypad 5 the offset is 4, giving VK_NUMPAD0 + 1 + 4, which is VK_NUMPAD5.
    return {VK_NUMPAD0 + 1 + (code - SDL_SCANCODE_KP_1), 0, false};
  }
  struct Entry {
    int sdl;
    SdlKey key;
  };
  // The extended flag separates keys that share a scan code: Insert and keypad 0 are both 0x52,
  // and Return and keypad Enter differ in nothing else. Modifiers get their left or right codes,
  // not VK_SHIFT, VK_CONTROL or VK_MENU. No SDL code appears twice, so the order of rows is free.
  static constexpr Entry Table[] = {
      {SDL_SCANCODE_0, {'0', 0x0B, false}},
      {SDL_SCANCODE_RETURN, {VK_RETURN, 0x1C, false}},
      {SDL_SCANCODE_KP_ENTER, {VK_RETURN, 0x1C, true}},
      {SDL_SCANCODE_ESCAPE, {VK_ESCAPE, 0x01, false}},
      {SDL_SCANCODE_BACKSPACE, {VK_BACK, 0x0E, false}},
      {SDL_SCANCODE_TAB, {VK_TAB, 0x0F, false}},
      {SDL_SCANCODE_SPACE, {VK_SPACE, 0x39, false}},
      {SDL_SCANCODE_MINUS, {VK_OEM_MINUS, 0x0C, false}},
      {SDL_SCANCODE_EQUALS, {VK_OEM_PLUS, 0x0D, false}},
      {SDL_SCANCODE_LEFTBRACKET, {VK_OEM_4, 0x1A, false}},
      {SDL_SCANCODE_RIGHTBRACKET, {VK_OEM_6, 0x1B, false}},
      {SDL_SCANCODE_BACKSLASH, {VK_OEM_5, 0x2B, false}},
      {SDL_SCANCODE_SEMICOLON, {VK_OEM_1, 0x27, false}},
      {SDL_SCANCODE_APOSTROPHE, {VK_OEM_7, 0x28, false}},
      {SDL_SCANCODE_GRAVE, {VK_OEM_3, 0x29, false}},
      {SDL_SCANCODE_COMMA, {VK_OEM_COMMA, 0x33, false}},
      {SDL_SCANCODE_PERIOD, {VK_OEM_PERIOD, 0x34, false}},
      {SDL_SCANCODE_SLASH, {VK_OEM_2, 0x35, false}},
      {SDL_SCANCODE_CAPSLOCK, {VK_CAPITAL, 0x3A, false}},
      {SDL_SCANCODE_SCROLLLOCK, {VK_SCROLL, 0x46, false}},
      {SDL_SCANCODE_PAUSE, {VK_PAUSE, 0x45, false}},
      {SDL_SCANCODE_INSERT, {VK_INSERT, 0x52, true}},
      {SDL_SCANCODE_HOME, {VK_HOME, 0x47, true}},
      {SDL_SCANCODE_PAGEUP, {VK_PRIOR, 0x49, true}},
      {SDL_SCANCODE_DELETE, {VK_DELETE, 0x53, true}},
      {SDL_SCANCODE_END, {VK_END, 0x4F, true}},
      {SDL_SCANCODE_PAGEDOWN, {VK_NEXT, 0x51, true}},
      {SDL_SCANCODE_RIGHT, {VK_RIGHT, 0x4D, true}},
      {SDL_SCANCODE_LEFT, {VK_LEFT, 0x4B, true}},
      {SDL_SCANCODE_DOWN, {VK_DOWN, 0x50, true}},
      {SDL_SCANCODE_UP, {VK_UP, 0x48, true}},
      {SDL_SCANCODE_NUMLOCKCLEAR, {VK_NUMLOCK, 0x45, true}},
      {SDL_SCANCODE_KP_DIVIDE, {VK_DIVIDE, 0x35, true}},
      {SDL_SCANCODE_KP_MULTIPLY, {VK_MULTIPLY, 0x37, false}},
      {SDL_SCANCODE_KP_MINUS, {VK_SUBTRACT, 0x4A, false}},
      {SDL_SCANCODE_KP_PLUS, {VK_ADD, 0x4E, false}},
      {SDL_SCANCODE_KP_0, {VK_NUMPAD0, 0x52, false}},
      {SDL_SCANCODE_KP_PERIOD, {VK_DECIMAL, 0x53, false}},
      {SDL_SCANCODE_LCTRL, {VK_LCONTROL, 0x1D, false}},
      {SDL_SCANCODE_LSHIFT, {VK_LSHIFT, 0x2A, false}},
      {SDL_SCANCODE_LALT, {VK_LMENU, 0x38, false}},
      {SDL_SCANCODE_RCTRL, {VK_RCONTROL, 0x1D, true}},
      {SDL_SCANCODE_RSHIFT, {VK_RSHIFT, 0x36, false}},
      {SDL_SCANCODE_RALT, {VK_RMENU, 0x38, true}},
  };
  for (const Entry& entry : Table) {
    if (entry.sdl == code) return entry.key;
  }
  return {0, 0, false};
}
