/*
 * Shows a modal SDL error message box for a question and maps the pressed button back to an
 * AskUserAnswer. Return picks the first button and Escape or closing picks the last. A quit
 * signalled before or after the box is shown answers with the last choice. When SDL cannot show
 * the box, the question goes to AskUserByLog instead. InstallSdlAskUserHandler makes this the
 * handler only when no other handler was set.
 */
#include "gfx/sdl_ask_user.h"

#include <SDL.h>

#include "base/log.h"
#include "base/quit_signal.h"

namespace {

struct ButtonChoice {
  const char* label;
  AskUserAnswer answer;
};

}  // namespace

AskUserAnswer AskUserWithSdl(const char* title, const char* text, AskUserButtons buttons) {
  // The first choice is the one Return picks, the last the one Escape (or closing) picks.
  ButtonChoice choices[2] = {{"OK", AskUserAnswer::Ok}, {"OK", AskUserAnswer::Ok}};
  // Ok keeps a single button, which is then both the Return and the Escape default.
  int choiceCount = 1;
  switch (buttons) {
    case AskUserButtons::Ok:
      break;
    case AskUserButtons::OkCancel:
      choices[1] = {"Cancel", AskUserAnswer::Cancel};
      choiceCount = 2;
      break;
    case AskUserButtons::YesNo:
      choices[0] = {"Yes", AskUserAnswer::Yes};
      choices[1] = {"No", AskUserAnswer::No};
      choiceCount = 2;
      break;
    case AskUserButtons::RetryCancel:
      choices[0] = {"Retry", AskUserAnswer::Retry};
      choices[1] = {"Cancel", AskUserAnswer::Cancel};
      choiceCount = 2;
      break;
  }
  SDL_MessageBoxButtonData buttonData[2] = {};
  for (int i = 0; i < choiceCount; ++i) {
    buttonData[i].buttonid = i;
    buttonData[i].text = choices[i].label;
    if (i == 0) {
      buttonData[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    if (i == choiceCount - 1) {
      buttonData[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
  }
  SDL_MessageBoxData box = {};
  box.flags = SDL_MESSAGEBOX_ERROR;
  box.window = nullptr;
  box.title = title != nullptr ? title : "";
  box.message = text != nullptr ? text : "";
  box.numbuttons = choiceCount;
  box.buttons = buttonData;
  // Asked to quit: declined, shown or not (a quit signal closes an open box).
  if (QuitSignalled()) return choices[choiceCount - 1].answer;
  int pressed = -1;
  int shown = 0;
  {
    // The box is shown inside this scope so that the OpenMessageBox object lives exactly while
    // SDL_ShowMessageBox blocks.
    OpenMessageBox open;
    Log(LogLevel::Info, "Message box: %s", box.message);
    shown = SDL_ShowMessageBox(&box, &pressed);
  }
  // Checked again because a quit signalled while the box was open closes it, and the pressed value
  // is then no real choice.
  if (QuitSignalled()) return choices[choiceCount - 1].answer;
  if (shown != 0) {
    Log(LogLevel::Warning, "Cannot show a message box: %s", SDL_GetError());
    return AskUserByLog(title, text, buttons);
  }
  // SDL leaves -1 when the box is closed without a button, so any out-of-range value counts as the
  // Escape choice.
  if (pressed < 0 || pressed >= choiceCount) {
    pressed = choiceCount - 1;
  }
  return choices[pressed].answer;
}

void InstallSdlAskUserHandler() {
  // Setting a handler returns the one it replaced; if there was one, it is put back, so an earlier
  // handler wins.
  AskUserHandler previous = SetAskUserHandler(&AskUserWithSdl);
  if (previous != nullptr) {
    SetAskUserHandler(previous);
  }
}
