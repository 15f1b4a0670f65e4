#!/usr/bin/env bash
# Runs a command on a fresh Xorg server with the dummy video driver (xserver-xorg-video-dummy),
# then stops the server. Xvfb cannot stand in where the XFree86-VidMode extension is needed.
#   scripts/with-dummy-x.sh COMMAND [ARG...]      (DISPLAY is set for the command)
set -uo pipefail
xorg=/usr/lib/xorg/Xorg
if [ ! -x "$xorg" ]; then
  echo "with-dummy-x: $xorg is missing (make deps installs xserver-xorg-core)" >&2
  exit 1
fi
dir=$(mktemp -d)
cat >"$dir/dummy.conf" <<'CONF'
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080"
  EndSubSection
EndSection
CONF
number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
"$xorg" ":$number" -config "$dir/dummy.conf" -configdir "$dir" -noreset -nolisten tcp \
  -logfile "$dir/xorg.log" -quiet >/dev/null 2>&1 &
server=$!
stop() {
  kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
# The server takes connections once its socket is there.
for _ in $(seq 200); do
  [ -e "/tmp/.X11-unix/X$number" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with-dummy-x: Xorg stopped at start-up; its log:" >&2
    cat "$dir/xorg.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -e "/tmp/.X11-unix/X$number" ]; then
  echo "with-dummy-x: Xorg took no connections within 20 s" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
