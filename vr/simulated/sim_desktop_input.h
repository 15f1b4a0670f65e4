#pragma once
// The mouse and keyboard as the simulated headset's controllers. The companion window is the SDL
// window whose OpenGL context is current:
//
//   mouse                 right hand position and direction (sim_headset/sim_pointer_mapping.h)
//   left mouse button     right trigger
//   arrow keys            right D-pad
//   Space                 right menu button
//   M or Tab              left menu button (the application toggles its panel with it)
//   R / F                 brush reach out / in (sim_headset/sim_pointer_mapping.h: NextReach)
//
// Presses and releases are taken from SDL's events as they are pumped (on whichever thread pumps
// them) and queued, so a tap between two frames is still one press and one release
// (sim_headset/sim_input_events.h); the pointer and the reach keys are sampled each frame.
#include "sim_headset/desktop_input.h"
#include "sim_headset/sim_input_events.h"

union SDL_Event;

namespace vr::sim {

class SimDesktopInput {
 public:
  // Starts watching SDL's events; stops when destroyed.
  SimDesktopInput();
  ~SimDesktopInput();
  SimDesktopInput(const SimDesktopInput&) = delete;
  SimDesktopInput& operator=(const SimDesktopInput&) = delete;

  // Once per frame, on the thread whose OpenGL context belongs to the companion window.
  DesktopInput Read();

 private:
  static int Watch(void* self, SDL_Event* event);

  SimInputEvents events_;
};

}  // namespace vr::sim
