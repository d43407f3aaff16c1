// Menu 101: the main window's menu bar. No item starts checked or greyed; the application sets the
// radio checks and greyed items at run time.
#include "resources/resource_types.h"

namespace {

using K = MenuEntryKind;

// Describes the nested menu tree as one flat run of entries, where depth comes only from order:
// each Popup opens a level and its matching EndPopup closes it. Under Render States, for example,
// Filter opens the second level and Minification the third, so losing one EndPopup would pull the
// entries after it into the wrong menu. Items are told apart by command id, not by label or
// position: "&None" appears three times, as 40018, 40022 and 40015, and the ids do not rise in
// list order.
constexpr MenuEntry MainMenuEntries[] = {
    {K::Popup, "&File", 0},
    {K::Item, "&Open", 40035},
    {K::Separator, nullptr, 0},
    {K::Item, "&Change Device", 40009},
    {K::Separator, nullptr, 0},
    {K::Item, "E&xit", 40006},
    {K::EndPopup, nullptr, 0},

    {K::Popup, "&Camera", 0},
    {K::Item, "&First Person Mode", 40036},
    {K::Item, "&Orbit Mode", 40037},
    {K::EndPopup, nullptr, 0},

    {K::Popup, "&Render States", 0},
    {K::Popup, "&Fill Mode", 0},
    {K::Item, "&Solid", 40013},
    {K::Item, "&Wireframe", 40014},
    {K::EndPopup, nullptr, 0},
    {K::Separator, nullptr, 0},
    {K::Popup, "F&ilter", 0},
    {K::Popup, "Mi&nification", 0},
    {K::Item, "&None", 40018},
    {K::Item, "&Point", 40019},
    {K::Item, "&Linear", 40020},
    {K::Item, "&Anisotropic", 40021},
    {K::EndPopup, nullptr, 0},
    {K::Popup, "&Magnification", 0},
    {K::Item, "&None", 40022},
    {K::Item, "&Point", 40023},
    {K::Item, "&Linear", 40024},
    {K::Item, "&Anisotropic", 40025},
    {K::EndPopup, nullptr, 0},
    {K::Separator, nullptr, 0},
    {K::Popup, "&Set Max Anisotropy", 0},
    {K::Item, "&1", 40026},
    {K::Item, "&2", 40027},
    {K::Item, "&4", 40028},
    {K::Item, "&8", 40029},
    {K::Item, "&16", 40030},
    {K::Item, "&32", 40031},
    {K::Item, "&64", 40032},
    {K::EndPopup, nullptr, 0},
    {K::EndPopup, nullptr, 0},
    {K::Popup, "&Mip Filter", 0},
    {K::Item, "&None", 40015},
    {K::Item, "&Point", 40016},
    {K::Item, "&Linear", 40017},
    {K::EndPopup, nullptr, 0},
    {K::EndPopup, nullptr, 0},
};

}  // namespace

// The count is taken from the array, so added entries need no change here.
extern const MenuResource MainMenuResource = {101, MainMenuEntries,
                                              sizeof(MainMenuEntries) / sizeof(MainMenuEntries[0])};
