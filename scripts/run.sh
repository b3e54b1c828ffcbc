#!/usr/bin/env bash
# Builds the program and runs it on a small sample it generates.
# Usage: ./scripts/run.sh   (from anywhere; installs missing packages first)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZENTROVA_BUILD_DIR:-$ROOT/build}"
JOBS="${ZENTROVA_JOBS:-2}"

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$JOBS" --target zentrova-cli

SAMPLE_DIR="$(mktemp -d "${TMPDIR:-/tmp}/zentrova-sample.XXXXXX")"
trap 'rm -rf "$SAMPLE_DIR"' EXIT

# A tiny 16x8 picture with a colour gradient. Debian's own python3, where
# setup.sh installed PIL (another python3 may come first in PATH).
/usr/bin/python3 - "$SAMPLE_DIR/sample.bmp" <<'PY'
import sys
from PIL import Image
img = Image.new("RGB", (16, 8))
img.putdata([(x * 16, y * 32, 128) for y in range(8) for x in range(16)])
img.save(sys.argv[1])
PY

"$BUILD/cli/zentrova-cli" --version
"$BUILD/cli/zentrova-cli" info "$SAMPLE_DIR/sample.bmp"
