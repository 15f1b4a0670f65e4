#!/usr/bin/env bash
# The Khronos OpenXR conformance suite's non-interactive cases against the simulated headset's
# runtime, on an Xorg dummy server; prints every case and the totals and fails when a case fails.
#   scripts/check-xr-conformance.sh SUITE_DIR MANIFEST OUT_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=${1:?suite folder}; manifest=${2:?runtime manifest}; out=${3:?output folder}
if [ ! -x "$suite/run.sh" ] || [ ! -x "$suite/build.sh" ]; then
  echo "check-xr-conformance: no OpenXR conformance suite in $suite (set XR_CTS_DIR to its folder)" >&2
  exit 1
fi
if [ ! -f "$manifest" ]; then
  echo "check-xr-conformance: no runtime manifest at $manifest" >&2
  exit 1
fi
mkdir -p "$out"
echo "check-xr-conformance: building the suite once (about 15 minutes the first time)"
if ! "$suite/build.sh" >"$out/suite-build.txt" 2>&1; then
  echo "check-xr-conformance: the suite did not build; $out/suite-build.txt:" >&2
  tail -n 20 "$out/suite-build.txt" >&2
  exit 1
fi
"$here/with-dummy-x.sh" "$suite/run.sh" "$manifest" "$out" | tee "$out/summary.txt"
totals=$(tail -n 1 "$out/summary.txt")
if ! [[ $totals =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped$ ]]; then
  echo "check-xr-conformance: the suite gave no totals (outputs in $out)" >&2
  exit 1
fi
echo "OpenXR conformance: $totals (outputs in $out)"
if [ "${BASH_REMATCH[2]}" != 0 ]; then
  mapfile -t failed < <(sed -n 's/^\([^:]*\): FAILED.*/\1/p' "$out/summary.txt")
  # The suite's timed cases measure frame-time overhead against its own busy-waiting threads: on
  # two cores another process's burst can fail them. Those alone get a second run, reported.
  if [ "${#failed[@]}" -gt 0 ] && ! printf '%s\n' "${failed[@]}" | grep -qv '^Timed_'; then
    echo "check-xr-conformance: running the timed cases that failed once more: ${failed[*]}"
    "$here/with-dummy-x.sh" "$suite/run.sh" "$manifest" "$out/again" "${failed[@]}" |
      tee "$out/again-summary.txt"
    if [[ $(tail -n 1 "$out/again-summary.txt") =~ ^[0-9]+\ passed,\ 0\ failed ]]; then
      echo "OpenXR conformance: every case passed (the timed ones on their second run)"
      exit 0
    fi
  fi
  grep FAILED "$out/summary.txt" >&2
  exit 1
fi
