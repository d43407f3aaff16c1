// Virtual-key codes of SDL's scan codes (positions of a US keyboard, as Win32 reports them).
#pragma once

struct SdlKey {
  int virtualKey;  // 0: the key has no virtual-key code
  int scanCode;    // Win32 scan code, 0 when not needed
  bool extended;   // the key is on the extended part of the keyboard (arrows, navigation block)
};

SdlKey SdlScancodeToVirtualKey(int sdlScancode);
