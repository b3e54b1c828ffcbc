#!/usr/bin/env bash
# Style checks of the C++ sources.
#   ./scripts/style.sh --format        every tracked .h/.cpp as clang-format writes it
#   ./scripts/style.sh --fix           rewrite the files that differ
#   ./scripts/style.sh --tidy BUILD    clang-tidy (.clang-tidy) on the core library's
#                                      .cpp files, with BUILD's compile database;
#                                      ZENTROVA_TIDY_FILES=all for every file, else the
#                                      files changed in the last ZENTROVA_TIDY_COMMITS
#                                      commits (default 30) and not yet committed
# Exit 1 when a check finds something.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
JOBS="${ZENTROVA_JOBS:-2}"

cpp_files() {
  git ls-files -- '*.cpp' '*.h' | grep -v -E '^(build|registry/data)/' || true
}

case "${1:-}" in
  --format | --fix)
    mapfile -t files < <(cpp_files)
    if [[ "$1" == "--fix" ]]; then
      printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$JOBS" clang-format -i
      exit 0
    fi
    bad=()
    for f in "${files[@]}"; do
      if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
    done
    if ((${#bad[@]})); then
      echo "style: ${#bad[@]} file(s) differ from clang-format (run ./scripts/style.sh --fix):"
      printf '  %s\n' "${bad[@]}"
      exit 1
    fi
    echo "style: ${#files[@]} files formatted"
    ;;
  --tidy)
    build="${2:?usage: style.sh --tidy BUILD}"
    [[ -f "$build/compile_commands.json" ]] || { echo "style: no $build/compile_commands.json"; exit 1; }
    layers='^(core|platform|file|package|picture|codecs|formats|registry|output)/.*\.cpp$'
    if [[ "${ZENTROVA_TIDY_FILES:-}" == "all" ]]; then
      mapfile -t files < <(git ls-files -- '*.cpp' | grep -E "$layers" | grep -v '^registry/tools/')
    else
      commits="${ZENTROVA_TIDY_COMMITS:-30}"
      available=$(git rev-list --count HEAD)
      ((commits >= available)) && commits=$((available - 1))
      mapfile -t files < <({ git diff --name-only "HEAD~$commits" -- 2>/dev/null; git diff --name-only; } |
                           sort -u | grep -E "$layers" | grep -v '^registry/tools/' |
                           while read -r f; do [[ -f "$f" ]] && echo "$f"; done)
    fi
    if ((${#files[@]} == 0)); then echo "style: no core files to check"; exit 0; fi
    echo "style: clang-tidy on ${#files[@]} file(s)"
    log="$(mktemp)"
    if ! printf '%s\0' "${files[@]}" |
        xargs -0 -n 4 -P "$JOBS" clang-tidy -p "$build" --quiet --warnings-as-errors='*' >"$log" 2>&1; then
      grep -E 'warning:|error:' "$log" | sort -u | head -100
      echo "style: clang-tidy found the above"
      rm -f "$log"
      exit 1
    fi
    rm -f "$log"
    echo "style: clang-tidy clean"
    ;;
  *)
    sed -n '2,10p' "$0"
    exit 2
    ;;
esac
