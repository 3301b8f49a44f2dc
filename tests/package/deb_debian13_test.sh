#!/usr/bin/env bash
# The Debian package installed as a tester would on a fresh Debian 13
# (trixie): in a minimal tree (tools/debian-tree/debian_tree.sh), apt
# installs it with what it depends on (no recommended packages), dpkg finds
# every package whole, and every library the executable links or JUCE opens
# is there; the installed executable, run in the tree, shows one window
# titled Varnelo-QA with an 800 by 600 client area in Xvfb (on this machine,
# through the tree's /tmp/.X11-unix) and exits with 0 when the window is
# closed; apt removes the package again, and none of its files is left.
# Needs root (chroot, mount); exits with 77, skipped, otherwise. The
# checks run in a mount namespace of their own.
# Usage: deb_debian13_test.sh varnelo-qa_1.0.0_amd64.deb
#        deb_debian13_test.sh --make-tree   (makes the kept tree only, ahead of the check)
set -u

suite=trixie
deb=$1
[ "$(id -u)" = 0 ] || { echo "SKIP: installing into a Debian tree needs root (chroot)"; exit 77; }
if [ "$deb" = --make-tree ]; then
    # shellcheck source=../../tools/debian-tree/debian_tree.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../../tools/debian-tree/debian_tree.sh"
    make_tree "$suite"
    exit
fi
# In a mount namespace of its own: the tree's mounts are seen by this script
# alone, and go with its last process even where it is killed before its
# trap can unmount them.
if [ "${VARNELO_OWN_MOUNTS:-}" != 1 ]; then
    exec env VARNELO_OWN_MOUNTS=1 unshare --mount --propagation private bash "$0" "$@"
fi
[ -f "$deb" ] || { echo "FAIL: no package at $deb (tools/package.sh makes it)"; exit 1; }

work=$(mktemp -d)
status='' pid=''

here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=../support/virtual_display.sh
source "$here/../support/virtual_display.sh"
# pass, fail, finish; windows_of, wait_for_window, is_gone, client_size
# shellcheck source=../support/test_lib.sh
source "$here/../support/test_lib.sh"
# enter_tree SUITE, in_tree, leave_tree
# shellcheck source=../../tools/debian-tree/debian_tree.sh
source "$here/../../tools/debian-tree/debian_tree.sh"
# linked_libraries EXE, opened_libraries EXE
# shellcheck source=executable_libraries.sh
source "$here/executable_libraries.sh"

cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    stop_display
    # With anything still mounted under it, the scratch folder holds binds
    # of /dev and /tmp/.X11-unix: it is left, and the run fails.
    if leave_tree; then
        rm -rf "$work"
    else
        echo "FAIL: left $work in place"
        exit 1
    fi
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# The package's own files, as it lists them.
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no files listed in $deb"; exit 1; }

start_display || exit 1
started=$SECONDS
enter_tree "$suite" || { echo "FAIL: no Debian 13 tree to install into"; exit 1; }
echo "the Debian 13 tree is ready after $((SECONDS - started)) s"
echo "in it: Debian $(cat "$root/etc/debian_version")"

#------------------------------------------------------------------------------
cp "$deb" "$root/tmp/"
name=$(basename "$deb")
if "${in_tree[@]}" apt-get install -y -q --no-install-recommends "/tmp/$name" >"$work/install.log" 2>&1; then
    pass "apt installs $name with its dependencies"
else
    fail "apt-get install /tmp/$name failed:"
    cat "$work/install.log"
fi
echo "(apt fetched $(grep -c '^Get:' "$work/install.log") files and set up $(grep -c '^Setting up ' "$work/install.log") packages)"
# shellcheck disable=SC2016 # dpkg-query's own format
installed=$("${in_tree[@]}" dpkg-query -W -f='${Status}' varnelo-qa 2>&1)
[ "$installed" = "install ok installed" ] && pass "dpkg: varnelo-qa is installed" || fail "dpkg: varnelo-qa is '$installed'"
audit=$("${in_tree[@]}" dpkg --audit 2>&1)
[ -z "$audit" ] && pass "dpkg --audit finds every package whole" || fail "dpkg --audit: $audit"

exe=$root/usr/bin/Varnelo-QA
if [ -x "$exe" ]; then
    missing=$("${in_tree[@]}" ldd /usr/bin/Varnelo-QA 2>&1 | grep -E 'not found|not a dynamic')
    [ -z "$missing" ] && pass "ldd in the tree resolves every library the executable links" || fail "ldd in the tree: $missing"
    # Those JUCE opens by name: the dynamic loader's cache of the tree must have them.
    known=$("${in_tree[@]}" ldconfig -p | awk '{ print $1 }')
    absent=$(opened_libraries "$exe" | grep -vxF -f <(echo "$known"))
    [ -n "$(opened_libraries "$exe")" ] || fail "no library names found in the installed executable but those it links"
    [ -z "$absent" ] && pass "the tree has every library JUCE opens: $(opened_libraries "$exe" | tr '\n' ' ')" \
        || fail "libraries JUCE opens that the tree lacks: $(tr '\n' ' ' <<<"$absent")"
else
    fail "no executable at /usr/bin/Varnelo-QA in the tree"
fi

#------------------------------------------------------------------------------
if [ -x "$exe" ]; then
    "${in_tree[@]}" /usr/bin/Varnelo-QA >"$work/app.log" 2>&1 &
    pid=$!
    if wait_for_window 60 "$pid"; then
        ids=$(windows_of "$pid")
        [ "$(wc -w <<<"$ids")" = 1 ] && pass "the installed executable shows one window titled Varnelo-QA" || fail "windows: $ids"
        window=$(head -n 1 <<<"$ids")
        size=$(client_size "$window")
        [ "$size" = 800x600 ] && pass "client area 800x600" || fail "client area $size"
        close_and_wait "$pid" "$window"
        [ "$status" = 0 ] && pass "closing the window exits with 0" || fail "closing the window: exit $status"
    else
        fail "no Varnelo-QA window appeared"
        cat "$work/app.log"
    fi
    pid=
fi

#------------------------------------------------------------------------------
if "${in_tree[@]}" apt-get remove -y -q varnelo-qa >"$work/remove.log" 2>&1; then
    pass "apt removes varnelo-qa"
else
    fail "apt-get remove varnelo-qa failed:"
    cat "$work/remove.log"
fi
# shellcheck disable=SC2016 # dpkg-query's own format
removed=$("${in_tree[@]}" dpkg-query -W -f='${Status}' varnelo-qa 2>/dev/null)
case $removed in
"" | *not-installed) pass "dpkg: varnelo-qa is no longer installed" ;;
*) fail "dpkg: varnelo-qa is '$removed' after the removal" ;;
esac
left=()
for file in "${files[@]}"; do
    [ -e "$root$file" ] && left+=("$file")
done
[ ${#left[@]} = 0 ] && pass "none of the package's ${#files[@]} files is left" || fail "left after the removal: ${left[*]}"

echo "the whole check took $((SECONDS - started)) s"
finish "checks on Debian 13"
