// Menus built from the program's menu resources, attached to windows as a menu bar, with radio
// checks and greyed items, and the menu bar's choice turned into WM_COMMAND.
#include <cassert>
#include <functional>

#include "platform/win/win_state.h"
#include "resources/resource_types.h"

namespace win {
namespace {

// "&File" is drawn "File"; "&&" stands for a literal '&'.
std::string StripMnemonic(const char* text) {
  std::string label;
  for (const char* c = text; *c != '\0'; ++c) {
    // "Save && E&xit" becomes "Save & Exit". A lone '&' at the very end is dropped too, since the
    // character after it is the terminator, which is still readable.
    if (*c == '&') {
      if (c[1] != '&') continue;
      ++c;
    }
    label += *c;
  }
  return label;
}

// The map in the state owns the menu and callers hold only the handle. The generation is left
// alone because no window can be showing a menu that was just made.
HMENU NewMenu(State& state) {
  auto menu = std::make_unique<Menu>();
  HMENU handle = NewHandle<HMENU>(state);
  menu->handle = handle;
  state.menus.emplace(Key(handle), std::move(menu));
  return handle;
}

// The menu must be live, as the lookup result is used unchecked. A separator gets no text or
// label, only its flag.
void AddItem(State& state, HMENU menu, const MenuEntry& entry, HMENU submenu, UINT sequence) {
  MenuItem item;
  item.id = entry.id;
  item.submenu = submenu;
  if (entry.kind == MenuEntryKind::Separator) {
    item.flags = MF_SEPARATOR;
  } else {
    item.text = entry.text != nullptr ? entry.text : "";
    // The hidden suffix keeps equal texts in different submenus ("&None") apart for the drawer.
    item.label = StripMnemonic(item.text.c_str()) + "##" + std::to_string(sequence);
    if (submenu != nullptr) item.flags = MF_POPUP;
  }
  FindMenu(state, menu)->items.push_back(std::move(item));
}

// A null menu means nothing was found. The pointer is borrowed from the state's map, so use it
// before anything that could destroy a menu.
struct Found {
  Menu* menu = nullptr;
  std::size_t index = 0;
};

// Depth first, as Win32 searches a menu and its submenus for a command id.
Found FindCommand(State& state, HMENU handle, UINT id) {
  Menu* menu = FindMenu(state, handle);
  if (menu == nullptr) return {};
  for (std::size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    // A popup item is searched through but never matched itself, even if its own id equals the one
    // sought. The first match in drawing order wins when ids repeat.
    if (item.submenu != nullptr) {
      Found inner = FindCommand(state, item.submenu, id);
      if (inner.menu != nullptr) return inner;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
      return {menu, i};
    }
  }
  return {};
}

// A position counts within this one menu only and includes separators and popups, whereas a
// command id is looked for in the submenus as well.
Found FindItem(State& state, HMENU handle, UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) {
    Menu* menu = FindMenu(state, handle);
    if (menu == nullptr || item >= menu->items.size()) return {};
    return {menu, item};
  }
  return FindCommand(state, handle, item);
}

// Writes the tree as one flat list in drawing order. A File popup holding Open, followed by a
// plain Help item, becomes File, Open, end marker, Help.
void Flatten(State& state, HMENU handle, std::vector<MenuBarItem>& out) {
  Menu* menu = FindMenu(state, handle);
  if (menu == nullptr) return;
  for (const MenuItem& item : menu->items) {
    MenuBarItem bar{};
    bar.label = item.label.c_str();
    bar.id = item.id;
    bar.separator = (item.flags & MF_SEPARATOR) != 0;
    bar.popup = item.submenu != nullptr;
    bar.checked = (item.flags & MF_CHECKED) != 0;
    bar.grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    out.push_back(bar);
    if (bar.popup) {
      Flatten(state, item.submenu, out);
      // The end marker follows each popup even when its submenu is empty or already destroyed, so
      // openings and closings stay paired for the reader of the list.
      MenuBarItem end{};
      end.endPopup = true;
      out.push_back(end);
    }
  }
}

}  // namespace

void DetachMenuEverywhere(State& state, HMENU menu) {
  // Handles are gathered first and sizes reported afterwards, because a WM_SIZE handler may create
  // or destroy windows and so upset a walk over the window map. A handle that has gone stale by
  // then can still be looked up, unlike a pointer.
  std::vector<HWND> showing;
  for (auto& entry : state.windows) {
    if (entry.second->menu == menu) {
      entry.second->menu = nullptr;
      showing.push_back(entry.second->handle);
    }
  }
  for (HWND handle : showing) ReportSizeIfChanged(state, handle);
}

void DestroyMenuTree(State& state, HMENU handle) {
  Menu* menu = FindMenu(state, handle);
  if (menu == nullptr) return;
  // The menu goes first: detaching a submenu sends WM_SIZE, whose handler may destroy menus too.
  std::vector<HMENU> submenus;
  // The submenu handles are copied out because the erase below frees the menu and its items.
  for (const MenuItem& item : menu->items) {
    if (item.submenu != nullptr) submenus.push_back(item.submenu);
  }
  state.menus.erase(Key(handle));
  // Raised before any window hears of the change, so bars cached from the old menus are rebuilt
  // rather than reused.
  ++state.menuGeneration;
  for (HMENU submenu : submenus) DestroyMenuTree(state, submenu);
  DetachMenuEverywhere(state, handle);
}

// Flattens the window's menu bar for drawing when a menu changed since the last time; the storage
// is reused, so an unchanged bar costs nothing.
const std::vector<MenuBarItem>& MenuBarItems(State& state, Window& window) {
  // One counter serves all menus, so a change to any of them makes each window rebuild its bar
  // once, at its next call here.
  if (window.barGeneration != state.menuGeneration) {
    window.barItems.clear();
    if (window.menu != nullptr) Flatten(state, window.menu, window.barItems);
    window.barGeneration = state.menuGeneration;
  }
  return window.barItems;
}

}  // namespace win

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  // Only menus of the program itself, named by number, can be loaded; another module, a string
  // name or an unknown id gives null.
  if (instance != GetModuleHandleA(nullptr) || !IS_INTRESOURCE(name)) return nullptr;
  const MenuResource* resource = FindMenuResource(static_cast<int>(reinterpret_cast<UINT_PTR>(name)));
  if (resource == nullptr) return nullptr;
  win::State& state = win::Current();
  HMENU root = win::NewMenu(state);
  // A stack of the menus being filled, with the innermost last. The entries Popup, Item, EndPopup,
  // Item put the first item in the submenu and the second in the root.
  std::vector<HMENU> open{root};
  UINT sequence = 0;
  for (std::size_t i = 0; i < resource->count; ++i) {
    const MenuEntry& entry = resource->entries[i];
    switch (entry.kind) {
      case MenuEntryKind::Popup: {
        HMENU submenu = win::NewMenu(state);
        // The popup item must go into the parent before the submenu is pushed, or the submenu
        // would be added to itself. The running number covers the whole tree, so labels stay
        // distinct across submenus.
        win::AddItem(state, open.back(), entry, submenu, sequence++);
        open.push_back(submenu);
        break;
      }
      case MenuEntryKind::EndPopup:
        assert(open.size() > 1 && "menu resource closes more popups than it opens");
        open.pop_back();
        break;
      case MenuEntryKind::Item:
      case MenuEntryKind::Separator:
        win::AddItem(state, open.back(), entry, nullptr, sequence++);
        break;
    }
  }
  assert(open.size() == 1 && "menu resource leaves a popup open");
  return root;
}

// A null menu removes the bar. The menu that was attached before is not destroyed and stays with
// the caller.
BOOL SetMenu(HWND handle, HMENU menu) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  if (window == nullptr) return FALSE;
  if (menu != nullptr && win::FindMenu(state, menu) == nullptr) return FALSE;
  if (window->menu != menu) {
    window->menu = menu;
    // Attaching a menu does not raise the shared generation, so the window's own mark is reset to
    // force a rebuild.
    window->barGeneration = 0;
    // Gaining or losing a bar changes the height left for the client area. The window pointer is
    // not used after this, since the report may run the window's procedure.
    win::ReportSizeIfChanged(state, handle);
  }
  return TRUE;
}

HMENU GetMenu(HWND handle) {
  win::Window* window = win::FindWindow(win::Current(), handle);
  return window == nullptr ? nullptr : window->menu;
}

// Submenus go with it, and windows showing it lose their bar. A second call with the same handle
// returns FALSE.
BOOL DestroyMenu(HMENU menu) {
  win::State& state = win::Current();
  if (win::FindMenu(state, menu) == nullptr) return FALSE;
  win::DestroyMenuTree(state, menu);
  return TRUE;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  win::State& state = win::Current();
  if (first > last) return FALSE;
  // This lookup picks the menu that holds the first item of the group; only that menu's own items
  // are then changed, so a radio group cannot span submenus.
  win::Found found = win::FindItem(state, menu, first, flags);
  if (found.menu == nullptr) return FALSE;
  bool checked = false;
  for (std::size_t i = 0; i < found.menu->items.size(); ++i) {
    win::MenuItem& item = found.menu->items[i];
    const UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : item.id;
    if (key < first || key > last || (item.flags & MF_SEPARATOR) || item.submenu != nullptr) continue;
    // With first 10, last 12 and check 11, item 11 gains the mark and 10 and 12 lose it. A check
    // value outside the range clears the group and the call returns FALSE.
    const bool on = key == check;
    item.flags = on ? (item.flags | MF_CHECKED) : (item.flags & ~MF_CHECKED);
    checked = checked || on;
  }
  ++state.menuGeneration;
  return checked ? TRUE : FALSE;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  win::State& state = win::Current();
  win::Found found = win::FindItem(state, menu, item, enable);
  if (found.menu == nullptr) return -1;
  win::MenuItem& target = found.menu->items[found.index];
  const UINT previous = target.flags & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together and others, such as MF_CHECKED, survive. Passing MF_ENABLED,
  // which is zero, clears them.
  target.flags = (target.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  ++state.menuGeneration;
  return static_cast<BOOL>(previous);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  win::Found found = win::FindItem(win::Current(), menu, item, flags);
  if (found.menu == nullptr) return 0xFFFFFFFFu;
  return found.menu->items[found.index].flags;
}

// The item is looked up again at the moment of choice, so one that was greyed or removed since the
// bar was drawn is refused. WM_COMMAND is posted, not sent, so its handler runs later from the
// message loop and not inside the caller.
bool WinChooseMenuItem(HWND handle, UINT id) {
  win::State& state = win::Current();
  win::Window* window = win::FindWindow(state, handle);
  if (window == nullptr || window->menu == nullptr) return false;
  win::Found found = win::FindCommand(state, window->menu, id);
  if (found.menu == nullptr) return false;
  if (found.menu->items[found.index].flags & (MF_GRAYED | MF_DISABLED)) return false;
  return PostMessageA(handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0) == TRUE;
}
