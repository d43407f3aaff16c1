/*
 * Holds the single state that the Win32 calls share, and finds windows and menus in it by handle.
 * `Current` builds it around the real window system on first use, while `WinInstallWindowSystem`
 * throws it away and starts a fresh one, so window pointers must not be kept across an install.
 * Handles then start again from 0x100, and an old handle may come to name a new window. Size
 * changes pass through `ClientSize` and `ReportSizeIfChanged`, which send WM_SIZE once for each
 * new client size.
 */
#include "platform/win/win_state.h"

#include <algorithm>
#include <cassert>

namespace win {
namespace {

std::unique_ptr<State>& Slot() {
  static std::unique_ptr<State> state;
  return state;
}

}  // namespace

void MessageQueue::Push(const MSG& msg) {
  if (head_ > 0 && head_ == messages_.size()) {
    messages_.clear();
    head_ = 0;
  }
  messages_.push_back(msg);
}

void MessageQueue::Remove(std::size_t index) {
  assert(index < Size() && "message index out of range");
  if (index == 0) {
    ++head_;
  } else {
    // The index counts from the first waiting message, not from the start of the storage: with
    // `head_` at 2, index 1 erases element 3.
    messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(head_ + index));
  }
  if (head_ == messages_.size()) {
    messages_.clear();
    head_ = 0;
  }
}

State::~State() {
  // Native windows belong to the window system, which outlives this state.
  for (auto& entry : windows) {
    // Window procedures get no WM_DESTROY on this path; only the native windows are closed.
    if (entry.second->native != 0) system->DestroyNativeWindow(entry.second->native);
  }
}

State& Current() {
  std::unique_ptr<State>& state = Slot();
  if (!state) state = std::make_unique<State>(RealWindowSystem());
  return *state;
}

// Null and outdated handles give null. The map owns each window through a pointer, so the result
// stays valid while other windows are added, until this window itself is erased.
Window* FindWindow(State& state, HWND handle) {
  auto it = state.windows.find(Key(handle));
  return it == state.windows.end() ? nullptr : it->second.get();
}

Window* FindNativeWindow(State& state, NativeWindow native) {
  if (native == 0) return nullptr;
  for (auto& entry : state.windows) {
    if (entry.second->native == native) return entry.second.get();
  }
  return nullptr;
}

Menu* FindMenu(State& state, HMENU handle) {
  auto it = state.menus.find(Key(handle));
  return it == state.menus.end() ? nullptr : it->second.get();
}

void ClientSize(State& state, const Window& window, int* width, int* height) {
  if (window.minimized) {
    *width = 0;
    *height = 0;
    return;
  }
  // The bar comes out of the content height: 640 by 480 with a bar of 20 leaves a client area of
  // 640 by 460.
  const int bar = window.menu != nullptr ? state.system->MenuBarHeight() : 0;
  *width = std::max(0, window.width);
  *height = std::max(0, window.height - bar);
}

void ReportSizeIfChanged(State& state, HWND handle) {
  Window* window = FindWindow(state, handle);
  if (window == nullptr || window->minimized) return;
  int width = 0, height = 0;
  ClientSize(state, *window, &width, &height);
  if (width == window->reportedWidth && height == window->reportedHeight) return;
  // Stored before sending, because the window procedure may come back here through another call;
  // it then finds the size already reported and does not send it again.
  window->reportedWidth = width;
  window->reportedHeight = height;
  SendMessageA(handle, WM_SIZE, SIZE_RESTORED,
               MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

}  // namespace win

WindowSystem* WinInstallWindowSystem(WindowSystem* system) {
  std::unique_ptr<win::State>& state = win::Slot();
  WindowSystem* previous = state ? state->system : nullptr;
  if (previous == win::RealWindowSystem()) previous = nullptr;
  // The old state goes first, so its native windows are closed through the old window system
  // before the new state exists. The state does not own that system, so `previous` can still be
  // returned.
  state.reset();
  state = std::make_unique<win::State>(system != nullptr ? system : win::RealWindowSystem());
  return previous;
}

NativeWindow WinNativeWindow(HWND handle) {
  win::Window* window = win::FindWindow(win::Current(), handle);
  return window == nullptr ? 0 : window->native;
}
