#pragma once
// ALSA writes its own error lines straight to the terminal when a device is missing (nine of them
// on a machine without sound, before SDL falls back and says so in one warning). They go into the
// log at debug level instead, where --verbose shows them.

// Routes ALSA's messages for the whole process (the library SDL loads is the same one). Safe to
// call more than once.
void RouteAlsaMessagesToLog();
