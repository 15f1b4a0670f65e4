#pragma once
// Presses and releases of the simulated controllers' keys and of the mouse button that is the
// right trigger, kept in the order they happened until frames take them: however slowly frames
// come, a key tapped or a click made between two frames shows as pressed for one frame and
// released in the next. Both simulated headsets use it (the in-process one fed by SDL, the
// OpenXR runtime's companion window by X11).
//
// Each frame takes events in order until a button would change a second time; the rest waits
// for the next frame. A trigger event carries the pointer to where it happened; away from where
// the last frame had the pointer, it first waits one frame that shows the pointer there with the
// trigger as it was, so a click meets what the pointer is on (a panel button) and a stroke
// reaches the point where the button was let go.
#include <cstdint>
#include <deque>
#include <mutex>

#include "sim_headset/desktop_input.h"

namespace vr::sim {

struct SimInputEvent {
  enum class Kind : uint8_t { Button, Trigger };
  Kind kind = Kind::Button;
  bool down = false;
  bool rightHand = true;       // for buttons; the trigger is the right hand's
  uint64_t button = 0;         // a ButtonMaskFromId bit, for buttons
  bool hasPointer = false;     // for the trigger: where the mouse was
  DesktopPointer pointer;
};

class SimInputEvents {
 public:
  // Any thread. Past kMaxEvents unread events further ones are dropped: nobody is taking them.
  void Push(const SimInputEvent& event);

  // Once per frame. Sets input's buttons and trigger from the events this frame takes, and moves
  // its pointer (the caller's sample of this frame) to where a trigger event happened.
  void Deliver(DesktopInput* input);

  static constexpr size_t kMaxEvents = 4096;

 private:
  std::mutex mutex_;
  std::deque<SimInputEvent> events_;
  // What the frames have been shown so far.
  uint64_t buttons_[2] = {0, 0};  // left, right
  bool trigger_ = false;
  bool shownPointer_ = false;
  DesktopPointer lastPointer_;
};

}  // namespace vr::sim
