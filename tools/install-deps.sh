#!/usr/bin/env bash
# Installs the Debian packages that building (and, with "test", testing)
# Varnelo-QA needs; "vm" is what tools/vm/run-in-vm.sh needs to boot a VM
# with an ALSA sequencer, "bench" what tools/bench.sh needs (Xvfb and
# openbox for the window and app figures, the VM for the sequencer figures), "windows" what tools/windows/cross-build.sh and the
# checks of its executable under Wine need, "package" what tools/package.sh
# and the checks of the packages need, and "test" includes them all. As root
# it installs what is missing; otherwise it prints the exact command to run
# and fails. apt says what it does in a line a step (its output is shown
# where it fails), and waits its turn where another program holds its lock
# (tools/debian_apt.sh).
# "linux" is what the Linux stage's unit, window and end-to-end tests need
# (tools/debian-tree/debian_stage.sh installs it in its Debian 13 and Debian
# testing trees), "wine" what the Windows checks need in a Debian 13 tree on
# a host whose Debian has no Wine.
# Usage: tools/install-deps.sh [build|linux|test|vm|bench|windows|package|wine]
set -euo pipefail

# shellcheck source=debian_apt.sh
source "$(dirname "$0")/debian_apt.sh"

build_packages=(
    cmake g++ make pkg-config
    juce-modules-source
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libxdamage-dev
    libpng-dev libjpeg-dev zlib1g-dev
    fonts-dejavu-core
)

# clang with its sanitizer and libFuzzer runtimes builds the AddressSanitizer,
# UndefinedBehaviorSanitizer and fuzzing build (the runtimes' package, named
# by clang's version, is added by clang_runtime_package); strace watches the
# app for file writes; clang-format and shellcheck keep the sources and
# scripts in style; ccache keeps what was compiled, for a re-run on the same
# machine. The Debian 13 and Debian testing stages install the Linux part
# alone.
linux_test_packages=(
    googletest libgtest-dev
    xvfb openbox xdotool wmctrl x11-utils procps imagemagick
    clang-format shellcheck
    strace
    ccache
)
test_packages=(
    "${linux_test_packages[@]}"
    clang
)

# The package of the sanitizer and libFuzzer runtimes that match the clang
# the release's "clang" package brings (libclang-rt-N-dev for its clang-N):
# the installed one's, or else the one apt would install. apt's index is
# read first when it knows no "clang" (a fresh system), where we may.
clang_runtime_package() {
    local depends version
    if [ "$(dpkg-query -W -f='${Status}' clang 2>/dev/null)" = "install ok installed" ]; then
        depends=$(dpkg-query -W -f='${Depends}' clang)
    else
        depends=$(apt-cache depends clang 2>/dev/null || true)
        if [ -z "$depends" ] && [ "$(id -u)" -eq 0 ]; then
            apt_quietly "reading the package index, to learn which clang the \"clang\" package brings" apt-get update -q >&2
            depends=$(apt-cache depends clang 2>/dev/null || true)
        fi
    fi
    version=$(grep -oE '(^|[ ,])clang-[0-9]+' <<<"$depends" | grep -oE '[0-9]+$' | head -n 1 || true)
    if [ -z "$version" ]; then
        echo "Cannot tell which clang the package \"clang\" brings (run apt-get update)" >&2
        return 1
    fi
    echo "libclang-rt-$version-dev"
}

bench_packages=(xvfb openbox wmctrl procps)

# Debian's kernel and modules, busybox for the initramfs, qemu to boot them
# (no kernel where VARNELO_VM_KERNEL names one that is there already).
vm_packages=(
    qemu-system-x86 busybox-static kmod cpio xz-utils
    alsa-utils
)
[ -n "${VARNELO_VM_KERNEL:-}" ] || vm_packages+=(linux-image-amd64)

# MinGW-w64 and MinGW's zlib, and Debian's googletest sources, which the
# unit tests' MinGW build compiles; libpng and libjpeg are built from the Debian
# sources of the installed libpng-dev and libjpeg-dev, which dpkg-dev
# unpacks; pefile reads the executable's headers and resources back for the
# checks. Wine runs the executable in a virtual display; imagemagick makes a
# test icon; gdb reads which thread of a wine process faulted, and where,
# from its core dump.
# Wine is taken only where this Debian's archive has it (Debian testing has
# been without it): tools/test.sh then runs the Windows checks under the Wine
# of its Debian 13 tree, into which "wine" installs what those checks need.
windows_packages=(
    cmake g++ make juce-modules-source libpng-dev libjpeg-dev dpkg-dev
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev googletest
    python3-pefile
    xvfb openbox xdotool wmctrl x11-utils imagemagick gdb
)
wine_packages=(wine wine64)

# Whether apt can install PACKAGE here. apt's index is read first where it
# knows no package at all (a fresh system), where we may.
has_candidate() {
    local policy
    policy=$(apt-cache policy bash 2>/dev/null || true)
    if [[ $policy != *"Candidate: "[!\(]* ]] && [ "$(id -u)" -eq 0 ]; then
        apt-get update -q >&2
    fi
    policy=$(apt-cache policy "$1" 2>/dev/null || true)
    [[ $policy == *"Candidate: "[!\(]* ]]
}

# Wine's packages where apt has them; none (and a line saying so, on
# stderr) where it has not.
wine_where_there() {
    local package
    for package in "${wine_packages[@]}"; do
        if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" = "install ok installed" ] || has_candidate "$package"; then
            echo "$package"
        else
            echo "install-deps: this Debian has no $package to install: the Windows checks need the Wine of another Debian's tree (tools/test.sh uses Debian 13's)" >&2
        fi
    done
}

# What the Windows checks of a cross build need where they run in a tree of
# another Debian (tools/debian-tree/debian_stage.sh debian13 windows): ctest,
# makensis for the upgrade's installer, pefile, strings (binutils) for the
# Start menu's links, unzip, Wine (in the "wine" case below, with the VM's
# packages) and the display's tools.
wine_check_packages=(
    cmake python3-pefile xvfb openbox xdotool wmctrl x11-utils imagemagick gdb nsis unzip binutils
)

# CPack's Debian package (dpkg-shlibdeps computes its dependencies) and its
# checks (lintian, desktop-file-validate, AppStream's validator for the
# metainfo, the packaged app in Xvfb, and debootstrap for the Debian 13 tree
# it is installed into and run in); the Windows installer (makensis), its
# run under Wine and the zip's listing.
package_packages=(
    dpkg-dev lintian desktop-file-utils appstream binutils python3 xvfb openbox wmctrl xdotool
    x11-utils debootstrap
    nsis unzip
)

case "${1:-build}" in
build) wanted=("${build_packages[@]}") ;;
linux) wanted=("${build_packages[@]}" "${linux_test_packages[@]}" "${vm_packages[@]}") ;;
test)
    wanted=("${build_packages[@]}" "${test_packages[@]}" "${vm_packages[@]}" "${windows_packages[@]}" "${package_packages[@]}")
    wanted+=("$(clang_runtime_package)")
    mapfile -t -O ${#wanted[@]} wanted < <(wine_where_there)
    ;;
vm) wanted=("${vm_packages[@]}") ;;
bench) wanted=("${build_packages[@]}" "${bench_packages[@]}" "${vm_packages[@]}") ;;
windows)
    wanted=("${windows_packages[@]}")
    mapfile -t -O ${#wanted[@]} wanted < <(wine_where_there)
    ;;
package)
    wanted=("${build_packages[@]}" "${windows_packages[@]}" "${package_packages[@]}")
    mapfile -t -O ${#wanted[@]} wanted < <(wine_where_there)
    ;;
wine) wanted=("${wine_check_packages[@]}" "${wine_packages[@]}" "${vm_packages[@]}") ;;
*)
    echo "Usage: $0 [build|linux|test|vm|bench|windows|package|wine]" >&2
    exit 2
    ;;
esac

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

echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_quietly "reading the package index (apt-get update)" apt-get update -q
apt_quietly "downloading and installing them (apt-get install)" apt-get install -y -q --no-install-recommends "${missing[@]}"
