// The shapes of the program's built-in resources: menus as a flat list with nested popups (as a
// resource script writes them) and icons as small pixel art with a palette.
#pragma once

#include <cstddef>
#include <cstdint>

enum class MenuEntryKind { Item, Separator, Popup, EndPopup };

struct MenuEntry {
  MenuEntryKind kind;
  const char* text;  // with '&' before the mnemonic letter; null for separators and ends
  std::uint32_t id;  // command id of an item; 0 otherwise
};

struct MenuResource {
  int id;
  const MenuEntry* entries;
  std::size_t count;
};

struct IconResource {
  int id;
  int width;
  int height;
  // height rows of width characters; each character indexes the palette by its offset from 'a',
  // and '.' is transparent.
  const char* const* rows;
  const std::uint32_t* palette;  // 0xAARRGGBB
  std::size_t paletteSize;
};

// Null when the program has no such resource.
const MenuResource* FindMenuResource(int id);
const IconResource* FindIconResource(int id);

// Expands an icon into width * height pixels of 0xAARRGGBB; false when a row is malformed.
bool ExpandIcon(const IconResource& icon, std::uint32_t* pixels);
