#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, fuzz and
# benchmark. Safe to run again: packages already present are left alone, and
# the package lists are refreshed only when something has to be installed.
set -euo pipefail

PACKAGES=(
  # Compilers and build tools
  build-essential cmake ninja-build pkg-config g++ ccache
  # clang and its libFuzzer/sanitizer runtime for the fuzz configuration
  clang libclang-rt-14-dev
  # Style checks (scripts/style.sh)
  clang-format clang-tidy
  # Libraries of the core
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libbz2-dev liblzo2-dev libmng-dev libre2-dev
  # Tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Test-only: libucl's NRV2B compressor makes fixtures and is the reference
  # of the NRV2B benchmark (never linked into the product)
  libucl-dev
  # Command-line front
  libcli11-dev nlohmann-json3-dev
  # Sample and fixture generation; mscompress packs and unpacks the SZDD
  # files the tests compare against
  python3 python3-pil imagemagick zip unzip mscompress
  # Desktop program: Qt 6 Widgets and Qt Test, the language-pack tools,
  # Qt's own translations (standard buttons), the X11 platform plugin and
  # OpenGL headers, a virtual X server for the screenshot test, and CJK
  # fonts for the Chinese interface texts
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  qt6-qpa-plugins libgl-dev xvfb xauth fonts-noto-cjk
)

is_installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)" == "installed" ]]
}

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! is_installed "$pkg"; then
    missing+=("$pkg")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=()
if [[ "$(id -u)" -ne 0 ]]; then
  SUDO=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
echo "setup: done"
