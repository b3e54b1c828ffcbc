#!/usr/bin/env bash
# Builds the desktop program and opens it on the demo game folder that the
# build writes (build/app/demo/).
# Usage: ./scripts/run.sh [GAME]   (from anywhere; installs missing packages first)
#   GAME  the game's command id: 2550 (default) shows the DOS game's MKF
#         archives; 15055 lists the BMP, PNG, GIF, PCX, TGA, JPEG and ZIP
#         files by extension, 15053 every file by its content.
# Without a display ($DISPLAY and $WAYLAND_DISPLAY both empty) the program
# is started on Qt's offscreen platform for a few seconds as a smoke test
# and then ended; the run reports whether it came up.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZENTROVA_BUILD_DIR:-$ROOT/build}"
JOBS="${ZENTROVA_JOBS:-2}"
GAME="${1:-2550}"

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program's target also builds the demo folder, the language packs and
# the runtime library it loads from its own folder.
cmake --build "$BUILD" -j "$JOBS" --target zentrova

PROGRAM="$BUILD/app/zentrova"
DEMO="$BUILD/app/demo"
ARGS=(--game "$GAME" --folder "$DEMO")

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: $PROGRAM ${ARGS[*]}"
  exec "$PROGRAM" "${ARGS[@]}"
fi

SECONDS_TO_RUN="${ZENTROVA_SMOKE_SECONDS:-8}"
echo "run: no display (\$DISPLAY and \$WAYLAND_DISPLAY are empty), so the window cannot be shown."
echo "run: starting the program offscreen for ${SECONDS_TO_RUN} seconds as a smoke test instead."
echo "run: on a desktop session, run this script there; screenshots: ctest --test-dir $BUILD -R qt.Screenshot"
status=0
QT_QPA_PLATFORM=offscreen timeout --signal=TERM "$SECONDS_TO_RUN" "$PROGRAM" "${ARGS[@]}" || status=$?
# 124: still running when the time was up, which is what a healthy start does.
if [[ $status -eq 124 || $status -eq 0 ]]; then
  echo "run: the program started on $DEMO and ran until it was ended"
  exit 0
fi
echo "run: the program failed to start (exit status $status)" >&2
exit "$status"
