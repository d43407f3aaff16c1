/*
 * Checks the menu loaded from the program's resources: its content, radio checks, greying,
 * attachment to a window and the choosing of items. SetUp attaches menu 101 to a fresh window, and
 * Bar draws the overlay and has Describe flatten what the scripted system was given into strings.
 * Changes are made through the menu handle and read back with GetMenuState or from the next drawn
 * bar, so a bar taken earlier does not show them. Choices travel the other way: they are posted as
 * WM_COMMAND and reach the window procedure only through Pump.
 */
#include <string>

#include "tests/platform/win/win_test_support.h"

namespace {

// The drawn bar in a compact form: "Label{" opens a menu, "}" closes it, "-" is a separator and
// "Label=id" an item; "*" marks checked and "~" greyed entries.
std::vector<std::string> Describe(const std::vector<MenuBarItem>& items) {
  std::vector<std::string> out;
  for (const MenuBarItem& item : items) {
    // End markers and separators are dealt with first, so the label is read only for real entries.
    if (item.endPopup) {
      out.push_back("}");
      continue;
    }
    if (item.separator) {
      out.push_back("-");
      continue;
    }
    std::string label = item.label;
    // Cuts a hidden "##" suffix, so "Point##x" becomes "Point". Without a suffix find returns npos
    // and substr keeps the whole label.
    label = label.substr(0, label.find("##"));
    if (item.checked) label += "*";
    if (item.grayed) label += "~";
    // A popup is written without its id; its children follow in the flat list until the matching
    // "}".
    out.push_back(item.popup ? label + "{" : label + "=" + std::to_string(item.id));
  }
  return out;
}

class MenuTest : public WinTest {
 protected:
  void SetUp() override {
    window = Create();
    menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use menu without
    // checking it.
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(SetMenu(window, menu));
  }
  // Draws the bar anew, which also raises the count that MenuBarDraws returns.
  std::vector<std::string> Bar() {
    WinDrawOverlay(window);
    return Describe(windows.LastMenuBar());
  }
  HWND window = nullptr;
  HMENU menu = nullptr;
};

TEST_F(MenuTest, MainMenuHasEveryTextIdSeparatorAndSubmenu) {
  // Point and Linear occur three times, so the ids are what tell the filter groups apart. The
  // absence of "*" and "~" also shows that nothing is checked or greyed after loading.
  const std::vector<std::string> expected = {
      "File{", "Open=40035", "-", "Change Device=40009", "-", "Exit=40006", "}",
      "Camera{", "First Person Mode=40036", "Orbit Mode=40037", "}",
      "Render States{",
      "Fill Mode{", "Solid=40013", "Wireframe=40014", "}",
      "-",
      "Filter{",
      "Minification{", "None=40018", "Point=40019", "Linear=40020", "Anisotropic=40021", "}",
      "Magnification{", "None=40022", "Point=40023", "Linear=40024", "Anisotropic=40025", "}",
      "-",
      "Set Max Anisotropy{", "1=40026", "2=40027", "4=40028", "8=40029", "16=40030", "32=40031", "64=40032", "}",
      "}",
      "Mip Filter{", "None=40015", "Point=40016", "Linear=40017", "}",
      "}",
  };
  EXPECT_EQ(Bar(), expected);
}

TEST_F(MenuTest, ResourcesThatDoNotExistLoadNothing) {
  EXPECT_EQ(LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102)), nullptr);
  EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(101)), nullptr) << "only the program's own module has menus";
  EXPECT_EQ(LoadMenuA(GetModuleHandleA(nullptr), "MAINMENU"), nullptr);
}

TEST_F(MenuTest, RadioChecksStayWithinTheirGroup) {
  struct Step {
    UINT first, last, check;
    UINT flags;
    BOOL result;
  };
  // The steps share one menu and build on each other, so their order matters: 40020 is checked
  // first and then loses its check to 40019.
  const Step steps[] = {
      {40013, 40014, 40013, MF_BYCOMMAND, TRUE},
      {40036, 40037, 40036, MF_BYCOMMAND, TRUE},
      {40018, 40021, 40020, MF_BYCOMMAND, TRUE},
      {40018, 40021, 40019, MF_BYCOMMAND, TRUE},  // moves the check
      {40026, 40032, 40029, MF_BYCOMMAND, TRUE},
      {40026, 40032, 40099, MF_BYCOMMAND, FALSE},  // a value outside the group clears it
      {40090, 40095, 40090, MF_BYCOMMAND, FALSE},  // no such items
      {40014, 40013, 40013, MF_BYCOMMAND, FALSE},  // an empty range
  };
  for (const Step& step : steps) {
    EXPECT_EQ(CheckMenuRadioItem(menu, step.first, step.last, step.check, step.flags), step.result)
        << step.first << ".." << step.last << " check " << step.check;
  }
  // Taken once after the last step, so the entries below show the end state of the whole sequence.
  const std::vector<std::string> bar = Bar();
  auto has = [&](const std::string& entry) { return std::find(bar.begin(), bar.end(), entry) != bar.end(); };
  EXPECT_TRUE(has("Solid*=40013"));
  EXPECT_TRUE(has("Wireframe=40014"));
  EXPECT_TRUE(has("First Person Mode*=40036"));
  EXPECT_TRUE(has("Point*=40019"));
  EXPECT_TRUE(has("Linear=40020"));
  EXPECT_TRUE(has("Point=40023")) << "magnification is another group";
  // This item was checked by one step and cleared by the next, whose 40099 lies outside the group.
  // The FALSE result therefore does not mean that nothing changed.
  EXPECT_TRUE(has("8=40029"));
  EXPECT_EQ(GetMenuState(menu, 40019, MF_BYCOMMAND), MF_CHECKED);
}

TEST_F(MenuTest, ByPositionCountsTheEntriesOfTheGivenMenu) {
  // Only the top level is counted: File is 0, Camera 1 and Render States 2. The nested popups have
  // positions in their own menus.
  EXPECT_EQ(GetMenuState(menu, 0, MF_BYPOSITION), MF_POPUP);
  EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION), MF_POPUP);
  EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION), 0xFFFFFFFFu) << "the bar has three menus";
  // Popups are not radio items: checking the bar's positions checks nothing.
  EXPECT_FALSE(CheckMenuRadioItem(menu, 0, 2, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_POPUP);
}

TEST_F(MenuTest, GreyedItemsAreShownAndCannotBeChosen) {
  // EnableMenuItem returns the previous state, so the first greying reports MF_ENABLED, the second
  // MF_GRAYED, and an unknown id -1.
  EXPECT_EQ(EnableMenuItem(menu, 40021, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, 40021, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 40999, MF_BYCOMMAND | MF_GRAYED), -1);
  const std::vector<std::string> bar = Bar();
  EXPECT_NE(std::find(bar.begin(), bar.end(), "Anisotropic~=40021"), bar.end());

  received.clear();
  // Neither refused choice may post anything. The single WM_COMMAND counted below proves it, since
  // it belongs to the choice made after enabling.
  EXPECT_FALSE(WinChooseMenuItem(window, 40021));
  EXPECT_FALSE(WinChooseMenuItem(window, 40999));
  EXPECT_EQ(EnableMenuItem(menu, 40021, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_TRUE(WinChooseMenuItem(window, 40021));
  Pump();
  ASSERT_EQ(Of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(LOWORD(Of(WM_COMMAND)[0].wParam), 40021);
  // A zero high word marks a menu as the source; an accelerator would put 1 there.
  EXPECT_EQ(HIWORD(Of(WM_COMMAND)[0].wParam), 0);
}

TEST_F(MenuTest, AClickOnTheDrawnBarPostsTheCommand) {
  // The choice is scripted ahead because the bar reports a click while it is being drawn.
  windows.ChooseOnNextDraw(40006);
  received.clear();
  WinDrawOverlay(window);
  EXPECT_TRUE(Of(WM_COMMAND).empty()) << "posted, not sent";
  Pump();
  ASSERT_EQ(Of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(LOWORD(Of(WM_COMMAND)[0].wParam), 40006);
}

TEST_F(MenuTest, BarIsDrawnOnlyWhileAMenuIsAttached) {
  WinDrawOverlay(window);
  // SetUp attaches the menu without drawing, so this is the first draw.
  EXPECT_EQ(windows.MenuBarDraws(), 1);
  EXPECT_EQ(WinMenuBarHeight(window), 20);
  SetMenu(window, nullptr);
  WinDrawOverlay(window);
  // The count stays at 1 because a window without a menu skips the bar altogether.
  EXPECT_EQ(windows.MenuBarDraws(), 1);
  EXPECT_EQ(WinMenuBarHeight(window), 0);
  WinReleaseOverlay(window);
  EXPECT_EQ(windows.MenuBarReleases(), 1);
}

TEST_F(MenuTest, DestroyingTheAttachedMenuDetachesItAndGivesBackTheSpace) {
  received.clear();
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_EQ(GetMenu(window), nullptr);
  EXPECT_EQ(WinMenuBarHeight(window), 0);
  ASSERT_EQ(Of(WM_SIZE).size(), 1u);
  // The bar took 20 of the 620 pixels, so the client area grows from 600 by 600 back to 600 by 620
  // and is reported once.
  EXPECT_EQ(Of(WM_SIZE)[0].lParam, MAKELPARAM(600, 620));
  EXPECT_FALSE(DestroyMenu(menu));
  EXPECT_FALSE(SetMenu(window, menu)) << "a destroyed menu cannot be attached";
  EXPECT_FALSE(CheckMenuRadioItem(menu, 40013, 40014, 40013, MF_BYCOMMAND));
}

TEST_F(MenuTest, ClicksOnTheBarAreTheMenusAndClientCoordinatesStartBelowIt) {
  // Pushed positions count from the top of the native window, bar included. With a bar of 20
  // pixels y = 5 is on the bar, while y = 25 becomes 5 in client coordinates.
  windows.PushButton(window, VK_LBUTTON, true, 30, 5);    // on the bar
  windows.PushButton(window, VK_LBUTTON, false, 30, 5);   // a release still arrives (ends drags)
  windows.PushButton(window, VK_RBUTTON, true, 30, 25);   // 5 pixels into the client area
  // Clearing after the pushes loses nothing, because the events become messages only in Pump.
  received.clear();
  Pump();
  EXPECT_TRUE(Of(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(Of(WM_LBUTTONUP).size(), 1u);
  ASSERT_EQ(Of(WM_RBUTTONDOWN).size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(Of(WM_RBUTTONDOWN)[0].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(Of(WM_RBUTTONDOWN)[0].lParam), 5);
  EXPECT_EQ(Of(WM_RBUTTONDOWN)[0].wParam & MK_RBUTTON, MK_RBUTTON);
}

}  // namespace
