#!/usr/bin/env bash
# Prints the folder of the JUCE CMake package that the Windows cross build
# uses: JUCE 7.0.5 from Debian's juce-modules-source. JUCE 8 refuses MinGW
# (juce_TargetPlatform.h: "MinGW is not supported"), so where the host's own
# JUCE package is another version (Debian 13 has 8.0.6), Debian 12's
# juce-modules-source and juce-modules-source-data 7.0.5 are fetched with apt
# from Debian's bookworm suite (signed by Debian's archive keys) and
# unpacked, once, into a cache folder:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/varnelo-juce-7.0.5
# Their package file names absolute /usr paths, which are moved there. Its
# juceaide, a host program, runs on any later Debian (it needs only the
# libraries the host's own JUCE package brings). Nothing comes from outside
# Debian: the packages come from the Debian mirror that this machine's apt
# sources name (tools/debian_apt.sh's debian_mirror), which carries Debian
# 12's suite beside its own; where they name none, it says so and stops.
# VARNELO_HOST_JUCE_ROOT stands for the host's / where its JUCE package is
# looked for (a check may point it at an unpacked JUCE of another version).
# Usage: tools/windows/mingw-juce.sh   (messages on stderr, the folder on stdout)
set -euo pipefail

# shellcheck source=../debian_apt.sh
source "$(dirname "$0")/../debian_apt.sh"

wanted=7.0.5
multiarch=lib/x86_64-linux-gnu
host_root=${VARNELO_HOST_JUCE_ROOT:-}

if [ -f "$host_root/usr/$multiarch/cmake/JUCE-$wanted/JUCEConfig.cmake" ]; then
    echo "$host_root/usr/$multiarch/cmake/JUCE-$wanted"
    exit 0
fi

cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/varnelo-juce-$wanted
package_dir=$cache/root/usr/$multiarch/cmake/JUCE-$wanted
# Builds at the same time take turns: one unpacks, the others then use it.
mkdir -p "$(dirname "$cache")"
exec {lock}>"$cache.lock"
flock "$lock"
if [ -f "$cache/unpacked" ] && [ -f "$package_dir/JUCEConfig.cmake" ]; then
    echo "$package_dir"
    exit 0
fi

found=$(find "$host_root/usr/$multiarch/cmake" -maxdepth 1 -name 'JUCE-*' -printf '%f\n' 2>/dev/null | paste -sd ' ' || true)
echo "mingw-juce: the host's JUCE is ${found:-not installed}; MinGW needs JUCE $wanted: fetching Debian 12's juce-modules-source into $cache" >&2

# apt with a list of its own: Debian's bookworm suite of the machine's
# mirror only, an empty status (so that the host's installed JUCE is not the
# candidate) and its index and downloads in the cache.
mirror=$(debian_mirror) || {
    echo "mingw-juce: no Debian mirror to fetch juce-modules-source $wanted from" >&2
    exit 1
}
rm -rf "$cache"
mkdir -p "$cache/lists/partial" "$cache/apt/archives/partial" "$cache/debs"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" >"$cache/bookworm.list"
apt_options=(-q -o Dir::Etc::sourcelist="$cache/bookworm.list" -o Dir::Etc::sourceparts=-
    -o Dir::State::Lists="$cache/lists" -o Dir::State::status=/dev/null -o Dir::Cache="$cache/apt"
    -o APT::Sandbox::User="$(id -un)")
apt-get "${apt_options[@]}" update >"$cache/apt.log" 2>&1 || {
    cat "$cache/apt.log" >&2
    echo "mingw-juce: apt could not read Debian's bookworm suite at $mirror" >&2
    exit 1
}
version=$(apt-cache "${apt_options[@]}" show juce-modules-source 2>/dev/null | awk '/^Version:/ { print $2 }' | grep -E "^$wanted\+" | head -n 1 || true)
if [ -z "$version" ]; then
    echo "mingw-juce: Debian's bookworm suite has no juce-modules-source $wanted" >&2
    exit 1
fi
(cd "$cache/debs" && apt-get "${apt_options[@]}" download "juce-modules-source=$version" "juce-modules-source-data=$version") >>"$cache/apt.log" 2>&1 || {
    cat "$cache/apt.log" >&2
    exit 1
}
for deb in "$cache"/debs/*.deb; do
    dpkg-deb -x "$deb" "$cache/root"
done

# The package's CMake files name the modules, juceaide and themselves by
# their installed paths; they are pointed at the unpacked copies instead.
sed -i -e "s|\"/usr/$multiarch/|\"$cache/root/usr/$multiarch/|g" -e "s|\"/usr/share/juce/|\"$cache/root/usr/share/juce/|g" \
    "$package_dir"/*.cmake
if grep -n "\"/usr/\\(share/juce\\|$multiarch\\)/" "$package_dir"/*.cmake >&2; then
    echo "mingw-juce: the lines above still name the installed JUCE" >&2
    exit 1
fi
[ -x "$cache/root/usr/$multiarch/juce/juceaide" ] && [ -d "$cache/root/usr/share/juce/modules/juce_core" ] || {
    echo "mingw-juce: the unpacked packages lack juceaide or the modules" >&2
    exit 1
}
echo "$version" >"$cache/unpacked"
echo "mingw-juce: JUCE $version unpacked in $cache/root" >&2
echo "$package_dir"
