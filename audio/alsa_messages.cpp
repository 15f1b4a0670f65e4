/*
 * Installs a process-wide ALSA error handler that logs each message at debug level. The message is
 * formatted into 512 bytes, so longer text is cut off.
 */
#include "audio/alsa_messages.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>

#include "base/log.h"

namespace {

void AlsaMessage(const char* file, int line, const char* function, int error, const char* format,
                 ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A null file or function shows as "?"; ALSA's error text is appended only for a nonzero code.
  Log(LogLevel::Debug, "ALSA %s:%d (%s) %s%s%s", file != nullptr ? file : "?", line,
      function != nullptr ? function : "?", text, error != 0 ? ": " : "",
      error != 0 ? snd_strerror(error) : "");
}

}  // namespace

void RouteAlsaMessagesToLog() { snd_lib_error_set_handler(&AlsaMessage); }
