#include "base/quit_signal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> g_signalled{false};
// The thread showing a message box (0: none).
std::atomic<pid_t> g_boxThread{0};
struct sigaction g_previous[2];

// Ends the child processes of the thread showing a box: /proc lists them. SIGKILL, since the
// child inherited this very handler, which only posts a quit it never reads. Only calls that are
// safe in a signal handler: open, read, close, kill.
void CloseBoxes() {
  const pid_t thread = g_boxThread.load();
  if (thread == 0) return;
  char path[64];
  // snprintf is not on the async-signal-safe list; the digits are written by hand.
  const char prefix[] = "/proc/self/task/";
  size_t n = 0;
  for (const char* p = prefix; *p != 0; ++p) path[n++] = *p;
  char digits[16];
  size_t d = 0;
  for (pid_t t = thread; t > 0 && d < sizeof digits; t /= 10) digits[d++] = char('0' + t % 10);
  while (d > 0) path[n++] = digits[--d];
  const char suffix[] = "/children";
  for (const char* p = suffix; *p != 0; ++p) path[n++] = *p;
  path[n] = 0;
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  char text[256];
  const ssize_t length = read(file, text, sizeof text);
  close(file);
  pid_t child = 0;
  for (ssize_t i = 0; i < length; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      child = child * 10 + (text[i] - '0');
    } else {
      if (child > 0) kill(child, SIGKILL);
      child = 0;
    }
  }
  if (child > 0) kill(child, SIGKILL);
}

// A box process forked after the signal (SDL forks it a moment after the box is asked for) is
// not in the list the handler read: it ends itself at once.
void AfterForkInChild() {
  if (g_signalled.load() && g_boxThread.load() != 0) _exit(1);
}

void OnQuitSignal(int signal, siginfo_t* info, void* context) {
  g_signalled.store(true);
  CloseBoxes();
  const struct sigaction& previous = g_previous[signal == SIGINT ? 0 : 1];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
             previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
  } else if (previous.sa_handler == SIG_DFL) {
    // Nobody else wants it: the default, which ends the process.
    ::signal(signal, SIG_DFL);
    raise(signal);
  }
}

}  // namespace

void InstallQuitSignalHandler() {
  // Chained twice it would call itself.
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  pthread_atfork(nullptr, nullptr, &AfterForkInChild);
  const int signals[2] = {SIGINT, SIGTERM};
  for (int i = 0; i < 2; ++i) {
    struct sigaction action = {};
    action.sa_sigaction = &OnQuitSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signals[i], &action, &g_previous[i]);
  }
}

bool QuitSignalled() { return g_signalled.load(); }

OpenMessageBox::OpenMessageBox() { g_boxThread.store(pid_t(syscall(SYS_gettid))); }

OpenMessageBox::~OpenMessageBox() { g_boxThread.store(0); }
