#!/usr/bin/env bash
# Builds static libpng and libjpeg for Windows x64 with MinGW-w64, from
# Debian's own source packages (the versions installed on this machine), into
# BUILD_DIR/image-libs (include/ and lib/). Debian's JUCE modules leave out
# JUCE's copies of these libraries and use the system's, and Debian has no
# MinGW packages of them. A second run with the same versions does nothing.
# Usage: tools/windows/build-image-libs.sh BUILD_DIR
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "${1:?Usage: $0 BUILD_DIR}")/image-libs
toolchain=$root/cmake/mingw-w64-x86_64.cmake

png_version=$(dpkg-query -W -f='${source:Version}' libpng-dev)
jpeg_version=$(dpkg-query -W -f='${source:Version}' libjpeg-dev)

# What the libraries were built from; a change to any of it builds them again.
recipe="libpng1.6=$png_version libjpeg-turbo=$jpeg_version $(cat "$toolchain" "$0" | sha256sum | cut -c1-16)"
if [ "$(cat "$out/built-from" 2>/dev/null)" = "$recipe" ]; then
    echo "image libraries: up to date in $out"
    exit 0
fi

#------------------------------------------------------------------------------
# apt-get source needs deb-src entries. They are added for the same archives
# (URIs, suites, components, keys) as the machine's deb entries. Another run
# of this script may be adding them at the same time: one adds them, under a
# lock, and the other then finds them; each file is written beside (in
# /etc/apt, which apt does not read) and moved in whole, and apt-get update
# waits its turn (tools/debian_apt.sh).
# shellcheck source=../debian_apt.sh
source "$root/tools/debian_apt.sh"
if ! apt-cache showsrc libpng1.6 >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "apt-get source needs deb-src entries for this machine's Debian archives;" >&2
        echo "add them (as root) or run this script as root, which adds them." >&2
        exit 1
    fi
    exec {sources_lock}>/etc/apt/.varnelo-deb-src.lock
    flock "$sources_lock"
    if ! apt-cache showsrc libpng1.6 >/dev/null 2>&1; then
        # deb822 files: each stanza with Types "deb", again as "deb-src".
        for list in /etc/apt/sources.list.d/*.sources; do
            [ -e "$list" ] || continue
            case $list in */varnelo-deb-src*) continue ;; esac
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:([^\n]* )?deb( |\n|$)/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$list"
        done >/etc/apt/.varnelo-deb-src.sources.new
        mv /etc/apt/.varnelo-deb-src.sources.new /etc/apt/sources.list.d/varnelo-deb-src.sources
        # One-line lists.
        if [ -e /etc/apt/sources.list ]; then
            sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >/etc/apt/.varnelo-deb-src.list.new
            mv /etc/apt/.varnelo-deb-src.list.new /etc/apt/sources.list.d/varnelo-deb-src.list
        fi
        echo "Added deb-src entries in /etc/apt/sources.list.d/varnelo-deb-src.*"
        apt_quietly "reading the package index with them (apt-get update)" apt-get update -q
    fi
    exec {sources_lock}>&-
fi

# Fetches and unpacks a source package: the installed version where the
# archive still has it, otherwise the newest it has.
fetch_source() {
    local package=$1 installed=$2 version
    for version in "$installed" $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -r -V -u); do
        if apt-get source -q "$package=$version" >"$out/src/$package.log" 2>&1; then
            [ "$version" = "$installed" ] || echo "note: the source of $package $installed could not be fetched; built from $version"
            echo "$package=$version" >>"$out/sources-used"
            return 0
        fi
    done
    cat "$out/src/$package.log" >&2
    echo "could not fetch the source of $package" >&2
    return 1
}

rm -rf "$out"
mkdir -p "$out/src" "$out/include" "$out/lib"
cd "$out/src"
fetch_source libpng1.6 "$png_version"
fetch_source libjpeg-turbo "$jpeg_version"

png_src=$(find "$out/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
jpeg_src=$(find "$out/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
[ -d "$png_src" ] && [ -d "$jpeg_src" ] || { echo "the source packages did not unpack" >&2; exit 1; }

jobs=$(nproc)
# The install prefix is never installed to; libjpeg-turbo only wants it absolute.
cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out")

#------------------------------------------------------------------------------
# libjpeg. MinGW's rpcndr.h (reached through windows.h) defines boolean, and the
# stock Windows jconfig.h then leaves out its own typedef; JUCE includes
# jpeglib.h inside a namespace after windows.h and needs the typedef there.
# It is the same type as rpcndr.h's, so the typedef is made unconditional.
jconfig_in=$jpeg_src/win/jconfig.h.in
grep -q '^#ifndef __RPCNDR_H__' "$jconfig_in" || { echo "unexpected $jconfig_in" >&2; exit 1; }
sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/c\typedef unsigned char boolean;' "$jconfig_in"

cmake -S "$jpeg_src" -B "$out/build-jpeg" "${cross[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
nice cmake --build "$out/build-jpeg" --target jpeg-static --parallel "$jobs"

grep -q '^typedef unsigned char boolean;' "$out/build-jpeg/jconfig.h" || { echo "jconfig.h lacks the boolean typedef" >&2; exit 1; }
# The headers of Debian's libjpeg62-turbo-dev: JUCE's loader defines
# JPEG_INTERNALS, for which jpeglib.h includes jpegint.h.
cp "$out/build-jpeg/libjpeg.a" "$out/lib/"
cp "$out/build-jpeg/jconfig.h" "$jpeg_src"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$out/include/"

#------------------------------------------------------------------------------
# libpng, against MinGW's zlib (libz-mingw-w64-dev).
cmake -S "$png_src" -B "$out/build-png" "${cross[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DZLIB_USE_STATIC_LIBS=ON
nice cmake --build "$out/build-png" --target png_static --parallel "$jobs"

cp "$out/build-png/libpng16.a" "$out/lib/"
cp "$png_src/png.h" "$png_src/pngconf.h" "$out/build-png/pnglibconf.h" "$out/include/"

# The sources and build trees are not needed any more.
rm -rf "$out/src" "$out/build-jpeg" "$out/build-png"
echo "$recipe" >"$out/built-from"
echo "image libraries: built in $out"
