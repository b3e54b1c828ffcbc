#!/usr/bin/env bash
# Builds the project (warnings are errors) and runs every test.
# Usage: ./scripts/test.sh   (from anywhere; installs missing packages first)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ZENTROVA_BUILD_DIR:-$ROOT/build}"
JOBS="${ZENTROVA_JOBS:-2}"

"$ROOT/scripts/setup.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENTROVA_WERROR=ON
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --no-tests=error
