// The real window system: SDL2 windows and events, SDL's message boxes and counters, and a Dear ImGui
// context per window that draws its menu bar. ImGui sees every SDL event of its window, so menus react
// to the mouse as the bar is drawn in Present.
#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/win/sdl_keys.h"
#include "platform/win/win_state.h"
#include "resources/resource_types.h"

namespace win {
namespace {

// ImGui's built-in font is 13 pixels high; with the frame padding above and below it makes the bar.
constexpr float MenuFontSize = 13.0f;
constexpr float MenuFramePadding = 3.0f;
// 13 + 2 * 3 = 19 pixels. CreateNativeWindow gives ImGui the same padding; if the two differed,
// the height reported to the program would not match the bar drawn.
constexpr int MenuBarPixels = static_cast<int>(MenuFontSize + 2 * MenuFramePadding);

// Makes one window's ImGui context current for a block and restores the former one on every way
// out, early returns included. ImGui calls act on a single global current context, so each use of
// a window's menu bar needs this scope around it.
class ImGuiContextScope {
 public:
  explicit ImGuiContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ImGuiContextScope() { ImGui::SetCurrentContext(previous_); }
  ImGuiContextScope(const ImGuiContextScope&) = delete;
  ImGuiContextScope& operator=(const ImGuiContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

// Keeps one Native per window, keyed by SDL's window id. Video starts on the first call that needs
// it. NextEvent pulls SDL events and Translate shows each to the window's ImGui context before
// turning it into a WindowEvent. DrawMenuBar runs the ImGui frame and leaves behind whether the
// menu wants the mouse, which Translate reads for later presses.
class SdlWindowSystem final : public WindowSystem {
 public:
  ~SdlWindowSystem() override {
    if (arrow_ != nullptr) SDL_FreeCursor(arrow_);
  }

  NativeWindow CreateNativeWindow(const NativeWindowParams& params) override {
    // An id of 0 means failure to the caller; SDL never gives a window that id.
    if (!EnsureVideo()) return 0;
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= params.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (!params.bordered) flags |= SDL_WINDOW_BORDERLESS;
    if (params.resizable) flags |= SDL_WINDOW_RESIZABLE;
    const int x = params.placeByWindowSystem ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : params.x;
    const int y = params.placeByWindowSystem ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : params.y;
    // A width or height of 0 or less becomes 1, here and in SetNativeGeometry, so a window without
    // content still has a valid size.
    SDL_Window* window = SDL_CreateWindow(params.title, x, y, params.width > 0 ? params.width : 1,
                                          params.height > 0 ? params.height : 1, flags);
    if (window == nullptr) return 0;
    Native native;
    native.window = window;
    native.imgui = ImGui::CreateContext();
    {
      ImGuiContextScope scope(native.imgui);
      ImGuiIO& io = ImGui::GetIO();
      io.IniFilename = nullptr;  // the program writes no files
      io.LogFilename = nullptr;
      io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the cursor is the program's (SetCursor)
      ImGui::StyleColorsLight();
      ImGui::GetStyle().FramePadding.y = MenuFramePadding;
      // Only the SDL half of the backend is set up here. The OpenGL half needs the device's
      // context to be current, so it waits for the first DrawMenuBar.
      ImGui_ImplSDL2_InitForOpenGL(window, nullptr);
    }
    const NativeWindow id = SDL_GetWindowID(window);
    windows_.emplace(id, native);
    return id;
  }

  void DestroyNativeWindow(NativeWindow id) override {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    {
      // Teardown runs in reverse of setup: GL objects, SDL backend, context, window. The inner
      // block ends first so that the former context is current again before this one is destroyed.
      // The GL shutdown is skipped when ReleaseMenuBar has already done it; otherwise the device's
      // GL context must still be current here.
      ImGuiContextScope scope(it->second.imgui);
      if (it->second.rendererReady) ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(it->second.imgui);
    SDL_DestroyWindow(it->second.window);
    windows_.erase(it);
  }

  void SetNativeTitle(NativeWindow id, const char* title) override {
    if (SDL_Window* window = Find(id)) SDL_SetWindowTitle(window, title);
  }

  void SetNativeGeometry(NativeWindow id, int x, int y, int width, int height) override {
    SDL_Window* window = Find(id);
    if (window == nullptr) return;
    SDL_SetWindowPosition(window, x, y);
    SDL_SetWindowSize(window, width > 0 ? width : 1, height > 0 ? height : 1);
  }

  void GetNativeGeometry(NativeWindow id, int* x, int* y, int* width, int* height) override {
    // For an unknown id all four results are 0.
    SDL_Window* window = Find(id);
    *x = *y = *width = *height = 0;
    if (window == nullptr) return;
    SDL_GetWindowPosition(window, x, y);
    SDL_GetWindowSize(window, width, height);
  }

  void SetNativeStyle(NativeWindow id, bool bordered, bool resizable) override {
    SDL_Window* window = Find(id);
    if (window == nullptr) return;
    SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window, resizable ? SDL_TRUE : SDL_FALSE);
  }

  void SetNativeVisible(NativeWindow id, bool visible) override {
    SDL_Window* window = Find(id);
    if (window == nullptr) return;
    if (visible) {
      SDL_ShowWindow(window);
    } else {
      SDL_HideWindow(window);
    }
  }

  void SetNativeMinimized(NativeWindow id, bool minimized) override {
    SDL_Window* window = Find(id);
    if (window == nullptr) return;
    if (minimized) {
      SDL_MinimizeWindow(window);
    } else {
      // SDL's restore also takes a maximized window back to its normal size.
      SDL_RestoreWindow(window);
    }
  }

  NativeFrame GetNativeFrame(NativeWindow id) override {
    NativeFrame frame{0, 0, 0, 0};
    SDL_Window* window = Find(id);
    if (window == nullptr) return frame;
    if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) {
      frame = NativeFrame{0, 0, 0, 0};  // not known (no window manager, or not yet mapped)
    }
    return frame;
  }

  void SetNativeIcon(NativeWindow id, const IconResource* icon) override {
    SDL_Window* window = Find(id);
    if (window == nullptr || icon == nullptr) return;
    // The surface made below borrows this buffer instead of copying it, so the buffer has to
    // outlive the surface. Each pixel is one 32-bit word with alpha in the top byte, then red,
    // green and blue, so a 32-pixel row is 128 bytes.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(icon->width * icon->height));
    if (!ExpandIcon(*icon, pixels.data())) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels.data(), icon->width, icon->height, 32, icon->width * 4,
                                                    0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    // SDL keeps its own copy of the icon, so the surface can go at once.
    SDL_FreeSurface(surface);
  }

  SDL_Window* GetSdlWindow(NativeWindow id) override { return Find(id); }

  bool NextEvent(WindowEvent* out) override {
    if (!videoReady_) return false;  // no window was ever made, so there is nothing to report
    SDL_Event event;
    // Events that mean nothing to the program are consumed here, so false means the queue is
    // empty, not that an event was skipped.
    while (SDL_PollEvent(&event)) {
      if (Translate(event, out)) return true;
    }
    return false;
  }

  POINT GetCursorScreenPos() override {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return POINT{x, y};
  }

  void SetCursorScreenPos(POINT point) override {
    if (EnsureVideo()) SDL_WarpMouseGlobal(point.x, point.y);
  }

  void SetMouseCapture(bool captured) override {
    if (videoReady_) SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
  }

  void SetCursorShape(int shape) override {
    if (!EnsureVideo()) return;
    // Shape 0 hides the cursor, and every other shape shows the arrow.
    if (shape == 0) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    // Made once and reused. If SDL cannot make it, whatever cursor SDL has is shown instead.
    if (arrow_ == nullptr) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (arrow_ != nullptr) SDL_SetCursor(arrow_);
    SDL_ShowCursor(SDL_ENABLE);
  }

  bool GetCounterFrequency(LONGLONG* frequency) override {
    *frequency = static_cast<LONGLONG>(SDL_GetPerformanceFrequency());
    return *frequency > 0;
  }
  LONGLONG GetCounter() override { return static_cast<LONGLONG>(SDL_GetPerformanceCounter()); }
  // Cutting to 32 bits makes the value wrap to 0 after about 49.7 days, as GetTickCount does, so
  // callers should compare differences.
  DWORD GetMilliseconds() override { return static_cast<DWORD>(SDL_GetTicks64()); }

  int ShowMessageBox(NativeWindow owner, const char* text, const char* caption, UINT type) override {
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // Only the icon bits choose the look. The button bits are not read, and the answer is IDOK in
    // every case.
    switch (type & MB_ICONMASK) {
      case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
      case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
      default: break;
    }
    // Headless runs (scripts, CI) ask for the text on standard error instead of a box nobody can close.
    const char* route = std::getenv("LOD_MESSAGE_BOXES");
    const bool toStderr = route != nullptr && std::strcmp(route, "stderr") == 0;
    // The order matters: when standard error is asked for, no box is tried, and when a box cannot
    // be shown, the text still gets out. An unknown owner becomes null, which SDL takes as a box
    // without a parent.
    if (toStderr || SDL_ShowSimpleMessageBox(flags, caption, text, Find(owner)) != 0) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
    }
    return IDOK;
  }

  int MenuBarHeight() override { return MenuBarPixels; }

  // Runs a whole ImGui frame per call, with the device's GL context current. A click is picked up
  // in the frame drawn after it, so chosen stays 0 in frames where no item was picked.
  void DrawMenuBar(NativeWindow id, const MenuBarItem* items, int count, UINT* chosen) override {
    *chosen = 0;
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    Native& native = it->second;
    ImGuiContextScope scope(native.imgui);
    if (!native.rendererReady) {
      // On failure rendererReady stays false, so the next draw tries again.
      if (!ImGui_ImplOpenGL3_Init("#version 330 core")) return;
      native.rendererReady = true;
    }
    // The backends go first because they give ImGui the window size, time and mouse state that its
    // own NewFrame uses.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (ImGui::BeginMainMenuBar()) {
      DrawItems(items, count, chosen);
      ImGui::EndMainMenuBar();
    }
    // Events arrive between frames, so Translate judges a press by the menu as last drawn.
    native.wantsMouse = ImGui::GetIO().WantCaptureMouse;
    ImGui::Render();
    // The bar goes into the window; the device's own bindings come back afterwards.
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    // Draw and read bindings are saved apart because the device may have them on different
    // framebuffers, while binding GL_FRAMEBUFFER below replaces both.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  }

  // Must run while the device's GL context is still current. The ImGui context and its SDL half
  // stay, so a later DrawMenuBar can make new GL objects in another context.
  void ReleaseMenuBar(NativeWindow id) override {
    auto it = windows_.find(id);
    if (it == windows_.end() || !it->second.rendererReady) return;
    ImGuiContextScope scope(it->second.imgui);
    ImGui_ImplOpenGL3_Shutdown();
    it->second.rendererReady = false;
  }

 private:
  struct Native {
    SDL_Window* window = nullptr;
    ImGuiContext* imgui = nullptr;
    bool rendererReady = false;  // ImGui's GL objects exist in the device's current context
    bool wantsMouse = false;     // the bar or an open menu was under the mouse in the last frame
  };

  bool EnsureVideo() {
    // Video is tried once. After a failure videoFailed_ is set, and later calls return false
    // without trying again.
    if (videoReady_ || videoFailed_) return videoReady_;
    videoReady_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Without a display SDL falls back to drivers that show nothing; a viewer nobody can see (or close)
    // is worse than failing to make its window. Asking for such a driver by name still gets it.
    const char* driver = videoReady_ ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver != nullptr && std::getenv("SDL_VIDEODRIVER") == nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_SetError("no display to show windows on");
      videoReady_ = false;
    }
    videoFailed_ = !videoReady_;
    return videoReady_;
  }

  // Null for id 0 and for destroyed windows, which turns the setters above into no-ops for them.
  SDL_Window* Find(NativeWindow id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.window;
  }

  // Walks a flat list in which a popup item opens a menu and an endPopup item closes it. Take a
  // closed menu holding one item and a submenu with one item: closedDepth goes 1 at the popup, 1
  // at the item, 2 at the submenu, 2 at its item, then 1 and 0 at the two ends, and drawing
  // resumes with the next menu.
  static void DrawItems(const MenuBarItem* items, int count, UINT* chosen) {
    int closedDepth = 0;  // > 0 while walking the entries of a menu that is not open
    for (int i = 0; i < count; ++i) {
      const MenuBarItem& item = items[i];
      if (item.endPopup) {
        if (closedDepth > 0) {
          --closedDepth;
        } else {
          // ImGui allows EndMenu only after a BeginMenu that returned true, so the ends of closed
          // menus just count down.
          ImGui::EndMenu();
        }
      } else if (closedDepth > 0) {
        // A nested popup brings its own end marker. Without counting it, that marker would end the
        // skipping too early.
        if (item.popup) ++closedDepth;
      } else if (item.popup) {
        if (!ImGui::BeginMenu(item.label, !item.grayed)) closedDepth = 1;
      } else if (item.separator) {
        ImGui::Separator();
      } else if (ImGui::MenuItem(item.label, nullptr, item.checked, !item.grayed)) {
        *chosen = item.id;
      }
    }
  }

  // The window id sits in a different union member for each event type. Types not listed give 0,
  // which matches no window, so Translate drops them before ImGui sees them.
  static Uint32 EventWindowId(const SDL_Event& event) {
    switch (event.type) {
      case SDL_WINDOWEVENT: return event.window.windowID;
      case SDL_KEYDOWN:
      case SDL_KEYUP: return event.key.windowID;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: return event.button.windowID;
      case SDL_MOUSEMOTION: return event.motion.windowID;
      case SDL_MOUSEWHEEL: return event.wheel.windowID;
      case SDL_TEXTINPUT: return event.text.windowID;
      default: return 0;
    }
  }

  static int Button(Uint8 button) {
    switch (button) {
      case SDL_BUTTON_LEFT: return VK_LBUTTON;
      case SDL_BUTTON_RIGHT: return VK_RBUTTON;
      case SDL_BUTTON_MIDDLE: return VK_MBUTTON;
      default: return 0;
    }
  }

  // Returns true when out holds an event for the program. On false, out may already have been
  // written, so its content means nothing.
  bool Translate(const SDL_Event& event, WindowEvent* out) {
    if (event.type == SDL_QUIT) {
      // Closing the last window, or an interrupt: the first window is asked to close.
      if (windows_.empty()) return false;
      *out = WindowEvent{WindowEventKind::Close, windows_.begin()->first};
      return true;
    }
    const Uint32 id = EventWindowId(event);
    auto it = windows_.find(id);
    if (it == windows_.end()) return false;
    Native& native = it->second;
    {
      // ImGui gets the event before any filtering below, so wheel, text and unmapped keys still
      // reach the menus though the program never hears of them.
      ImGuiContextScope scope(native.imgui);
      ImGui_ImplSDL2_ProcessEvent(&event);
    }
    *out = WindowEvent{WindowEventKind::Close, id};
    // Each case that returns true sets the kind itself; the Close put in above is only a starting
    // value.
    switch (event.type) {
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out->kind = WindowEventKind::Close; return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The size now, not the one in the event: a later resize may already be under way.
            out->kind = WindowEventKind::Resized;
            SDL_GetWindowSize(native.window, &out->width, &out->height);
            return true;
          case SDL_WINDOWEVENT_MOVED:
            out->kind = WindowEventKind::Moved;
            SDL_GetWindowPosition(native.window, &out->x, &out->y);
            return true;
          case SDL_WINDOWEVENT_MINIMIZED: out->kind = WindowEventKind::Minimized; return true;
          case SDL_WINDOWEVENT_RESTORED:
          // Maximized counts as Restored, since either way the window is no longer minimized. The
          // new size comes with its own size event.
          case SDL_WINDOWEVENT_MAXIMIZED: out->kind = WindowEventKind::Restored; return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED: out->kind = WindowEventKind::FocusGained; return true;
          case SDL_WINDOWEVENT_FOCUS_LOST: out->kind = WindowEventKind::FocusLost; return true;
          default: return false;
        }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const SdlKey key = SdlScancodeToVirtualKey(event.key.keysym.scancode);
        if (key.virtualKey == 0) return false;
        out->kind = event.type == SDL_KEYDOWN ? WindowEventKind::KeyDown : WindowEventKind::KeyUp;
        out->virtualKey = key.virtualKey;
        out->scanCode = key.scanCode;
        out->extended = key.extended;
        out->repeat = event.key.repeat != 0;
        return true;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int button = Button(event.button.button);
        if (button == 0) return false;
        // A press that opens or picks a menu is the menu bar's.
        if (event.type == SDL_MOUSEBUTTONDOWN && native.wantsMouse) return false;
        out->kind = event.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::ButtonDown : WindowEventKind::ButtonUp;
        out->button = button;
        out->x = event.button.x;
        out->y = event.button.y;
        return true;
      }
      // Motion is passed on even while a menu has the mouse.
      case SDL_MOUSEMOTION:
        out->kind = WindowEventKind::MouseMove;
        out->x = event.motion.x;
        out->y = event.motion.y;
        return true;
      default:
        return false;
    }
  }

  // Owns each window and its ImGui context until DestroyNativeWindow. The map keeps no creation
  // order.
  std::unordered_map<NativeWindow, Native> windows_;
  SDL_Cursor* arrow_ = nullptr;
  // Both flags are false until video is first needed; after that exactly one is true.
  bool videoReady_ = false;
  bool videoFailed_ = false;
};

}  // namespace

// The object is made on the first call and shared by all later ones. Making it does not start SDL
// video.
WindowSystem* RealWindowSystem() {
  // Never destroyed: the Win32 state, itself a static, may still close windows through it at exit.
  static SdlWindowSystem* const system = new SdlWindowSystem;
  return system;
}

}  // namespace win
