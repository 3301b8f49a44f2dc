#!/usr/bin/env bash
# The Linux stage on Debian 13 (trixie), with its own JUCE (8.0.6), GCC and
# CMake: in a minimal Debian 13 tree (debian_tree.sh, the same kept tree as
# the package's check on Debian 13), apt installs what building and the
# Linux tests need (tools/install-deps.sh linux, run in the tree), the tool
# and its tests are built with the debian13 preset (build/debian13 of this
# checkout, which the tree sees at its own path) and the unit, window and
# end-to-end tests run there with ctest. "build" and "test" do the one half
# each (the packages are installed anew for each: the tree's writes last one
# run), so that the test command can build ahead, in the idle scheduling
# class, and test later; "all" does both.
#
# The end-to-end tests boot their VMs from inside the tree, with the tree's
# qemu, busybox and bash, and the kernel of this host (Debian 12's, with its
# modules, bound read-only into the tree: VARNELO_VM_KERNEL), so that the
# sequencer is the one the other stages meet; the VM sees the tree as its
# root. Their displays are Xvfbs of the tree's own.
#
# Kept between runs in the cache folder, beside the tree: the packages apt
# fetched (so only the first run downloads them) and the tree's compiler
# cache (ccache-trixie). Needs root (chroot, mount); exits with 77, skipped,
# otherwise. Runs in a mount namespace of its own.
# Usage: tools/debian-tree/debian13_stage.sh all|build|test [CTEST ARGS...]
set -u

suite=trixie
[ "$(id -u)" = 0 ] || { echo "SKIP: building in a Debian tree needs root (chroot)"; exit 77; }
if [ "${VARNELO_OWN_MOUNTS:-}" != 1 ]; then
    exec env VARNELO_OWN_MOUNTS=1 unshare --mount --propagation private bash "$0" "$@"
fi

mode=${1:-}
case $mode in
all | build | test) shift ;;
*)
    echo "Usage: $0 all|build|test [CTEST ARGS...]" >&2
    exit 2
    ;;
esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# enter_tree SUITE, in_tree, tree_mount, leave_tree
# shellcheck source=debian_tree.sh
source "$here/debian_tree.sh"

work=$(mktemp -d)
cleanup() {
    if leave_tree; then
        rm -rf "$work"
    else
        echo "debian13-stage: left $work in place"
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' TERM INT

started=$SECONDS
# Xvfb in the tree makes its own sockets: the host's are not bound in.
tree_x11=own
enter_tree "$suite" || { echo "debian13-stage: no Debian 13 tree"; exit 1; }
echo "debian13-stage: Debian $(cat "$root/etc/debian_version") tree ready after $((SECONDS - started)) s"

cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/varnelo-debian
# The kernel the host's VMs boot (run-in-vm.sh picks it the same way).
kernel=$(dpkg-query -W -f='${Depends}' linux-image-amd64 | grep -o 'linux-image-[^ ,]*' | head -n 1)
kernel=${kernel#linux-image-}
[ -r "/boot/vmlinuz-$kernel" ] && [ -d "/lib/modules/$kernel" ] || { echo "debian13-stage: no kernel $kernel on this host (tools/install-deps.sh vm)"; exit 1; }
mkdir -p "$cache/ccache-$suite" "$root$source_dir" "$root/root/.cache/ccache" "$root/boot" "$root/usr/lib/modules/$kernel"
tree_mount --bind "$source_dir" "$root$source_dir" || exit 1
tree_mount --bind "$cache/ccache-$suite" "$root/root/.cache/ccache" || exit 1
tree_mount --bind -o ro /boot "$root/boot" || exit 1
tree_mount --bind -o ro "/lib/modules/$kernel" "$root/usr/lib/modules/$kernel" || exit 1
mkdir -p "$root/dev/shm" "$root/dev/pts"

# In the checkout, at the same path as here.
in_tree+=(env --chdir="$source_dir" VARNELO_VM_KERNEL="$kernel" DISPLAY=:none VARNELO_VM_FORCE="${VARNELO_VM_FORCE:-}"
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}")

step=$SECONDS
if ! "${in_tree[@]}" "$source_dir/tools/install-deps.sh" linux >"$work/install.log" 2>&1; then
    echo "debian13-stage: installing the packages failed:"
    tail -n 40 "$work/install.log"
    exit 1
fi
# apt's own output is in the log only where it failed; its counts, always.
echo "debian13-stage: installed in $((SECONDS - step)) s: $(grep -h '^apt: fetched' "$work/install.log" | paste -sd ';' -)"
# shellcheck disable=SC2016 # dpkg-query's own format
echo "debian13-stage: $("${in_tree[@]}" dpkg-query -W -f='juce-modules-source ${Version}, ' juce-modules-source)$("${in_tree[@]}" g++ --version | head -n 1), $("${in_tree[@]}" cmake --version | head -n 1)"

if [ "$mode" != test ]; then
    step=$SECONDS
    { "${in_tree[@]}" cmake --preset debian13 && "${in_tree[@]}" cmake --build --preset debian13; } || {
        echo "debian13-stage: the build failed"
        exit 1
    }
    echo "debian13-stage: configured and built in $((SECONDS - step)) s"
    [ "$mode" = build ] && exit 0
fi

step=$SECONDS
status=0
# In a network namespace of its own: X servers listen on abstract sockets
# too, which a tree does not keep apart, so an X server of this host at :0
# would answer a test that looks for none (nothing here needs the network).
unshare --net "${in_tree[@]}" ctest --preset debian13 "$@" || status=$?
echo "debian13-stage: tests took $((SECONDS - step)) s; the whole stage $((SECONDS - started)) s"
exit $status
