// The OpenXR simulated headset's companion window: without a timeline, the runtime opens a small
// X window of its own (its own connection, so the application's is never touched) that shows
// both eyes and lets the mouse and keyboard drive the controllers, as the in-process headset's
// companion window does:
//
//   mouse over the window   right hand position and direction (sim_headset/sim_pointer_mapping.h)
//   left mouse button       right trigger
//   arrow keys              right D-pad (the trackpad's edges)
//   Space                   right menu button
//   M or Tab                left menu button
//   R / F                   brush reach out / in (sim_headset/sim_pointer_mapping.h: NextReach)
//   closing the window      ends the session, as the timeline's quit does
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "sim_headset/desktop_input.h"
#include "sim_headset/sim_devices.h"
#include "sim_headset/sim_input_events.h"
#include "sim_headset/sim_pointer_mapping.h"
#include "xr_runtime/openxr_sim_internal.h"

namespace vr::xrsim {
namespace {

constexpr int kWindowWidth = 640, kWindowHeight = 360;  // two eyes side by side
constexpr uint64_t kShowEvery = 3;                      // frames between picture updates
constexpr int kNativeByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

struct KeyBinding {
  KeySym key;
  bool rightHand;
  EVRButtonId button;
};
constexpr KeyBinding kBindings[] = {
    {XK_Left, true, k_EButton_DPad_Left},    {XK_Up, true, k_EButton_DPad_Up},
    {XK_Right, true, k_EButton_DPad_Right},  {XK_Down, true, k_EButton_DPad_Down},
    {XK_space, true, k_EButton_ApplicationMenu}, {XK_m, false, k_EButton_ApplicationMenu},
    {XK_Tab, false, k_EButton_ApplicationMenu},
    // Held: the grips hold the sculpture.
    {XK_g, true, k_EButton_Grip},            {XK_h, false, k_EButton_Grip},
};

HmdMatrix34_t EyeToHead(float offset) {
  HmdMatrix34_t m = sim::IdentityMatrix34();
  m.m[0][3] = offset;
  return m;
}

}  // namespace

class CompanionWindow {
 public:
  static std::unique_ptr<CompanionWindow> Open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      Log(LogLevel::Warning, "OpenXR simulated headset: no X display for the companion window; "
                             "the controllers stay where they start");
      return nullptr;
    }
    return std::unique_ptr<CompanionWindow>(new CompanionWindow(display));
  }

  ~CompanionWindow() {
    if (image_ != nullptr) XDestroyImage(image_);  // frees pixels_ too
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  // Events, then the mouse and keyboard into the rig. False once the window was closed.
  bool Drive(const Instance* instance, Rig* rig) {
    bool open = true;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == deleteAtom_) {
        open = false;
      } else if (event.type == KeyPress || event.type == KeyRelease) {
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        const bool down = event.type == KeyPress;
        // X repeats a held key as release and press at one time; those pairs are no taps.
        if (!down && IsAutoRepeat(event)) continue;
        for (const KeyBinding& b : kBindings) {
          if (b.key == key) {
            sim::SimInputEvent input;
            input.down = down;
            input.rightHand = b.rightHand;
            input.button = ButtonMaskFromId(b.button);
            events_.Push(input);
          }
        }
        if (key == XK_r) reachSteps_[0] = down;
        if (key == XK_f) reachSteps_[1] = down;
      } else if ((event.type == ButtonPress || event.type == ButtonRelease) &&
                 event.xbutton.button == Button1) {
        sim::SimInputEvent input;
        input.kind = sim::SimInputEvent::Kind::Trigger;
        input.down = event.type == ButtonPress;
        input.hasPointer = InWindow(event.xbutton.x, event.xbutton.y);
        input.pointer = PointerAt(event.xbutton.x, event.xbutton.y);
        events_.Push(input);
      }
    }
    sim::DesktopInput input;
    input.reachSteps = int(reachSteps_[0]) - int(reachSteps_[1]);
    const int64_t now = NowNs();
    reach_ = sim::NextReach(reach_, input.reachSteps, float(double(now - lastDriveNs_) * 1e-9),
                            sim::ToMatrix34(rig->pose[0]), sim::ToMatrix34(rig->pose[1]));
    lastDriveNs_ = now;
    Window root, child;
    int rootX, rootY, x, y;
    unsigned int mask = 0;
    if (XQueryPointer(display_, window_, &root, &child, &rootX, &rootY, &x, &y, &mask) &&
        InWindow(x, y)) {
      input.pointer = PointerAt(x, y);
      input.hasPointer = true;
    }
    events_.Deliver(&input);
    if (input.hasPointer) {
      const float aspect = float(instance->options.eyeWidth) / float(instance->options.eyeHeight);
      const HmdMatrix44_t projection = sim::PerspectiveMatrix(
          sim::kHorizontalFovDegrees, aspect, 0.1f, 100.0f);
      const sim::EyeOptics eyes[2] = {
          {projection, EyeToHead(-sim::kEyeOffset)},
          {projection, EyeToHead(sim::kEyeOffset)}};
      sim::HandPlacement placement;
      if (sim::RightHandFromPointer(input.pointer, sim::ToMatrix34(rig->pose[0]), eyes, reach_,
                                    sim::ToMatrix34(rig->pose[1]), &placement)) {
        rig->pose[2] = sim::FromMatrix34(placement.pose);
      }
    }
    rig->trigger[1] = input.rightTrigger;
    rig->pressed[0] = input.leftButtons;
    rig->pressed[1] = input.rightButtons;
    return open;
  }

  // Shows an eye's image (RGBA, top row first) in its half of the window, every few frames.
  void Show(int eye, uint64_t frame, int width, int height, const std::vector<uint8_t>& rgba) {
    if (frame % kShowEvery != 0 || width <= 0 || height <= 0 || image_ == nullptr) return;
    const int half = kWindowWidth / 2;
    // A 32-bit image in this machine's byte order takes the pixels directly; XPutPixel is a call
    // per pixel.
    const bool direct = image_->bits_per_pixel == 32 && image_->byte_order == kNativeByteOrder;
    for (int y = 0; y < kWindowHeight; ++y) {
      const int sy = y * height / kWindowHeight;
      auto* row = reinterpret_cast<uint32_t*>(image_->data + size_t(y) * image_->bytes_per_line);
      for (int x = 0; x < half; ++x) {
        const uint8_t* p = rgba.data() + (size_t(sy) * width + size_t(x * width / half)) * 4;
        const uint32_t pixel = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        if (direct) {
          row[eye * half + x] = pixel;
        } else {
          XPutPixel(image_, eye * half + x, y, pixel);
        }
      }
    }
    XPutImage(display_, window_, DefaultGC(display_, screen_), image_, eye * half, 0, eye * half,
              0, half, kWindowHeight);
    XFlush(display_);
  }

  bool WantsPicture(uint64_t frame) const { return frame % kShowEvery == 0 && image_ != nullptr; }

 private:
  static bool InWindow(int x, int y) {
    return x >= 0 && y >= 0 && x < kWindowWidth && y < kWindowHeight;
  }
  static sim::DesktopPointer PointerAt(int x, int y) {
    sim::DesktopPointer pointer;
    pointer.x = float(x) + 0.5f;  // the pixel's centre
    pointer.y = float(y) + 0.5f;
    pointer.windowWidth = kWindowWidth;
    pointer.windowHeight = kWindowHeight;
    return pointer;
  }
  // A release followed at once by a press of the same key at the same time: X's key repeat.
  bool IsAutoRepeat(const XEvent& release) {
    if (XEventsQueued(display_, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display_, &next);
    return next.type == KeyPress && next.xkey.keycode == release.xkey.keycode &&
           next.xkey.time == release.xkey.time;
  }

  explicit CompanionWindow(Display* display) : display_(display) {
    screen_ = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen_), 0, 0, kWindowWidth,
                                  kWindowHeight, 0, BlackPixel(display_, screen_),
                                  BlackPixel(display_, screen_));
    XStoreName(display_, window_, "loomwork-xr-sim");
    // Which process the window belongs to, for window managers and for telling several apart.
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(display_, window_,
                 KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask);
    deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &deleteAtom_, 1);
    XMapWindow(display_, window_);
    Visual* visual = DefaultVisual(display_, screen_);
    if (DefaultDepth(display_, screen_) >= 24 && visual->red_mask == 0xff0000) {
      char* pixels = static_cast<char*>(calloc(size_t(kWindowWidth) * kWindowHeight, 4));
      image_ = XCreateImage(display_, visual, DefaultDepth(display_, screen_), ZPixmap, 0, pixels,
                            kWindowWidth, kWindowHeight, 32, 0);
      if (image_ == nullptr) free(pixels);
    }
    XFlush(display_);
    Log(LogLevel::Info,
        "OpenXR simulated headset: the mouse over the loomwork-xr-sim window moves the right "
        "hand (left button: trigger; R/F: reach; arrows: D-pad; Space: right menu; M or Tab: "
        "left menu)");
  }

  Display* display_ = nullptr;
  int screen_ = 0;
  Window window_ = 0;
  Atom deleteAtom_ = 0;
  XImage* image_ = nullptr;
  sim::SimInputEvents events_;
  bool reachSteps_[2] = {false, false};
  float reach_ = sim::kDefaultReach;
  int64_t lastDriveNs_ = 0;
};

Session::Session() : Object(Kind::Session) {}
Session::~Session() = default;

void OpenCompanionWindow(Session* session) {
  if (session->instance->timeline.commands.empty() &&
      session->instance->options.timelinePath.empty()) {
    session->window = CompanionWindow::Open();
  }
}

void DriveFromWindow(Session* session) {
  if (session->window != nullptr && !session->window->Drive(session->instance, &session->rig)) {
    session->window.reset();
    StopSession(session, "the companion window was closed");
  }
}

void WindowPictureSize(int* width, int* height) {
  *width = kWindowWidth / 2;
  *height = kWindowHeight;
}

bool WindowWantsPicture(const Session* session) {
  return session->window != nullptr && session->window->WantsPicture(session->frameIndex);
}

void ShowInWindow(Session* session, int eye, int width, int height,
                  const std::vector<uint8_t>& rgba) {
  if (session->window != nullptr) {
    session->window->Show(eye, session->frameIndex, width, height, rgba);
  }
}

}  // namespace vr::xrsim
