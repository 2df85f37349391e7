#!/usr/bin/env bash
# Plays the show. With a display it runs full screen until Escape. Without one
# it plays under a virtual display for about 20 seconds of the show, saves
# screenshots and the console log under <build>/run/ and says where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
executable=$build/velvor

if [[ -n ${DISPLAY:-} ]]; then
  exec "$executable"
fi

out=$build/run
rm -rf "$out"
mkdir -p "$out"
# The first frame seeks the playback clock to 0 and the page logs that seek.
first_frame_line="[console] $(node harness/printFact.mjs FIRST_FRAME_LINE)"
export VELVOR_RUN_OUT=$out VELVOR_EXECUTABLE=$executable VELVOR_FIRST_FRAME_LINE=$first_frame_line
xvfb-run -a -s "-screen 0 1280x720x24" bash -c '
  set -u
  log=$VELVOR_RUN_OUT/console.log
  "$VELVOR_EXECUTABLE" >"$log" 2>"$VELVOR_RUN_OUT/stderr.log" &
  pid=$!
  # On a software renderer preparing the sky takes minutes: wait up to 20.
  echo "Waiting for the first frame (minutes without a GPU)..."
  for ((i = 0; i < 2400; i++)); do
    grep -qxF "$VELVOR_FIRST_FRAME_LINE" "$log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.5
  done
  if ! grep -qxF "$VELVOR_FIRST_FRAME_LINE" "$log"; then
    echo "The show drew no frame; see $log" >&2
    import -window root "$VELVOR_RUN_OUT/no-frame.png" || true
    kill $pid 2>/dev/null
    exit 1
  fi
  for second in 2 10 20; do
    sleep $(( second == 2 ? 2 : (second == 10 ? 8 : 10) ))
    import -window root "$VELVOR_RUN_OUT/show-${second}s.png"
  done
  xdotool key Escape
  for ((i = 0; i < 40; i++)); do kill -0 $pid 2>/dev/null || break; sleep 0.25; done
  kill $pid 2>/dev/null || true
'
echo "Screenshots and the console log of the show are in $out:"
ls -1 "$out"
