// The simulated controllers' presses and releases as frames take them: a tap between two frames
// is one frame pressed and the next released, and a click away from the pointer first shows the
// pointer there.
#include <gtest/gtest.h>

#include <vector>

#include "sim_headset/sim_input_events.h"
#include "vr_api/openvr_api.h"

namespace vr::sim {
namespace {

const uint64_t kMenu = ButtonMaskFromId(k_EButton_ApplicationMenu);
const uint64_t kLeftPad = ButtonMaskFromId(k_EButton_DPad_Left);

SimInputEvent Button(bool rightHand, uint64_t button, bool down) {
  SimInputEvent event;
  event.rightHand = rightHand;
  event.button = button;
  event.down = down;
  return event;
}

SimInputEvent Trigger(bool down, float x) {
  SimInputEvent event;
  event.kind = SimInputEvent::Kind::Trigger;
  event.down = down;
  event.hasPointer = true;
  event.pointer = {x, 10.5f, 100, 50};
  return event;
}

// What one frame showed.
struct Frame {
  uint64_t left, right;
  bool trigger;
  float pointerX;
};

TEST(SimInputEvents, EveryPressAndReleaseIsShownInOrderWhateverTheFrameRate) {
  struct Case {
    const char* name;
    std::vector<SimInputEvent> events;  // all before the first frame
    std::vector<Frame> frames;          // the sampled pointer is at x = 5.5 in every frame
  };
  const Case cases[] = {
      {"a key tap", {Button(false, kMenu, true), Button(false, kMenu, false)},
       {{kMenu, 0, false, 5.5f}, {0, 0, false, 5.5f}, {0, 0, false, 5.5f}}},
      {"two taps of one key",
       {Button(true, kLeftPad, true), Button(true, kLeftPad, false), Button(true, kLeftPad, true),
        Button(true, kLeftPad, false)},
       {{0, kLeftPad, false, 5.5f}, {0, 0, false, 5.5f}, {0, kLeftPad, false, 5.5f},
        {0, 0, false, 5.5f}}},
      {"taps of two keys share frames",
       {Button(false, kMenu, true), Button(true, kMenu, true), Button(false, kMenu, false),
        Button(true, kMenu, false)},
       {{kMenu, kMenu, false, 5.5f}, {0, 0, false, 5.5f}}},
      {"a release without a press changes nothing", {Button(true, kMenu, false)},
       {{0, 0, false, 5.5f}}},
      {"a click where the pointer is",
       {Trigger(true, 5.5f), Trigger(false, 5.5f)},
       {{0, 0, true, 5.5f}, {0, 0, false, 5.5f}}},
      {"a click elsewhere first shows the pointer there",
       {Trigger(true, 40.5f), Trigger(false, 40.5f)},
       {{0, 0, false, 40.5f}, {0, 0, true, 40.5f}, {0, 0, false, 40.5f}, {0, 0, false, 5.5f}}},
      {"a drag reaches the point where it was let go",
       {Trigger(true, 5.5f), Trigger(false, 60.5f)},
       {{0, 0, true, 5.5f}, {0, 0, true, 60.5f}, {0, 0, false, 60.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimInputEvents events;
    // A first frame shows the pointer at its sampled place.
    DesktopInput first;
    first.hasPointer = true;
    first.pointer = {5.5f, 10.5f, 100, 50};
    events.Deliver(&first);
    for (const SimInputEvent& event : c.events) events.Push(event);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      DesktopInput input;
      input.hasPointer = true;
      input.pointer = {5.5f, 10.5f, 100, 50};
      events.Deliver(&input);
      EXPECT_EQ(input.leftButtons, c.frames[i].left);
      EXPECT_EQ(input.rightButtons, c.frames[i].right);
      EXPECT_EQ(input.rightTrigger, c.frames[i].trigger ? 1.0f : 0.0f);
      EXPECT_EQ(input.pointer.x, c.frames[i].pointerX);
    }
  }
}

}  // namespace
}  // namespace vr::sim
