#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing)
# Varnelo-QA needs. As root it installs what is missing; otherwise it prints
# the exact command to run and fails.
# Usage: tools/install-deps.sh [build|test]
set -euo pipefail

build_packages=(
    cmake g++ make pkg-config
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libpng-dev libjpeg-dev zlib1g-dev
    fonts-dejavu-core
)

test_packages=(
    googletest libgtest-dev
    xvfb openbox xdotool wmctrl x11-utils procps
    clang-format
)

wanted=("${build_packages[@]}")
[ "${1:-build}" = test ] && wanted+=("${test_packages[@]}")

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Varnelo-QA needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
