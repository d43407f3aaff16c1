/*
 * Stands in for the window system with plain data: constructing it installs it, and destroying it
 * puts the previous one back. Native calls write into a list of window records that a test reads,
 * while pushed events, counter values and the menu choice go the other way, from the test to the
 * code that asks. Both lookups skip destroyed records, so a destroyed window stays in the list as
 * history that no later call changes.
 */
#include "platform/testing/window/scripted_window_system.h"

#include <cassert>

// Installing hands back the system in use until now. Nested instances must end in reverse order,
// since each puts back the one it found.
ScriptedWindowSystem::ScriptedWindowSystem() : previous_(WinInstallWindowSystem(this)) {}

ScriptedWindowSystem::~ScriptedWindowSystem() { WinInstallWindowSystem(previous_); }

void ScriptedWindowSystem::PushEvent(HWND window, WindowEvent event) {
  // The window id always comes from the handle, which is why the helpers below build their events
  // with id 0.
  event.window = WinNativeWindow(window);
  assert(event.window != 0 && "scripted events need a live window");
  events_.push_back(event);
}

void ScriptedWindowSystem::PushKey(HWND window, int virtualKey, bool down) {
  WindowEvent event{down ? WindowEventKind::KeyDown : WindowEventKind::KeyUp, 0};
  event.virtualKey = virtualKey;
  PushEvent(window, event);
}

void ScriptedWindowSystem::PushButton(HWND window, int button, bool down, int x, int y) {
  WindowEvent event{down ? WindowEventKind::ButtonDown : WindowEventKind::ButtonUp, 0};
  event.button = button;
  event.x = x;
  event.y = y;
  PushEvent(window, event);
}

// The result points into windows_, so a later CreateNativeWindow may move the records and leave it
// dangling. Ids start at 1, so id 0 finds nothing.
const ScriptedWindowSystem::NativeRecord* ScriptedWindowSystem::Find(HWND window) const {
  const NativeWindow id = WinNativeWindow(window);
  for (const NativeRecord& record : windows_) {
    if (record.id == id && !record.destroyed) return &record;
  }
  return nullptr;
}

ScriptedWindowSystem::NativeRecord* ScriptedWindowSystem::Record(NativeWindow window) {
  for (NativeRecord& record : windows_) {
    if (record.id == window && !record.destroyed) return &record;
  }
  return nullptr;
}

NativeWindow ScriptedWindowSystem::CreateNativeWindow(const NativeWindowParams& params) {
  if (failNextWindow_) {
    // The failure is used up here: no record is added, and the following call succeeds.
    failNextWindow_ = false;
    return 0;
  }
  NativeRecord record;
  // Records are never erased, so the size gives a fresh id each time: 1, 2, 3, even after window 2
  // is destroyed.
  record.id = windows_.size() + 1;
  record.title = params.title;
  record.x = params.placeByWindowSystem ? defaultX_ : params.x;
  record.y = params.placeByWindowSystem ? defaultY_ : params.y;
  record.width = params.width;
  record.height = params.height;
  record.visible = params.visible;
  record.bordered = params.bordered;
  record.resizable = params.resizable;
  windows_.push_back(record);
  return record.id;
}

void ScriptedWindowSystem::DestroyNativeWindow(NativeWindow window) {
  // Marked rather than erased. With windows 1 and 2, erasing one would make the next id 2 again.
  if (NativeRecord* record = Record(window)) record->destroyed = true;
}

void ScriptedWindowSystem::SetNativeTitle(NativeWindow window, const char* title) {
  if (NativeRecord* record = Record(window)) record->title = title;
}

void ScriptedWindowSystem::SetNativeGeometry(NativeWindow window, int x, int y, int width, int height) {
  if (NativeRecord* record = Record(window)) {
    record->x = x;
    record->y = y;
    record->width = width;
    record->height = height;
  }
}

void ScriptedWindowSystem::GetNativeGeometry(NativeWindow window, int* x, int* y, int* width, int* height) {
  NativeRecord* record = Record(window);
  *x = record != nullptr ? record->x : 0;
  *y = record != nullptr ? record->y : 0;
  *width = record != nullptr ? record->width : 0;
  *height = record != nullptr ? record->height : 0;
}

void ScriptedWindowSystem::SetNativeStyle(NativeWindow window, bool bordered, bool resizable) {
  if (NativeRecord* record = Record(window)) {
    record->bordered = bordered;
    record->resizable = resizable;
  }
}

void ScriptedWindowSystem::SetNativeVisible(NativeWindow window, bool visible) {
  if (NativeRecord* record = Record(window)) record->visible = visible;
}

void ScriptedWindowSystem::SetNativeMinimized(NativeWindow window, bool minimized) {
  if (NativeRecord* record = Record(window)) record->minimized = minimized;
}

NativeFrame ScriptedWindowSystem::GetNativeFrame(NativeWindow window) {
  NativeRecord* record = Record(window);
  // A borderless or unknown window has no frame, whatever SetFrame was given.
  return record != nullptr && record->bordered ? frame_ : NativeFrame{0, 0, 0, 0};
}

void ScriptedWindowSystem::SetNativeIcon(NativeWindow window, const IconResource* icon) {
  if (NativeRecord* record = Record(window)) record->icon = icon;
}

bool ScriptedWindowSystem::NextEvent(WindowEvent* event) {
  if (events_.empty()) return false;
  *event = events_.front();
  events_.pop_front();
  return true;
}

bool ScriptedWindowSystem::GetCounterFrequency(LONGLONG* frequency) {
  *frequency = hasCounter_ ? frequency_ : 0;
  return hasCounter_;
}

LONGLONG ScriptedWindowSystem::GetCounter() {
  // The value is taken before the step: from 100 with a step of 5, reads give 100, then 105.
  const LONGLONG value = counter_;
  counter_ += counterStep_;
  return value;
}

DWORD ScriptedWindowSystem::GetMilliseconds() {
  const DWORD value = milliseconds_;
  milliseconds_ += millisecondStep_;
  return value;
}

int ScriptedWindowSystem::ShowMessageBox(NativeWindow owner, const char* text, const char* caption, UINT type) {
  messageBoxes_.push_back(MessageBoxRecord{owner, text, caption, type});
  return IDOK;
}

void ScriptedWindowSystem::DrawMenuBar(NativeWindow, const MenuBarItem* items, int count, UINT* chosen) {
  ++menuBarDraws_;
  lastMenuBar_.assign(items, items + count);
  *chosen = chooseOnDraw_;
  // The choice is reported by one draw only, as a single click would be.
  chooseOnDraw_ = 0;
}

void ScriptedWindowSystem::ReleaseMenuBar(NativeWindow) { ++menuBarReleases_; }
