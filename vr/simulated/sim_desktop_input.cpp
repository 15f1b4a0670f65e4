/*
 * Turns SDL keyboard and mouse activity into simulated controller input. The constructor registers
 * Watch as an SDL event watch, which turns key and left-button presses and releases into entries
 * queued in events_. Read samples the reach keys and the pointer once per frame, then hands over
 * the queued presses and releases. The destructor removes the watch, since it holds this object's
 * pointer.
 */
#include "vr/simulated/sim_desktop_input.h"

#include <SDL.h>

namespace vr::sim {
namespace {

struct KeyBinding {
  SDL_Scancode key;
  bool rightHand;
  EVRButtonId button;
};
// Keys missing from this table queue nothing; R and F are absent because Read samples them as held
// keys.
constexpr KeyBinding kBindings[] = {
    {SDL_SCANCODE_LEFT, true, k_EButton_DPad_Left},
    {SDL_SCANCODE_UP, true, k_EButton_DPad_Up},
    {SDL_SCANCODE_RIGHT, true, k_EButton_DPad_Right},
    {SDL_SCANCODE_DOWN, true, k_EButton_DPad_Down},
    {SDL_SCANCODE_SPACE, true, k_EButton_ApplicationMenu},
    {SDL_SCANCODE_M, false, k_EButton_ApplicationMenu},
    {SDL_SCANCODE_TAB, false, k_EButton_ApplicationMenu},
    // Held: the grips hold the sculpture.
    {SDL_SCANCODE_G, true, k_EButton_Grip},
    {SDL_SCANCODE_H, false, k_EButton_Grip},
};

// Watch reads a window width of 0 as no pointer, which happens when the id names no window and the
// size is left unset here.
DesktopPointer PointerAt(Uint32 windowId, int32_t x, int32_t y) {
  DesktopPointer pointer;
  // Pixel (0, 0) becomes (0.5, 0.5).
  pointer.x = float(x) + 0.5f;  // the pixel's centre
  pointer.y = float(y) + 0.5f;
  if (SDL_Window* window = SDL_GetWindowFromID(windowId)) {
    SDL_GetWindowSize(window, &pointer.windowWidth, &pointer.windowHeight);
  }
  return pointer;
}

}  // namespace

SimDesktopInput::SimDesktopInput() { SDL_AddEventWatch(&SimDesktopInput::Watch, this); }

SimDesktopInput::~SimDesktopInput() { SDL_DelEventWatch(&SimDesktopInput::Watch, this); }

int SimDesktopInput::Watch(void* self, SDL_Event* event) {
  SimInputEvents& events = static_cast<SimDesktopInput*>(self)->events_;
  // Auto-repeats are skipped, so holding a key queues one press and, later, one release.
  if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) && event->key.repeat == 0) {
    // Every matching row queues its own event.
    for (const KeyBinding& binding : kBindings) {
      if (binding.key == event->key.keysym.scancode) {
        SimInputEvent input;
        input.down = event->type == SDL_KEYDOWN;
        input.rightHand = binding.rightHand;
        input.button = ButtonMaskFromId(binding.button);
        events.Push(input);
      }
    }
  } else if ((event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) &&
             event->button.button == SDL_BUTTON_LEFT) {
    SimInputEvent input;
    input.kind = SimInputEvent::Kind::Trigger;
    input.down = event->type == SDL_MOUSEBUTTONDOWN;
    input.pointer = PointerAt(event->button.windowID, event->button.x, event->button.y);
    input.hasPointer = input.pointer.windowWidth > 0;
    events.Push(input);
  }
  return 0;
}

DesktopInput SimDesktopInput::Read() {
  DesktopInput input;
  int keyCount = 0;
  const Uint8* keys = SDL_GetKeyboardState(&keyCount);
  // Guards against a null state array and against scancodes past the length SDL reports.
  const auto down = [&](SDL_Scancode key) {
    return keys != nullptr && int(key) < keyCount && keys[key] != 0;
  };
  // R alone gives +1, F alone -1, and both or neither give 0.
  input.reachSteps = (down(SDL_SCANCODE_R) ? 1 : 0) - (down(SDL_SCANCODE_F) ? 1 : 0);

  // The pointer is taken relative to the window whose OpenGL context is current; with none,
  // hasPointer is not set here.
  if (SDL_Window* window = SDL_GL_GetCurrentWindow()) {
    int mouseX = 0, mouseY = 0;
    SDL_GetMouseState(&mouseX, &mouseY);
    input.pointer = PointerAt(SDL_GetWindowID(window), mouseX, mouseY);
    input.hasPointer = true;
  }
  // Presses and releases queued since the last Read are handed to the input after the sampling.
  events_.Deliver(&input);
  return input;
}

}  // namespace vr::sim
