/*
 * Looks up the built-in menus and icons by id in small tables of pointers, and turns an icon's
 * character rows into pixels. A new resource needs an extern declaration and a table entry here to
 * be found.
 */
#include <cstring>

#include "resources/resource_types.h"

extern const MenuResource MainMenuResource;
extern const IconResource MainIconResource;

namespace {
constexpr const MenuResource* Menus[] = {&MainMenuResource};
constexpr const IconResource* Icons[] = {&MainIconResource};
}  // namespace

const MenuResource* FindMenuResource(int id) {
  for (const MenuResource* menu : Menus) {
    if (menu->id == id) return menu;
  }
  return nullptr;
}

const IconResource* FindIconResource(int id) {
  for (const IconResource* icon : Icons) {
    if (icon->id == id) return icon;
  }
  return nullptr;
}

bool ExpandIcon(const IconResource& icon, std::uint32_t* pixels) {
  for (int y = 0; y < icon.height; ++y) {
    const char* row = icon.rows[y];
    // Checked before any character is read, so the loop below stays inside the row.
    if (std::strlen(row) != static_cast<std::size_t>(icon.width)) return false;
    for (int x = 0; x < icon.width; ++x) {
      const char c = row[x];
      std::uint32_t pixel = 0;
      if (c != '.') {
        const std::size_t index = static_cast<std::size_t>(c - 'a');
        // With four palette entries, 'd' gives index 3 and 'e' fails.
        if (c < 'a' || index >= icon.paletteSize) return false;
        pixel = icon.palette[index];
      }
      pixels[y * icon.width + x] = pixel;
    }
  }
  return true;
}
