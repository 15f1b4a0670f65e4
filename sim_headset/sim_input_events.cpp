/*
 * Push queues events under a mutex from any thread; Deliver pops them in order, stopping at one
 * that would change a button or the trigger twice in a frame, or change the trigger away from the
 * last shown pointer, and leaves it queued.
 */
#include "sim_headset/sim_input_events.h"

namespace vr::sim {
namespace {

// A window resize counts as a different place.
bool SamePlace(const DesktopPointer& a, const DesktopPointer& b) {
  return a.x == b.x && a.y == b.y && a.windowWidth == b.windowWidth &&
         a.windowHeight == b.windowHeight;
}

}  // namespace

void SimInputEvents::Push(const SimInputEvent& event) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_.size() < kMaxEvents) events_.push_back(event);
}

void SimInputEvents::Deliver(DesktopInput* input) {
  uint64_t changed[2] = {0, 0};
  bool triggerChanged = false;
  bool placed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!events_.empty()) {
      const SimInputEvent& event = events_.front();
      if (event.kind == SimInputEvent::Kind::Button) {
        uint64_t& held = buttons_[event.rightHand ? 1 : 0];
        // Events that repeat the held state are consumed without counting as a change.
        if (((held & event.button) != 0) != event.down) {
          uint64_t& seen = changed[event.rightHand ? 1 : 0];
          if ((seen & event.button) != 0) break;
          seen |= event.button;
          held = event.down ? held | event.button : held & ~event.button;
        }
      } else {
        if (trigger_ != event.down) {
          if (triggerChanged) break;
          const bool seenThere =
              !event.hasPointer || (placed ? SamePlace(input->pointer, event.pointer)
                                           : shownPointer_ && SamePlace(lastPointer_, event.pointer));
          if (!seenThere) {
            // First a frame with the pointer there and the trigger as it was.
            input->pointer = event.pointer;
            input->hasPointer = true;
            placed = true;
            // Not popped: next frame lastPointer_ matches, so the change then applies.
            break;
          }
          triggerChanged = true;
          trigger_ = event.down;
        }
        if (event.hasPointer) {
          input->pointer = event.pointer;
          input->hasPointer = true;
          placed = true;
        }
      }
      events_.pop_front();
    }
  }
  input->leftButtons = buttons_[0];
  input->rightButtons = buttons_[1];
  input->rightTrigger = trigger_ ? 1.0f : 0.0f;
  // Read by the next Deliver's place test.
  shownPointer_ = input->hasPointer;
  if (input->hasPointer) lastPointer_ = input->pointer;
}

}  // namespace vr::sim
