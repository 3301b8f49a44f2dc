#!/usr/bin/env bash
# A Linux stage on another Debian, with its own JUCE, GCC and CMake: on
# Debian 13 (trixie, JUCE 8.0.6; stage debian13) or on Debian testing
# (forky, JUCE 9; stage debian-testing). In a minimal tree of that Debian
# (debian_tree.sh; Debian 13's is the same kept tree as the package's check
# on Debian 13), apt installs what building and the Linux tests need
# (tools/install-deps.sh linux, run in the tree), the tool and its tests are
# built with the stage's preset (build/STAGE of this checkout, which the
# tree sees at its own path) and the unit, window and end-to-end tests run
# there with ctest. "build" and "test" do the one half each (the packages
# are installed anew for each: the tree's writes last one run), so that the
# test command can build ahead, in the idle scheduling class, and test
# later; "all" does both. "tree" only makes the kept tree where it is
# missing, ahead of the stage. "windows" (debian13 only) runs the Windows
# checks of the cross build (build/windows, tools/windows/cross-build.sh)
# under the tree's Wine, for a host whose Debian has none: apt installs what
# they need there (tools/install-deps.sh wine), and the cross build must
# name this stage's build as the host build whose programs the check with
# the controller runs (VARNELO_HOST_BUILD=build/debian13), since those run
# in the tree. The installer and the zip are made first, on this host
# (cpack runs the cross build's make, whose tools the tree has not), and
# their checks then run in the tree without that fixture's test.
#
# The end-to-end tests boot their VMs from inside the tree, with the tree's
# qemu, busybox and bash, and the kernel of this host (Debian 12's, with its
# modules, bound read-only into the tree: VARNELO_VM_KERNEL), so that the
# sequencer is the one the other stages meet; the VM sees the tree as its
# root. Their displays are Xvfbs of the tree's own.
#
# Kept between runs in the cache folder, beside the tree: the packages apt
# fetched (so only the first run downloads them) and the tree's compiler
# cache (ccache-SUITE). Needs root (chroot, mount); exits with 77, skipped,
# otherwise. Runs in a mount namespace of its own.
# Usage: tools/debian-tree/debian_stage.sh debian13|debian-testing all|build|test|tree [CTEST ARGS...]
#        tools/debian-tree/debian_stage.sh debian13 windows [CTEST ARGS...]
set -u

usage="Usage: $0 debian13|debian-testing all|build|test|tree [CTEST ARGS...], or $0 debian13 windows [CTEST ARGS...]"
# Each stage's Debian suite, and how its lines name it. Its preset (build
# and test) is the stage's name.
stage=${1:-}
case $stage in
debian13) suite=trixie debian="Debian 13" ;;
debian-testing) suite=forky debian="Debian testing" ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
mode=${2:-}
case $mode in
all | build | test | tree) ;;
windows) [ "$stage" = debian13 ] || mode= ;;
*) mode= ;;
esac
[ -n "$mode" ] || { echo "$usage" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "SKIP: building in a Debian tree needs root (chroot)"; exit 77; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# make_tree SUITE, enter_tree SUITE, in_tree, tree_mount, leave_tree
# shellcheck source=debian_tree.sh
source "$here/debian_tree.sh"
if [ "$mode" = tree ]; then
    make_tree "$suite"
    exit
fi

if [ "${VARNELO_OWN_MOUNTS:-}" != 1 ]; then
    if [ "$mode" = windows ]; then
        (cd "$source_dir" && ctest --preset windows -R '^WindowsPackagesMade$') || exit 1
    fi
    exec env VARNELO_OWN_MOUNTS=1 unshare --mount --propagation private bash "$0" "$@"
fi
shift 2

work=$(mktemp -d)
cleanup() {
    if leave_tree; then
        rm -rf "$work"
    else
        echo "$stage-stage: left $work in place"
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' TERM INT

started=$SECONDS
# Xvfb in the tree makes its own sockets: the host's are not bound in.
tree_x11=own
enter_tree "$suite" || { echo "$stage-stage: no $debian tree"; exit 1; }
echo "$stage-stage: Debian $(cat "$root/etc/debian_version") tree ready after $((SECONDS - started)) s"

cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/varnelo-debian
# The kernel the host's VMs boot (run-in-vm.sh picks it the same way).
kernel=$(dpkg-query -W -f='${Depends}' linux-image-amd64 | grep -o 'linux-image-[^ ,]*' | head -n 1)
kernel=${kernel#linux-image-}
[ -r "/boot/vmlinuz-$kernel" ] && [ -d "/lib/modules/$kernel" ] || { echo "$stage-stage: no kernel $kernel on this host (tools/install-deps.sh vm)"; exit 1; }
mkdir -p "$cache/ccache-$suite" "$root$source_dir" "$root/root/.cache/ccache" "$root/boot" "$root/usr/lib/modules/$kernel"
tree_mount --bind "$source_dir" "$root$source_dir" || exit 1
tree_mount --bind "$cache/ccache-$suite" "$root/root/.cache/ccache" || exit 1
tree_mount --bind -o ro /boot "$root/boot" || exit 1
tree_mount --bind -o ro "/lib/modules/$kernel" "$root/usr/lib/modules/$kernel" || exit 1
mkdir -p "$root/dev/shm" "$root/dev/pts"

# In the checkout, at the same path as here.
in_tree+=(env --chdir="$source_dir" VARNELO_VM_KERNEL="$kernel" DISPLAY=:none VARNELO_VM_FORCE="${VARNELO_VM_FORCE:-}"
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}")

# What the stage's tests need, or the Windows checks'.
packages=linux preset=$stage setup_done=()
[ "$mode" = windows ] && packages=wine preset=windows setup_done=(-E '^WindowsPackagesMade$' -FS '^windowsPackages$')
step=$SECONDS
if ! "${in_tree[@]}" "$source_dir/tools/install-deps.sh" "$packages" >"$work/install.log" 2>&1; then
    echo "$stage-stage: installing the packages failed:"
    tail -n 40 "$work/install.log"
    exit 1
fi
# apt's own output is in the log only where it failed; its counts, always.
echo "$stage-stage: installed in $((SECONDS - step)) s: $(grep -h '^apt: fetched' "$work/install.log" | paste -sd ';' -)"
if [ "$mode" = windows ]; then
    echo "$stage-stage: the Windows checks under $("${in_tree[@]}" wine --version)"
else
    # shellcheck disable=SC2016 # dpkg-query's own format
    echo "$stage-stage: $("${in_tree[@]}" dpkg-query -W -f='juce-modules-source ${Version}, ' juce-modules-source)$("${in_tree[@]}" g++ --version | head -n 1), $("${in_tree[@]}" cmake --version | head -n 1)"
fi

if [ "$mode" = all ] || [ "$mode" = build ]; then
    step=$SECONDS
    { "${in_tree[@]}" cmake --preset "$stage" && "${in_tree[@]}" cmake --build --preset "$stage"; } || {
        echo "$stage-stage: the build failed"
        exit 1
    }
    echo "$stage-stage: configured and built in $((SECONDS - step)) s"
    [ "$mode" = build ] && exit 0
fi

step=$SECONDS
status=0
# In a network namespace of its own: X servers listen on abstract sockets
# too, which a tree does not keep apart, so an X server of this host at :0
# would answer a test that looks for none (nothing here needs the network).
unshare --net "${in_tree[@]}" ctest --preset "$preset" "${setup_done[@]}" "$@" || status=$?
echo "$stage-stage: tests took $((SECONDS - step)) s; the whole stage $((SECONDS - started)) s"
exit $status
