#pragma once
// SIGINT and SIGTERM end the program as closing its window does, at any moment. The window
// system's own handler (SDL's, installed with its event loop) posts the quit event; this one,
// chained in front of it, also remembers the request and closes a message box that is open: SDL
// shows a box in a child process of the asking thread and waits for it, so nothing else could
// end that wait, and the program would outlive the signal for as long as the box stays up.

// Chains the handler in front of whatever handles SIGINT and SIGTERM now. Call after the window
// system has installed its own, before threads start.
void InstallQuitSignalHandler();

// Whether SIGINT or SIGTERM arrived: a question asked now is declined without being shown.
bool QuitSignalled();

// While alive, a message box shown by this thread is closed when a quit signal arrives.
class OpenMessageBox {
 public:
  OpenMessageBox();
  ~OpenMessageBox();
  OpenMessageBox(const OpenMessageBox&) = delete;
  OpenMessageBox& operator=(const OpenMessageBox&) = delete;
};
